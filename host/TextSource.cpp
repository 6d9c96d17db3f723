#include "host/TextSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/Signals.h"

namespace host {
namespace {

constexpr std::size_t chunk = 64 * 1024;

}  // namespace

ssize_t TextSource::readSome(char* data, std::size_t length) {
    if (error_ != 0) return -1;
    // A read begun after the signal would wait for input that may never come.
    if (stopSignal() != 0) return 0;
    for (;;) {
        const ssize_t n = read(fd_, data, length);
        if (n >= 0) return n;
        if (errno != EINTR) break;
        if (stopSignal() != 0) return 0;
    }
    error_ = errno;
    return -1;
}

bool TextSource::readAll(std::string& text, std::size_t limit) {
    // A regular file's size is known: one allocation, one copy of each byte.
    struct stat status {};
    if (fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        text.reserve(std::min(text.size() + std::size_t(status.st_size), limit) + 1);
    for (;;) {
        const std::size_t used = text.size();
        if (used > limit) return false;
        // The byte beyond the size finds the end without growing the text.
        std::size_t room = text.capacity() > used ? text.capacity() - used : chunk;
        room = std::min(room, limit + 1 - used);
        text.resize(used + room);
        const ssize_t n = readSome(&text[used], room);
        text.resize(used + (n > 0 ? std::size_t(n) : 0));
        if (n <= 0) return true;
    }
}

}  // namespace host
