#pragma once
// What went wrong when a text could not be read, and where.
//
// Filled by the TextError forms of Value::fromText and Value::fromBuffer when
// they return false, and left untouched when they return true. The place
// counts the bytes the caller gave: offset is the number of bytes read before
// the fault, line and column are 1-based, lines end at LF (a CR is one more
// byte of its line), and columns count bytes, not characters. A fault that
// has no single place (a document nested too deeply) is placed where the
// reader noticed it; one with no place at all (no format selected, a null
// pointer) at 1:1 with offset 0.

#include <cstdint>
#include <string>

namespace olvane {

struct TextError {
    uint64_t offset = 0;  // bytes read before the fault
    uint32_t line = 0;    // 1-based, lines end at LF
    uint32_t column = 0;  // 1-based, in bytes
    std::string reason;   // a few words: what is wrong; never empty for a fault

    // "LINE:COLUMN: REASON", the form messages use.
    std::string message() const {
        return std::to_string(line) + ':' + std::to_string(column) + ": " + reason;
    }
};

}  // namespace olvane
