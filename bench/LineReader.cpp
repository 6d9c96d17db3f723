/*
 * Splits the bytes of a file descriptor into lines and hands each non-blank one, parsed as JSON,
 * to a callback. readLines draws on nextLine, which searches the unread part of a buffer and calls
 * fill for the next chunk when no newline is left in it. Both share start_, the offset where the
 * unread part begins.
 */
#include "LineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace olvane::bench {
namespace {

constexpr std::size_t chunk = 64 * 1024;

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

}  // namespace

bool LineReader::fill() {
    if (done_) return false;
    buffer_.erase(0, start_);
    start_ = 0;
    const std::size_t used = buffer_.size();
    buffer_.resize(used + chunk);
    ssize_t n;
    // A read interrupted by a signal is tried again, not taken for the end of input.
    do n = read(fd_, &buffer_[used], chunk);
    while (n < 0 && errno == EINTR);
    buffer_.resize(used + (n > 0 ? std::size_t(n) : 0));
    if (n > 0) return true;
    done_ = true;
    return false;
}

bool LineReader::nextLine(std::string& line) {
    line.clear();
    for (;;) {
        const char* begin = buffer_.data() + start_;
        const std::size_t left = buffer_.size() - start_;
        if (const void* end = std::memchr(begin, '\n', left)) {
            const std::size_t length = static_cast<const char*>(end) - begin;
            line.append(begin, length);
            start_ += length + 1;
            return true;
        }
        // A long line grows in line itself, not in the buffer too.
        line.append(begin, left);
        start_ = buffer_.size();
        // A last line without a newline is still returned; the call after it finds nothing and
        // ends the loop.
        if (!fill()) return !line.empty();
    }
}

void readLines(int fd, const std::string& name,
               const std::function<void(const std::string& where, Value event)>& sink) {
    LineReader source(fd);
    std::string line;
    // Blank lines are skipped but counted, so the number in where matches the line in the file.
    for (long number = 1; source.nextLine(line); ++number) {
        if (blank(line)) continue;
        Value event;
        TextError error;
        const std::string where = name + ":" + std::to_string(number);
        if (event.fromText(std::move(line), Json, error))
            sink(where, std::move(event));
        else
            sink(where, Value());
    }
}

}  // namespace olvane::bench
