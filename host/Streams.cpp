#include "host/Streams.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

namespace host {
namespace {

bool inputClosed = false;
// Read by the threads of --jobs and by a signal handler.
std::atomic<bool> outFailed{false};
std::atomic<bool> errFailed{false};

// The calling thread's capture, if any. A capture has a lock of its own,
// which its thread and the writer of captures share; the stream lock
// serialises the writes that reach the streams, so that stdio and the buffer
// below see one writer at a time (recursive: a failed write tells itself on
// standard error).
thread_local Capture* capturing = nullptr;
std::recursive_mutex streamLock;

// Keeps the write in the calling thread's capture; false when it has none,
// or its writes go through now. Nothing is thrown: this may run inside a
// callback that a script called.
bool kept(bool toError, const char* data, std::size_t length) noexcept {
    Capture* capture = capturing;
    if (capture == nullptr) return false;
    std::lock_guard<std::mutex> lock(capture->guard);
    if (capture->through) return false;
    auto& pieces = capture->pieces;
    try {
        if (pieces.empty() || pieces.back().toError != toError) pieces.push_back({toError, {}});
        pieces.back().text.append(data, length);
    } catch (const std::exception&) {
        capture->incomplete = true;
    }
    return true;
}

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
    if (kept(false, data, length)) return;
    std::lock_guard<std::recursive_mutex> lock(streamLock);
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
    if (capturing != nullptr && !capturing->through) return;
    std::lock_guard<std::recursive_mutex> lock(streamLock);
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
    if (kept(true, data, length)) return;
    std::lock_guard<std::recursive_mutex> lock(streamLock);
    flushOut();
    if (errFailed) return;
    std::fwrite(data, 1, length, stderr);
    checkErr();
}

void writeErr(const std::string& text) {
    writeErr(text.data(), text.size());
}

void captureWrites(Capture* capture) noexcept {
    capturing = capture;
}

void writeCaptured(Capture& capture, bool through) {
    std::lock_guard<std::mutex> guard(capture.guard);
    std::lock_guard<std::recursive_mutex> lock(streamLock);
    for (const Capture::Piece& piece : capture.pieces) {
        if (piece.toError)
            writeErr(piece.text);
        else
            writeOut(piece.text);
    }
    capture.pieces.clear();
    capture.through = through;
}

bool outputFailed() noexcept {
    return outFailed;
}

bool anyWriteFailed() noexcept {
    return outFailed || errFailed;
}

}  // namespace host
