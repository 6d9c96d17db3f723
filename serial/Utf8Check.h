#pragma once
// The one UTF-8 check of the JSON text layer, simdjson's: overlong forms,
// surrogates and code points past U+10FFFF are refused. Library-internal.

#include <cstddef>

namespace olvane::detail {

// True when every byte of text[0, length) belongs to well-formed UTF-8.
bool isUtf8(const char* text, std::size_t length) noexcept;

}  // namespace olvane::detail
