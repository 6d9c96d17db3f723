#pragma once
// The standard streams of olvane-host: what it writes there, and whether a
// write failed. A failed write is told once, on standard error when that
// still works, and makes the run end with status 1.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// Call before anything is written: standard output is buffered in a way
// that flushOutAtExit can write out.
void bufferStandardOutput();

// Call before anything opens a file: a standard stream that is closed gets a
// stand-in, so that no file opened later takes its number. Reading the
// stand-in of standard input is refused; writes to the stand-ins fail.
void guardStandardStreams();

// True when standard input was closed when the program started.
bool standardInputClosed() noexcept;

// Write to standard output, or to standard error after what standard output
// holds (so that the two keep their order when they go to one place).
void writeOut(const char* data, std::size_t length);
void writeOut(const std::string& text);
void writeErr(const char* data, std::size_t length);
void writeErr(const std::string& text);

// Flushes standard output; a failure is told as any other.
void flushOut();

// What one thread writes while it runs a copy of the script (--jobs): both
// streams in the order of the writes, to be written out at the event's turn.
// Writes to the streams, kept or not, and writeCaptured are serialised, so
// that a capture may be written out while its thread still writes into it.
struct Capture {
    struct Piece {
        bool toError = false;
        std::string text;
    };
    std::vector<Piece> pieces;
    bool incomplete = false;           // memory ran out for a write, which is missing
    std::atomic<bool> through{false};  // the writes go to the streams after all
    std::mutex guard;                  // its thread's and its writer's
};

// From now on the calling thread's writes go into capture (null: to the
// streams again). A kept write never fails.
void captureWrites(Capture* capture) noexcept;

// Writes what capture holds to the streams, in its order, and empties it;
// with through, the writes into it from now on go straight to the streams
// (the event whose turn has come writes as it goes).
void writeCaptured(Capture& capture, bool through = false);

// For a signal handler before _exit: writes what standard output's buffer
// holds, as far as the reader takes it at once. Only system calls.
void flushOutAtExit() noexcept;

// True once a write to standard output has failed: the run ends.
bool outputFailed() noexcept;

// True once a write to either stream has failed: the exit status is 1.
bool anyWriteFailed() noexcept;

}  // namespace host
