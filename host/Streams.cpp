#include "host/Streams.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

bool inputClosed = false;
bool outFailed = false;
bool errFailed = false;

// Standard output's buffer is ours, so that a second stop signal can write
// out what it holds without stdio: stdio keeps what it has not yet written
// at its start, and __fpending tells how much that is.
char outBuffer[64 * 1024];
bool buffered = false;
// Set while stdio writes the buffer out: the signal leaves it to stdio then.
volatile sig_atomic_t outWriting = 0;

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

void bufferStandardOutput() {
    // A terminal still sees each line as it is written.
    buffered =
        setvbuf(stdout, outBuffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof outBuffer) == 0;
}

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
    // stdio writes the buffer out of its own accord only when it is full:
    // that is done here instead, where the signal knows of it.
    if (buffered && length > sizeof outBuffer - __fpending(stdout)) flushOut();
    if (outFailed) return;
    outWriting = length >= sizeof outBuffer;
    std::fwrite(data, 1, length, stdout);
    outWriting = 0;
    checkOut();
}

void writeOut(const std::string& text) {
    writeOut(text.data(), text.size());
}

void flushOut() {
    if (outFailed) return;
    outWriting = 1;
    std::fflush(stdout);
    outWriting = 0;
    checkOut();
}

void flushOutAtExit() noexcept {
    if (!buffered || outWriting != 0 || outFailed) return;
    const std::size_t pending = __fpending(stdout);
    if (pending == 0 || pending > sizeof outBuffer) return;
    // Without waiting: a reader that takes nothing must not hold the exit.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    const bool blocking = flags != -1 && (flags & O_NONBLOCK) == 0;
    if (blocking) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    for (std::size_t done = 0; done < pending;) {
        const ssize_t n = write(STDOUT_FILENO, outBuffer + done, pending - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n == -1 && errno == EINTR)
            continue;
        else
            break;
    }
    if (blocking) fcntl(STDOUT_FILENO, F_SETFL, flags);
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
