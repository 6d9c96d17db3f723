#pragma once
// Reads the text of an open file, whole or a line at a time, straight into
// the string that the reader then takes over. A read that a stop signal
// interrupts ends the text.

#include <cstddef>
#include <string>

namespace host {

class TextSource {
  public:
    // fd stays the caller's.
    explicit TextSource(int fd) : fd_(fd) {}
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // The next line, without its line feed; false at the end of the text or
    // after a failed read.
    bool nextLine(std::string& line);

    // All the text that is left.
    void readAll(std::string& text);

    // The errno of a failed read, or 0.
    int error() const noexcept { return error_; }

  private:
    // Reads more into buffer_; false at the end, on an error or a signal.
    bool fill();

    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;  // the unread part of buffer_
    bool done_ = false;
    int error_ = 0;
};

}  // namespace host
