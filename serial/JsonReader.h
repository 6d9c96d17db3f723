#pragma once
// JSON text onto a JsonTape, as RFC 8259 has it and nothing more: no
// comments, trailing commas, NaN or single quotes, strings of UTF-8 with
// every \uD800-\uDFFF escape paired. RapidJSON's iterative reader does the
// reading, so no nesting depth reaches the C stack. Library-internal.

#include <cstddef>
#include <cstdint>

#include "serial/JsonTape.h"

namespace olvane::detail {

struct JsonReadFault {
    std::size_t offset = 0;   // into the buffer, where the fault was found
    const char* reason = "";  // a few words, static text
};

// What the reader is told about the text.
struct JsonReadLimits {
    int maxDepth = 1000;  // containers nested deeper are refused
    // False when the caller has checked the whole buffer as UTF-8 already.
    bool checkUtf8 = true;
};

// Reads one JSON value of text, starting at offset start (white space first
// is skipped), onto tape, which is cleared first. buffer is a copy of the
// text's length bytes with zero bytes after them, which the reading writes:
// strings are decoded in place and the tape points at them. A zero byte
// inside the text ends the value there. True with end the offset just after
// the value; false with fault. May throw std::bad_alloc.
bool readJsonValue(const char* text, char* buffer, std::size_t length, std::size_t start,
                   const JsonReadLimits& limits, JsonTape& tape, std::size_t& end,
                   JsonReadFault& fault);

// The offset of the first byte from start on that is no JSON white space.
std::size_t skipJsonSpace(const char* buffer, std::size_t length, std::size_t start) noexcept;

}  // namespace olvane::detail
