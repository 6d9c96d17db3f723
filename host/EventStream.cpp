#include "host/EventStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "host/Signals.h"
#include "host/Streams.h"

namespace host {
namespace {

const char* const standardInputName = "<stdin>";
constexpr std::size_t chunk = 64 * 1024;
// Bytes past the buffer's capacity, always set, that a line's scan may read.
constexpr std::size_t slack = 64;

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

std::string tooLong(std::size_t limit) {
    return "the event is longer than " + std::to_string(limit) + " bytes (--max-event-bytes)";
}

const char* const noMemory = "not enough memory for this event";

}  // namespace

EventText::EventText(const EventText& other)
    : source(other.source),
      format(other.format),
      line(other.line),
      column(other.column),
      sharesLine(other.sharesLine),
      problem(other.problem),
      text_(other.text_),
      kept_(other.kept_),
      isKept_(other.isKept_) {
    if (isKept_) text_ = kept_;
}

// A copy, then the move's assignment: one place sets text_ again.
EventText& EventText::operator=(const EventText& other) {
    if (this != &other) *this = EventText(other);
    return *this;
}

EventText::EventText(EventText&& other) noexcept
    : source(std::move(other.source)),
      format(other.format),
      line(other.line),
      column(other.column),
      sharesLine(other.sharesLine),
      problem(std::move(other.problem)),
      text_(other.text_),
      kept_(std::move(other.kept_)),
      isKept_(other.isKept_) {
    // A short text moves out of the string it was in.
    if (isKept_) text_ = kept_;
}

EventText& EventText::operator=(EventText&& other) noexcept {
    if (this != &other) {
        source = std::move(other.source);
        format = other.format;
        line = other.line;
        column = other.column;
        sharesLine = other.sharesLine;
        problem = std::move(other.problem);
        kept_ = std::move(other.kept_);
        isKept_ = other.isKept_;
        text_ = isKept_ ? std::string_view(kept_) : other.text_;
    }
    return *this;
}

void EventText::keep() {
    if (isKept_) return;
    kept_.assign(text_.data(), text_.size());
    text_ = kept_;
    isKept_ = true;
}

std::string EventText::where() const {
    if (line == 0) return source;
    std::string place = source + ":" + std::to_string(line);
    if (sharesLine) place += ":" + std::to_string(column);
    return place;
}

EventStream::EventStream(std::vector<std::string> sources,
                         std::optional<olvane::SerialFormat> standardInput,
                         std::size_t maxEventBytes)
    : sources_(std::move(sources)), standardInput_(standardInput), maxEventBytes_(maxEventBytes) {
    if (sources_.empty()) sources_.push_back("-");
}

EventStream::~EventStream() {
    close();
}

void EventStream::close() {
    if (ownsFd_ && fd_ != -1) ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    reader_.reset();
    ended_ = false;
    // A buffer that grew for a long text is not kept for the next source.
    if (capacity_ > 4 * chunk) {
        buffer_.reset();
        capacity_ = 0;
    }
    size_ = scan_ = counted_ = 0;
    base_ = lineStart_ = 0;
    line_ = 1;
    scanner_.reset();
    textBegin_ = none;
    dropping_ = skipping_ = lineWait_ = readFilled_ = false;
    skipped_ = 0;
    lastLine_ = 0;
}

EventStream::Opened EventStream::open(EventText& out) {
    if (nextSource_ == sources_.size()) return Opened::Nothing;
    const std::string& path = sources_[nextSource_++];
    if (path == "-") {
        name_ = standardInputName;
        if (standardInputClosed()) {
            tell(out, 0, 0, "cannot read: standard input is closed");
            return Opened::Problem;
        }
        fd_ = STDIN_FILENO;
        reader_ = std::make_unique<TextSource>(fd_);
        if (standardInput_)
            format_ = *standardInput_;
        else
            sniff();
        return Opened::Source;
    }
    name_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ == -1 && errno == EINTR && stopSignal() != 0) return Opened::Nothing;  // a FIFO waiting
    if (fd_ == -1) {
        tell(out, 0, 0, std::string("cannot open: ") + std::strerror(errno));
        return Opened::Problem;
    }
    ownsFd_ = true;
    struct stat status {};
    if (fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
        close();
        tell(out, 0, 0, "cannot read: it is a directory");
        return Opened::Problem;
    }
    reader_ = std::make_unique<TextSource>(fd_);
    format_ = endsWith(path, ".xml") ? olvane::Xml : olvane::Json;
    return Opened::Source;
}

// XML when the first byte that is not white space (after a UTF-8 byte order
// mark) is "<"; reads no further than that byte.
void EventStream::sniff() {
    static const char mark[] = "\xEF\xBB\xBF";
    format_ = olvane::Json;
    for (;;) {
        const bool marked = size_ >= 3 && std::memcmp(buffer_.get(), mark, 3) == 0;
        // Too few bytes yet to tell a mark from a text.
        const bool maybeMark =
            size_ < 3 && size_ > 0 && std::memcmp(buffer_.get(), mark, size_) == 0;
        std::size_t at = marked ? 3 : 0;
        while (at < size_ && isSpace(buffer_[at])) ++at;
        if (at < size_ && !maybeMark) {
            if (buffer_[at] == '<') format_ = olvane::Xml;
            return;
        }
        if (!fill()) return;
    }
}

