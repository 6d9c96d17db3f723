#pragma once
// Reads the bytes of an open file. A read that a stop signal interrupts ends
// the text; any other interrupted read is tried again.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace host {

class TextSource {
  public:
    // fd stays the caller's.
    explicit TextSource(int fd) : fd_(fd) {}
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // Reads up to length bytes into data: their count, 0 at the end of the
    // text (or after a stop signal), -1 after a failed read (error() says why).
    ssize_t readSome(char* data, std::size_t length);

    // Appends all the text that is left to text; false, with text holding
    // at most limit + 1 bytes, when there is more than limit in all.
    // Allocation failure throws std::bad_alloc.
    bool readAll(std::string& text, std::size_t limit);

    // The errno of a failed read, or 0.
    int error() const noexcept { return error_; }

  private:
    int fd_;
    int error_ = 0;
};

}  // namespace host
