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

using Clock = std::chrono::steady_clock;

// How long the main thread waits before it looks for a stop signal again (a
// signal does not wake a thread that waits for a condition), and how long
// standard output may hold what was written before it is flushed.
constexpr std::chrono::milliseconds kPoll{20};
constexpr std::chrono::milliseconds kFlushAfter{20};
// Texts are handed to the copies in batches of up to kBatch, one lock, one
// wake-up and one turn in the output for each: handed over one by one, the
// main thread spends more on waking copies than on reading, and scales no
// further than 4 copies. A batch that does not fill is taken kHold after its
// first text came, so that an event of a slow input waits no longer.
constexpr std::size_t kBatch = 32;
constexpr std::chrono::milliseconds kHold{2};
// Batches read and not yet written, for each copy: enough that the others
// go on while one copy, or the main thread, waits for a core on a busy
// machine (4 left them idle; 16 gained little more).
constexpr std::size_t kTurnsPerCopy = 8;

// A batch's turn in the output: its texts, what their events wrote, kept
// until the turns before it are written; the first turn not yet written
// writes as it goes. Turns stay where they are made until they are written.
struct Turn {
    std::vector<EventText> texts;  // the main thread's until a copy takes the turn
    Clock::time_point since;       // when its first text came
    Capture output;
    std::string where;         // of the first event whose writes were not all kept
    int problems = 0;          // told while it ran, counted when it is written
    bool taken = false;        // a copy has it: no more texts go in
    bool ran = false;          // its copy is done with it
    bool interrupted = false;  // a stop signal came while it ran: the last written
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
        : options_(options), report_(report), window_(kTurnsPerCopy * options.jobs) {}

    bool run();

  private:
    void copyMain(Copy& copy);
    void runEvents(Copy& copy, ScriptHost& scripts, Report& report);
    // The next turn for a copy, under the lock; null when none is to come.
    Turn* take(std::unique_lock<std::mutex>& lock);
    void runTurn(Turn& turn, ScriptHost& scripts, Report& report, int32_t& delivered);
    bool startAll();
    void readAll();
    void hand(EventText& text);
    void writeTurns();
    // Writes the turns done at the front; their count.
    std::size_t writeDoneTurns();
    void writeTurn(Turn& turn);
    void writeStoppedTurns();
    void flush();
    void finishAll();
    void stopAll();
    void joinAll();

    const Options& options_;
    Report& report_;
    const std::size_t window_;  // turns read and not yet written, at most

    std::mutex mutex_;
    std::condition_variable toCopies_, toMain_;
    std::vector<std::unique_ptr<Copy>> copies_;
    std::deque<Turn> turns_;   // the turns from written_ on
    uint64_t written_ = 0;     // turns written out
    uint64_t taken_ = 0;       // turns taken by copies (or written)
    int idle_ = 0;             // copies waiting for a turn
    bool go_ = false;          // the copies may take turns
    bool inputEnded_ = false;  // no text is to come
    bool finish_ = false;      // the copies may call done, with finishProblems_
    bool stop_ = false;        // the copies end as soon as they can
    bool cutOff_ = false;      // the event at hand when a signal came is written: no more
    int32_t finishProblems_ = 0;
    Clock::time_point lastFlush_ = Clock::now();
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
        if (start == Start::Ready) runEvents(copy, scripts, report);
    }  // the state is closed here, on its own thread
    std::lock_guard<std::mutex> lock(mutex_);
    copy.finished = true;
    toMain_.notify_all();
}

// Runs turns until there are none to come, then calls done once the main
// thread says so.
void Copies::runEvents(Copy& copy, ScriptHost& scripts, Report& report) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (Turn* turn = take(lock)) {
        lock.unlock();
        runTurn(*turn, scripts, report, copy.delivered);
        lock.lock();
        turn->ran = true;
        // The main thread waits for the first turn not yet written alone.
        if (turn == &turns_.front()) toMain_.notify_all();
    }
    toCopies_.wait(lock, [&] { return finish_ || stop_; });
    if (!finish_ || stop_) return;
    const int32_t problems = finishProblems_;
    lock.unlock();
    const int before = report.problems();
    captureWrites(&copy.finishOutput);
    finishCopy(scripts, options_, copy.delivered, problems);
    captureWrites(nullptr);
    lock.lock();
    copy.finishProblems = report.problems() - before;
}