bool EventStream::next(EventText& out) {
    for (;;) {
        if (stopSignal() != 0) return false;
        if (!reader_) {
            const Opened opened = open(out);
            if (opened == Opened::Nothing) return false;
            if (opened == Opened::Problem) return true;
        }
        try {
            if (format_ == olvane::Xml ? nextDocument(out) : nextJson(out))
                return stopSignal() == 0;
        } catch (const std::bad_alloc&) {
            if (textBegin_ != none) {
                // The buffer could not grow for the text being scanned: the
                // rest of it is scanned without being kept.
                tell(out, textLine_, textColumn_, noMemory);
                textBegin_ = none;
                dropping_ = true;
                lineWait_ = false;
            } else {
                // Not even room to begin: the source cannot be read.
                tell(out, 0, 0, noMemory);
                scanner_.reset();
                skipping_ = false;
                ended_ = true;
            }
            return true;
        }
        close();
    }
}

bool EventStream::nextDocument(EventText& out) {
    if (ended_) return false;
    ended_ = true;
    std::string& text = out.kept_;
    text.clear();
    try {
        if (size_ > 0) text.assign(buffer_.get(), size_);
        const bool whole = reader_->readAll(text, maxEventBytes_);
        if (reader_->error() != 0) {
            tell(out, 0, 0, std::string("cannot read: ") + std::strerror(reader_->error()));
        } else if (!whole) {
            tell(out, 0, 0, tooLong(maxEventBytes_));
        } else {
            out.source = name_;
            out.format = olvane::Xml;
            out.line = out.column = 0;
            out.sharesLine = false;
            out.problem.clear();
            out.text_ = text;
            out.isKept_ = true;
        }
    } catch (const std::bad_alloc&) {
        tell(out, 0, 0, noMemory);
    }
    if (!out.problem.empty()) std::string().swap(text);
    return true;
}

bool EventStream::nextJson(EventText& out) {
    using Stop = JsonTextScanner::Stop;
    for (;;) {
        if (skipping_) {
            const std::size_t left = size_ - scan_;
            if (const void* lf = std::memchr(buffer_.get() + scan_, '\n', left)) {
                scan_ = std::size_t(static_cast<const char*>(lf) - buffer_.get()) + 1;
                skipping_ = false;
                continue;
            }
            scan_ = size_;
            skipped_ += left;
            if (skipped_ > maxEventBytes_) {
                skipping_ = false;
                ended_ = true;
                tell(out, skipLine_, 0,
                     "no line end within " + std::to_string(maxEventBytes_) +
                         " bytes after the malformed text (--max-event-bytes); the rest is "
                         "skipped");
                return true;
            }
        } else if (lineWait_) {
            const Line line = lineText(out);
            if (line == Line::Taken) return true;
            if (line == Line::Scan) continue;
        } else {
            switch (scanner_.scan(buffer_.get(), size_, scan_)) {
                case Stop::Start: {
                    textBegin_ = scan_;
                    countLines(scan_);
                    textLine_ = line_;
                    textColumn_ = base_ + scan_ - lineStart_ + 1;
                    lineSearched_ = 0;
                    const Line line = lineText(out);
                    if (line == Line::Taken) return true;
                    if (line == Line::Scan) continue;
                    break;
                }
                case Stop::End:
                    if (dropping_) {
                        dropping_ = false;
                        continue;
                    }
                    take(out, scan_, false);
                    return true;
                case Stop::Fault:
                    if (fault(out)) return true;
                    continue;
                case Stop::More:
                    break;
            }
            if (textBegin_ != none && size_ - textBegin_ > maxEventBytes_) {
                // The rest is scanned, not kept, so that reading goes on after it.
                tell(out, textLine_, textColumn_, tooLong(maxEventBytes_));
                textBegin_ = none;
                dropping_ = true;
                return true;
            }
        }
        if (ended_) {
            const JsonTextScanner::Finish finish = scanner_.finish();
            const bool kept = textBegin_ != none && !dropping_ && !skipping_;
            dropping_ = skipping_ = false;
            if (!kept || finish == JsonTextScanner::Finish::None) {
                textBegin_ = none;
                return false;
            }
            take(out, size_, finish == JsonTextScanner::Finish::Cut);
            return true;
        }
        if (!fill()) {
            if (stopSignal() != 0) return false;
            ended_ = true;
            if (reader_->error() != 0) {
                // What was begun is not handed out: it may be cut anywhere.
                scanner_.reset();
                textBegin_ = none;
                dropping_ = skipping_ = lineWait_ = false;
                tell(out, 0, 0, std::string("cannot read: ") + std::strerror(reader_->error()));
                return true;
            }
        }
    }
}

