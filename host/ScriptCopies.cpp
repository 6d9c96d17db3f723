#include "host/ScriptCopies.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/EventStream.h"
#include "host/ScriptHost.h"
#include "host/ScriptRun.h"
#include "host/Signals.h"
#include "host/Streams.h"

namespace host {
namespace {

// How long the main thread waits before it looks for a stop signal again:
// a signal does not wake a thread that waits for a condition.
constexpr std::chrono::milliseconds kPoll{20};

// One text's turn in the output: what its event wrote, kept until the turns
// before it are written; the first turn not yet written writes as it goes.
struct Turn {
    std::string where;
    Capture output;
    int problems = 0;          // told while it ran, counted when it is written
    bool ran = false;          // its copy is done with it
    bool interrupted = false;  // a stop signal came while it ran
};

// One copy of the script, and what its start and its finish wrote.
struct Copy {
    std::thread thread;
    Start start = Start::Ended;
    bool started = false, finished = false;
    Capture startOutput, finishOutput;
    int startProblems = 0, finishProblems = 0;
    int32_t delivered = 0;
};

class Copies {
  public:
    Copies(const Options& options, Report& report)
        : options_(options), report_(report), window_(4 * std::size_t(options.jobs)) {}

    bool run();

  private:
    void copyMain(Copy& copy);
    // The next text for a copy, and its turn; false when there is none to come.
    bool take(EventText& text, Turn*& turn);
    bool startAll();
    void readAll();
    void writeTurns();
    void writeTurn(Turn& turn);
    void writeStoppedTurns();
    void finishAll();
    void stopAll();
    void joinAll();

    const Options& options_;
    Report& report_;
    const std::size_t window_;  // texts read and not yet written, at most

    std::mutex mutex_;
    std::condition_variable toCopies_, toMain_;
    std::vector<std::unique_ptr<Copy>> copies_;
    std::deque<std::pair<uint64_t, EventText>> waiting_;  // texts that no copy took yet
    std::deque<Turn> turns_;                              // turns from written_ on
    uint64_t written_ = 0;                                // turns written out
    bool go_ = false;                                     // the copies may take texts
    bool inputEnded_ = false;                             // no text is to come
    bool finish_ = false;  // the copies may call done, with finishProblems_
    bool stop_ = false;    // the copies end as soon as they can
    bool cutOff_ = false;  // the event at hand when a signal came is written: no more
    int32_t finishProblems_ = 0;
};

// On the copy's thread: its state is made, used and closed there.
void Copies::copyMain(Copy& copy) {
    Report report;  // its lines go into the captures, its count with them
    {
        captureWrites(&copy.startOutput);
        ScriptHost scripts(report);
        const Start start = startCopy(scripts, options_, report);
        captureWrites(nullptr);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            copy.start = start;
            copy.startProblems = report.problems();
            copy.started = true;
            toMain_.notify_all();
            toCopies_.wait(lock, [&] { return go_ || stop_; });
        }
        if (start == Start::Ready) {
            EventText text;
            Turn* turn = nullptr;
            while (take(text, turn)) {
                const int before = report.problems();
                captureWrites(&turn->output);
                deliverText(scripts, options_, report, text, copy.delivered);
                captureWrites(nullptr);
                std::lock_guard<std::mutex> lock(mutex_);
                turn->problems = report.problems() - before;
                turn->interrupted = stopSignal() != 0;
                turn->ran = true;
                toMain_.notify_all();
            }
            std::unique_lock<std::mutex> lock(mutex_);
            toCopies_.wait(lock, [&] { return finish_ || stop_; });
            if (finish_ && !stop_) {
                const int32_t problems = finishProblems_;
                lock.unlock();
                const int before = report.problems();
                captureWrites(&copy.finishOutput);
                finishCopy(scripts, options_, copy.delivered, problems);
                captureWrites(nullptr);
                lock.lock();
                copy.finishProblems = report.problems() - before;
            }
        }
    }  // the state is closed here, on its own thread
    std::lock_guard<std::mutex> lock(mutex_);
    copy.finished = true;
    toMain_.notify_all();
}

bool Copies::take(EventText& text, Turn*& turn) {
    std::unique_lock<std::mutex> lock(mutex_);
    toCopies_.wait(lock, [&] { return stop_ || inputEnded_ || !waiting_.empty(); });
    if (stop_ || waiting_.empty()) return false;
    // Its turn stays where it is until it has run: only the main thread takes
    // turns off the front, and only those that ran.
    turn = &turns_[waiting_.front().first - written_];
    text = std::move(waiting_.front().second);
    waiting_.pop_front();
    return true;
}

// Starts every copy; true when all are ready for events. What went wrong is
// told once, as one copy tells it: every copy runs the same script.
bool Copies::startAll() {
    for (unsigned i = 0; i < options_.jobs; ++i) {
        copies_.push_back(std::make_unique<Copy>());
        Copy& copy = *copies_.back();
        copy.thread = std::thread([this, &copy] { copyMain(copy); });
    }
    std::unique_lock<std::mutex> lock(mutex_);
    toMain_.wait(lock, [&] {
        for (const auto& copy : copies_)
            if (!copy->started) return false;
        return true;
    });
    Copy* failed = nullptr;
    for (const auto& copy : copies_)
        if (copy->start != Start::Ready && failed == nullptr) failed = copy.get();
    lock.unlock();
    if (failed != nullptr) {
        writeCaptured(failed->startOutput);
        report_.addProblems(failed->startProblems);
    } else {
        for (const auto& copy : copies_) {
            writeCaptured(copy->startOutput);
            report_.addProblems(copy->startProblems);
        }
    }
    flushOut();
    return failed == nullptr;
}

// Reads the input and hands its texts to the copies, writing the turns that
// are done meanwhile.
void Copies::readAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        go_ = true;
    }
    toCopies_.notify_all();
    EventStream stream(options_.events, options_.input, options_.maxEventBytes);
    uint64_t read = 0;
    while (true) {
        writeTurns();
        if (!goingOn()) return;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (read - written_ >= window_) {
                toMain_.wait_for(lock, kPoll);
                continue;
            }
        }
        EventText text;
        if (!stream.next(text)) break;
        Turn turn;
        turn.where = text.where();
        if (!text.problem.empty()) {
            // Told in its turn, as the copies tell theirs.
            captureWrites(&turn.output);
            report_.problem(turn.where, text.problem);
            captureWrites(nullptr);
            turn.ran = true;
        } else {
            text.keep();  // beyond the stream's next text
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const bool forCopies = !turn.ran;
        turns_.push_back(std::move(turn));
        if (forCopies) {
            waiting_.emplace_back(read, std::move(text));
            toCopies_.notify_one();
        }
        ++read;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inputEnded_ = true;
    }
    toCopies_.notify_all();
    while (true) {
        writeTurns();
        if (!goingOn()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (written_ == read) return;
        toMain_.wait_for(lock, kPoll);
    }
}

