#pragma once
// JSON text onto a JsonTape, as RFC 8259 has it and nothing more: no
// comments, trailing commas, NaN or single quotes, strings of UTF-8 with
// every \uD800-\uDFFF escape paired. RapidJSON's iterative reader does the
// reading, so no nesting depth reaches the C stack. Library-internal.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "serial/JsonTape.h"

namespace olvane::detail {

struct JsonReadFault {
    std::size_t offset = 0;   // into the buffer, where the fault was found
    const char* reason = "";  // a few words, static text
};

// What the reader is told about the text.
struct JsonReadLimits {
    int maxDepth = 1000;  // containers nested deeper are refused
    // False when the whole text is known to be UTF-8.
    bool checkUtf8 = true;
    // False when the text holds no \uDC00-\uDFFF escape, paired or not.
    bool checkLowSurrogates = true;
};

// The limits for a whole text: maxDepth, and which checks it needs, found in
// one pass each (simdjson's UTF-8 check; a look for "\uD" and C to F).
JsonReadLimits limitsFor(const char* text, std::size_t length, int maxDepth) noexcept;

// A reader kept from value to value, so that its stack is made once.
class JsonReader {
  public:
    JsonReader();
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // Reads one JSON value of text, starting at offset start (white space
    // first is skipped), onto tape, which is cleared first. buffer is a copy
    // of the text's length bytes with zero bytes after them, which the reading
    // writes: strings are decoded in place and the tape points at them. A zero
    // byte inside the text ends the value there. True with end the offset just
    // after the value; false with fault, also for a value of 4 GiB or more,
    // whose strings RapidJSON would cut. May throw std::bad_alloc.
    bool read(const char* text, char* buffer, std::size_t length, std::size_t start,
              const JsonReadLimits& limits, JsonTape& tape, std::size_t& end, JsonReadFault& fault);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The offset of the first byte from start on that is no JSON white space.
std::size_t skipJsonSpace(const char* buffer, std::size_t length, std::size_t start) noexcept;

}  // namespace olvane::detail
