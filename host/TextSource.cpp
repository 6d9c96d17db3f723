#include "host/TextSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/Signals.h"

namespace host {
namespace {

constexpr std::size_t chunk = 64 * 1024;

// Reads up to length bytes into data; 0 at the end, -1 with errno on an
// error. An interrupted read is tried again unless a stop signal came.
ssize_t readSome(int fd, char* data, std::size_t length) {
    for (;;) {
        const ssize_t n = read(fd, data, length);
        if (n >= 0 || errno != EINTR || stopSignal() != 0) return n;
    }
}

}  // namespace

bool TextSource::fill() {
    if (done_) return false;
    buffer_.erase(0, start_);
    start_ = 0;
    const std::size_t used = buffer_.size();
    buffer_.resize(used + chunk);
    const ssize_t n = readSome(fd_, &buffer_[used], chunk);
    buffer_.resize(used + (n > 0 ? std::size_t(n) : 0));
    if (n > 0) return true;
    done_ = true;
    if (n < 0) error_ = errno == EINTR ? 0 : errno;
    return false;
}

bool TextSource::nextLine(std::string& line) {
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
        if (!fill()) return !line.empty() && error_ == 0;
    }
}

void TextSource::readAll(std::string& text) {
    text.assign(buffer_, start_, std::string::npos);
    buffer_.clear();
    start_ = 0;
    // A regular file's size is known: one allocation, one copy of each byte.
    struct stat status {};
    if (fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        text.reserve(text.size() + std::size_t(status.st_size) + 1);
    while (!done_) {
        const std::size_t used = text.size();
        // The byte beyond the size finds the end without growing the text.
        const std::size_t room = text.capacity() > used ? text.capacity() - used : chunk;
        text.resize(used + room);
        const ssize_t n = readSome(fd_, &text[used], room);
        text.resize(used + (n > 0 ? std::size_t(n) : 0));
        if (n > 0) continue;
        done_ = true;
        if (n < 0) error_ = errno == EINTR ? 0 : errno;
    }
}

}  // namespace host