// A text cut short, followed by the next text on its own line (JSON lines
// after a line that was cut), ends where that line begins, and reading goes
// on with it. Any other fault ends the text at the faulty byte, and reading
// resumes at the next line.
bool EventStream::fault(EventText& out) {
    const std::size_t at = scan_;
    countLines(at);
    const char c = buffer_[at];
    const bool nextText = (c == '{' || c == '[') && base_ + at == lineStart_ && line_ > textLine_;
    scanner_.reset();
    std::size_t end = at;
    if (!nextText) {
        end = at + 1;
        scan_ = end;
        skipping_ = true;
        skipped_ = 0;
        skipLine_ = line_;
    }
    if (dropping_) {
        dropping_ = false;
        return false;
    }
    take(out, end, nextText);
    return true;
}

// JSON lines' texts, each alone on its line, take the short road: they need
// only their strings and brackets followed. What the line holds besides
// (another text, a comment), and a text over several lines, take the whole
// grammar, which finds any fault where it is. A line that a full read cut
// waits for its end, which is most often in the next read.
EventStream::Line EventStream::lineText(EventText& out) {
    lineWait_ = false;
    const char first = buffer_[textBegin_];
    if (first != '{' && first != '[') return Line::Scan;
    const char* const begin = buffer_.get() + textBegin_;
    const char* const limit = buffer_.get() + size_;
    const void* lf =
        std::memchr(begin + lineSearched_, '\n', std::size_t(limit - begin) - lineSearched_);
    if (lf == nullptr) {
        lineSearched_ = size_ - textBegin_;
        // A read that took less than it had room for found no more waiting
        // (a pipe, a terminal): the text is not held back for a line feed
        // that may come late.
        if (ended_ || !readFilled_ || lineSearched_ > maxEventBytes_) return Line::Scan;
        lineWait_ = true;
        return Line::Wait;
    }
    const char* const lineEnd = static_cast<const char*>(lf);
    const char* const end =
        JsonTextScanner::aloneOnLine(begin, lineEnd, buffer_.get() + capacity_ + slack);
    if (end == nullptr || std::size_t(end - begin) > maxEventBytes_) return Line::Scan;
    scanner_.reset();
    scan_ = std::size_t(end - buffer_.get());
    // Only white space lies between: its line feed is counted now.
    counted_ = std::size_t(lineEnd - buffer_.get()) + 1;
    ++line_;
    lineStart_ = base_ + counted_;
    take(out, scan_, false);
    return Line::Taken;
}

void EventStream::take(EventText& out, std::size_t end, bool trim) {
    const std::size_t begin = textBegin_;
    textBegin_ = none;
    if (trim)
        while (end > begin && isSpace(buffer_[end - 1])) --end;
    if (end - begin > maxEventBytes_) {
        tell(out, textLine_, textColumn_, tooLong(maxEventBytes_));
        return;
    }
    out.text_ = std::string_view(buffer_.get() + begin, end - begin);
    out.kept_.clear();
    out.isKept_ = false;
    out.source = name_;
    out.format = olvane::Json;
    out.line = textLine_;
    out.column = textColumn_;
    out.sharesLine = textLine_ == lastLine_;
    out.problem.clear();
    lastLine_ = textLine_;
}

void EventStream::tell(EventText& out, uint64_t line, uint64_t column, std::string what) {
    out.source = name_;
    out.format = format_;
    out.line = line;
    out.column = column;
    out.sharesLine = line != 0 && column != 0 && line == lastLine_;
    out.text_ = std::string_view();
    out.kept_.clear();
    out.isKept_ = false;
    out.problem = std::move(what);
    if (line != 0) lastLine_ = line;
}

void EventStream::countLines(std::size_t to) {
    if (to <= counted_) return;
    const char* p = buffer_.get() + counted_;
    const char* const end = buffer_.get() + to;
    while (p < end) {
        const void* lf = std::memchr(p, '\n', std::size_t(end - p));
        if (lf == nullptr) break;
        p = static_cast<const char*>(lf) + 1;
        ++line_;
        lineStart_ = base_ + uint64_t(p - buffer_.get());
    }
    counted_ = to;
}

// Drops what is no longer needed from the front of the buffer, and grows it
// when the text being kept fills it.
void EventStream::makeRoom() {
    std::size_t keep = textBegin_ != none ? textBegin_ : scan_;
    if (counted_ < keep) countLines(keep);
    if (keep > 0) {
        std::memmove(buffer_.get(), buffer_.get() + keep, size_ - keep);
        size_ -= keep;
        scan_ -= keep;
        counted_ -= keep;
        if (textBegin_ != none) textBegin_ -= keep;
        base_ += keep;
    }
    if (capacity_ - size_ >= chunk) return;
    const std::size_t capacity = std::max(2 * capacity_, size_ + 2 * chunk);
    std::unique_ptr<char[]> grown(new char[capacity + slack]);
    if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
    std::memset(grown.get() + size_, 0, capacity + slack - size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
}

bool EventStream::fill() {
    makeRoom();
    const std::size_t room = capacity_ - size_;
    const ssize_t n = reader_->readSome(buffer_.get() + size_, room);
    readFilled_ = n > 0 && std::size_t(n) == room;
    if (n <= 0) return false;
    size_ += std::size_t(n);
    return true;
}

}  // namespace host
