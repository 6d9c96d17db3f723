#pragma once
// The reader olvane-host had before its input became a stream of texts: one
// JSON document per line, blank lines skipped. Kept as it was, with only its
// stop-signal checks left out, as the line the stream reader is measured
// against.

#include <Olvane.h>

#include <cstddef>
#include <functional>
#include <string>

namespace olvane::bench {

class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line, without its line feed; false at the end.
    bool nextLine(std::string& line);

  private:
    bool fill();

    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool done_ = false;
};

// Hands each line's event (or Null for a malformed one) to sink with its
// place, "NAME:LINE", as the host did.
void readLines(int fd, const std::string& name,
               const std::function<void(const std::string& where, Value event)>& sink);

}  // namespace olvane::bench
