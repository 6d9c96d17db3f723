#pragma once
// The rules for text that several parts of the library share, each written
// once: which bytes are white space, digits and hex digits, which names stand
// without quotes, how a name is quoted in a message, and how a long place is
// shortened. Library-internal.

#include <cstddef>
#include <string>
#include <string_view>

namespace olvane::text {

// The "C" locale's white space: space, \t \n \v \f \r. Bytes from 128 up
// never count, whatever the process locale.
constexpr bool isSpace(unsigned char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isDigit(unsigned char c) noexcept {
    return c >= '0' && c <= '9';
}

// The value of a hex digit, or -1 for any other byte.
constexpr int hexDigit(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCII letters, digits and _, not starting with a digit: a name that a
// message or the Value notation writes without quotes.
bool isIdentifier(std::string_view name) noexcept;

// Appends bytes in double quotes, escaped as the Value notation writes them:
// \" \\ \n \t, \0 for a zero byte, \xHH for the other bytes below 0x20 and
// 0x7F; every other byte as it is.
void appendQuoted(std::string& out, std::string_view bytes);

// A name in a message: quoted as above, but only its first quotedNameBytes
// bytes, then "..." before the closing quote, so that a message stays a line.
constexpr std::size_t quotedNameBytes = 40;
void appendQuotedName(std::string& out, std::string_view name);
std::string quotedName(std::string_view name);

// A place (the keys or indices from the root to a part) of more than twice
// placeEndsShown steps is shown by its first and last placeEndsShown steps
// with "..." between.
constexpr std::size_t placeEndsShown = 10;

// The place of `steps` steps, step i written by appendStep(out, i, first);
// first is true where nothing stands before the step (at the start and just
// after "..."), so that the step leaves out its separator.
template <typename AppendStep>
std::string place(std::size_t steps, AppendStep appendStep) {
    std::string out;
    for (std::size_t i = 0; i < steps; ++i) {
        bool first = i == 0;
        if (steps > 2 * placeEndsShown && i == placeEndsShown) {
            out += "...";
            i = steps - placeEndsShown;
            first = true;
        }
        appendStep(out, i, first);
    }
    return out;
}

}  // namespace olvane::text
