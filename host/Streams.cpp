#include "host/Streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

bool inputClosed = false;
bool outFailed = false;
bool errFailed = false;

bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Tells a failed write to standard output once; a failed write to standard
// error has nowhere to be told.
void checkOut() {
    if (outFailed || !std::ferror(stdout)) return;
    const int error = errno;
    outFailed = true;
    // No allocation: this may run inside a callback that a script called.
    char line[256];
    const int n =
        std::snprintf(line, sizeof line, "olvane-host: cannot write to standard output: %s\n",
                      std::strerror(error));
    if (n > 0) writeErr(line, std::min(std::size_t(n), sizeof line - 1));
}

void checkErr() {
    if (std::ferror(stderr)) errFailed = true;
}

}  // namespace

void guardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (isOpen(fd)) continue;
        if (fd == 0) inputClosed = true;
        // Read-only on every number: reads of standard input are refused
        // before they are tried, and writes fail as writes to a closed
        // stream would.
        const int standIn = open("/dev/null", O_RDONLY);
        if (standIn != -1 && standIn != fd) {
            dup2(standIn, fd);
            close(standIn);
        }
    }
}

bool standardInputClosed() noexcept {
    return inputClosed;
}

void writeOut(const char* data, std::size_t length) {
    if (outFailed) return;
    std::fwrite(data, 1, length, stdout);
    checkOut();
}

void writeOut(const std::string& text) {
    writeOut(text.data(), text.size());
}

void flushOut() {
    if (outFailed) return;
    std::fflush(stdout);
    checkOut();
}

void writeErr(const char* data, std::size_t length) {
    flushOut();
    if (errFailed) return;
    std::fwrite(data, 1, length, stderr);
    checkErr();
}

void writeErr(const std::string& text) {
    writeErr(text.data(), text.size());
}

bool outputFailed() noexcept {
    return outFailed;
}

bool anyWriteFailed() noexcept {
    return outFailed || errFailed;
}

}  // namespace host
