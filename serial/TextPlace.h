#pragma once
// The one place where an offset into a text becomes a line and a column, so
// that every reader counts them alike.

#include <cstdint>
#include <string>
#include <utility>

#include "value/TextError.h"

namespace olvane::detail {

// Fills error for a fault after offset bytes of data: its line (1 + the LF
// bytes before it) and its column (1 + the bytes since the last LF), and the
// reason. data must hold at least offset bytes; it may be null when offset is 0.
void placeFault(TextError& error, const char* data, uint64_t offset, std::string reason);

// A fault with no place in the text: 1:1, offset 0.
inline void placeFault(TextError& error, std::string reason) {
    placeFault(error, nullptr, 0, std::move(reason));
}

// Places faults found one after another in one text, counting each LF byte
// once however many faults there are (the lines of a long JSON-lines text).
class LineCounter {
  public:
    explicit LineCounter(const char* data) noexcept : data_(data) {}
    // As placeFault; offset may not lie before the last one placed.
    void place(TextError& error, uint64_t offset, std::string reason);

  private:
    const char* data_;
    uint64_t counted_ = 0;    // LF bytes are counted up to here
    uint64_t line_ = 1;       // the line of counted_
    uint64_t lineStart_ = 0;  // and where that line starts
};

}  // namespace olvane::detail
