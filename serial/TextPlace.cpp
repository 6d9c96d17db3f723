#include "serial/TextPlace.h"

#include <cstring>
#include <utility>

namespace olvane::detail {

void placeFault(TextError& error, const char* data, uint64_t offset, std::string reason) {
    uint64_t line = 1;
    uint64_t lineStart = 0;
    // memchr keeps this fast on a fault deep in a large document.
    for (const char* p = data; offset > 0;) {
        const char* end = data + offset;
        const void* lf = std::memchr(p, '\n', std::size_t(end - p));
        if (lf == nullptr) break;
        p = static_cast<const char*>(lf) + 1;
        ++line;
        lineStart = uint64_t(p - data);
    }
    auto clamp = [](uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : uint32_t(n); };
    error.offset = offset;
    error.line = clamp(line);
    error.column = clamp(offset - lineStart + 1);
    error.reason = std::move(reason);
}

}  // namespace olvane::detail