Turn* Copies::take(std::unique_lock<std::mutex>& lock) {
    while (true) {
        if (stop_) return nullptr;
        const std::size_t next = std::size_t(taken_ - written_);
        if (next < turns_.size()) {
            Turn& turn = turns_[next];
            const bool full = turn.texts.size() >= kBatch || next + 1 < turns_.size();
            const auto due = turn.since + kHold;
            if (full || inputEnded_ || Clock::now() >= due) {
                turn.taken = true;
                ++taken_;
                // The first turn not yet written writes as it goes from the
                // start: the main thread may be waiting for input meanwhile.
                if (taken_ - 1 == written_) turn.output.through = true;
                return &turn;
            }
            ++idle_;
            toCopies_.wait_until(lock, due);
            --idle_;
        } else {
            if (inputEnded_) return nullptr;
            ++idle_;
            toCopies_.wait(lock);
            --idle_;
        }
    }
}

// The turn's texts, as one copy runs them, up to a stop signal.
void Copies::runTurn(Turn& turn, ScriptHost& scripts, Report& report, int32_t& delivered) {
    const int before = report.problems();
    captureWrites(&turn.output);
    for (EventText& text : turn.texts) {
        const bool incomplete = turn.output.incomplete;
        if (!text.problem.empty())
            report.problem(text.where(), text.problem);
        else
            deliverText(scripts, options_, report, text, delivered);
        if (!incomplete && turn.output.incomplete) turn.where = text.where();
        // Once the turn writes as it goes, what was written survives whatever
        // ends the program, as with one copy (else it is kept: nothing to do).
        flushOut();
        if (!goingOn()) {
            turn.interrupted = true;
            break;
        }
    }
    captureWrites(nullptr);
    turn.problems = report.problems() - before;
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
    while (true) {
        writeTurns();
        if (!goingOn()) return;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (turns_.size() > window_) {
                // Nothing to do until the first turn is written.
                lock.unlock();
                flush();
                lock.lock();
                toMain_.wait_for(lock, kPoll, [&] { return turns_.front().ran; });
                continue;
            }
        }
        EventText text;
        if (!stream.next(text)) break;
        if (text.problem.empty()) text.keep();  // beyond the stream's next text
        hand(text);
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
        if (turns_.empty()) break;
        lock.unlock();
        flush();
        lock.lock();
        toMain_.wait_for(lock, kPoll, [&] { return turns_.front().ran; });
    }
    flush();
}

// Puts the text in the last turn while no copy has it and it has room, else
// in a new one. A copy that waits is woken when a turn gets its first text
// (to take it kHold later) and when one fills: a busy copy looks for more
// before it waits.
void Copies::hand(EventText& text) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (turns_.empty() || turns_.back().taken || turns_.back().texts.size() >= kBatch) {
            Turn& turn = turns_.emplace_back();
            turn.texts.reserve(kBatch);
            turn.since = Clock::now();
        }
        Turn& turn = turns_.back();
        turn.texts.push_back(std::move(text));
        const std::size_t size = turn.texts.size();
        wake = idle_ != 0 && (size == 1 || size == kBatch);
    }
    if (wake) toCopies_.notify_one();
}

// Writes the turns that are done, in order, up to the first that is not,
// and what that one has written so far; from then on it writes as it goes,
// as one copy would (and a second stop signal finds its lines written).
void Copies::writeTurns() {
    // Until none is done: a turn taken meanwhile may have become the first.
    std::size_t done = 0;
    do {
        done = writeDoneTurns();
    } while (done != 0);
}

std::size_t Copies::writeDoneTurns() {
    std::size_t done = 0;
    Turn* head = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The event at hand when a stop signal came is the last written.
        while (!cutOff_ && done < turns_.size() && turns_[done].ran)
            cutOff_ = turns_[done++].interrupted;
        if (!cutOff_ && done < turns_.size() && turns_[done].taken && !turns_[done].output.through)
            head = &turns_[done];
    }
    // Only this thread takes turns off, and no other touches those that ran.
    for (std::size_t i = 0; i < done; ++i) writeTurn(turns_[i]);
    if (head != nullptr) writeCaptured(head->output, true);
    if (done != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < done; ++i) turns_.pop_front();
        written_ += done;
    }
    // What was written survives whatever ends the program: it is out within
    // kFlushAfter, or at once when the head writes as it goes.
    if ((done != 0 && Clock::now() - lastFlush_ >= kFlushAfter) || head != nullptr) flush();
    return done;
}

void Copies::writeTurn(Turn& turn) {
    writeCaptured(turn.output);
    report_.addProblems(turn.problems);
    if (turn.output.incomplete)
        report_.problem(turn.where, "not enough memory to keep all that this event wrote");
}

void Copies::flush() {
    flushOut();
    lastFlush_ = Clock::now();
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
    flush();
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
    flush();
}

void Copies::stopAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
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