// Writes the turns that are done, in order, up to the first that is not,
// and what that one has written so far; from then on it writes as it goes,
// as one copy would (and a second stop signal finds its lines written).
void Copies::writeTurns() {
    std::vector<Turn> done;
    Turn* head = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The event at hand when a stop signal came is the last written.
        while (!cutOff_ && !turns_.empty() && turns_.front().ran) {
            cutOff_ = turns_.front().interrupted;
            done.push_back(std::move(turns_.front()));
            turns_.pop_front();
            ++written_;
        }
        if (!cutOff_ && !turns_.empty() && !turns_.front().output.through) head = &turns_.front();
    }
    for (Turn& turn : done) writeTurn(turn);
    if (head != nullptr) writeCaptured(head->output, true);
    // What was written survives whatever ends the program.
    if (!done.empty() || head != nullptr) flushOut();
}

void Copies::writeTurn(Turn& turn) {
    writeCaptured(turn.output);
    report_.addProblems(turn.problems);
    if (turn.output.incomplete)
        report_.problem(turn.where, "not enough memory to keep all that this event wrote");
}

// After a stop: the turns written as one copy would have written them, up to
// the event at hand when the signal came.
void Copies::writeStoppedTurns() {
    for (Turn& turn : turns_) {
        if (cutOff_ || !turn.ran) break;
        writeTurn(turn);
        cutOff_ = turn.interrupted;
    }
    turns_.clear();
    flushOut();
}

// Each copy calls its done, and what they write comes out in their order.
void Copies::finishAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishProblems_ = int32_t(report_.problems());
        finish_ = true;
    }
    toCopies_.notify_all();
    joinAll();
    for (const auto& copy : copies_) {
        writeCaptured(copy->finishOutput);
        report_.addProblems(copy->finishProblems);
    }
    flushOut();
}

void Copies::stopAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        waiting_.clear();
    }
    toCopies_.notify_all();
}

void Copies::joinAll() {
    for (const auto& copy : copies_)
        if (copy->thread.joinable()) copy->thread.join();
}

bool Copies::run() {
    if (!startAll()) {
        bool badCommandLine = false;
        for (const auto& copy : copies_) badCommandLine |= copy->start == Start::BadCommandLine;
        stopAll();
        joinAll();
        return !badCommandLine;
    }
    if (goingOn()) readAll();
    if (!goingOn()) {
        stopAll();
        joinAll();
        writeStoppedTurns();
        return true;
    }
    finishAll();
    return true;
}

}  // namespace

bool runCopies(const Options& options, Report& report) {
    return Copies(options, report).run();
}

}  // namespace host
