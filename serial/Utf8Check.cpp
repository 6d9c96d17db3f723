/*
 * Validates UTF-8 through simdjson, keeping its header out of Utf8Check.h.
 */
#include "serial/Utf8Check.h"

#include <simdjson.h>

namespace olvane::detail {

bool isUtf8(const char* text, std::size_t length) noexcept {
    // Zero bytes pass; only length ends the text.
    return simdjson::validate_utf8(text, length);
}

}  // namespace olvane::detail
