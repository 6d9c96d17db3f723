/*
 * Turns byte offsets into lines and columns by counting LF bytes; a LineCounter resumes where its
 * last fault left off, so successive faults share one scan.
 */
#include "serial/TextPlace.h"

#include <cstring>
#include <utility>

namespace olvane::detail {

void placeFault(TextError& error, const char* data, uint64_t offset, std::string reason) {
    LineCounter(data).place(error, offset, std::move(reason));
}

void LineCounter::place(TextError& error, uint64_t offset, std::string reason) {
    // memchr keeps this fast on a fault deep in a large document.
    for (const char* p = data_ + counted_; counted_ < offset;) {
        const char* end = data_ + offset;
        const void* lf = std::memchr(p, '\n', std::size_t(end - p));
        if (lf == nullptr) break;
        p = static_cast<const char*>(lf) + 1;
        ++line_;
        lineStart_ = uint64_t(p - data_);
        counted_ = lineStart_;
    }
    // No LF remains before offset, so the next call can start from there.
    if (offset > counted_) counted_ = offset;
    auto clamp = [](uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : uint32_t(n); };
    error.offset = offset;
    error.line = clamp(line_);
    error.column = clamp(offset - lineStart_ + 1);
    error.reason = std::move(reason);
}

}  // namespace olvane::detail
