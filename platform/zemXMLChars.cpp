// The Name production and the Char range of XML 1.0, over UTF-8.
#include "zemXMLChars.h"

#include <cstdint>
#include <cstring>

#include "zemXML.h"

namespace zemxml {
namespace {

// Decodes one UTF-8 character at s, advancing s; 0 for a malformed sequence.
uint32_t nextChar(const unsigned char*& s) {
    uint32_t c = *s++;
    if (c < 0x80) return c;
    int extra;
    uint32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1, min = 0x80, c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2, min = 0x800, c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3, min = 0x10000, c &= 0x07;
    } else {
        return 0;
    }
    for (int i = 0; i < extra; ++i, ++s) {
        if ((*s & 0xC0) != 0x80) return 0;
        c = (c << 6) | (*s & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return c;
}

constexpr bool isNameStart(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool isNameChar(uint32_t c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// For ASCII: 1 may start a name, 2 may follow in one; 0 for the other bytes.
struct AsciiNames {
    unsigned char kind[256] = {};
    constexpr AsciiNames() {
        for (int c = 0; c < 128; ++c) {
            if (isNameStart(uint32_t(c)))
                kind[c] = 3;
            else if (isNameChar(uint32_t(c)))
                kind[c] = 2;
        }
    }
};
constexpr AsciiNames ascii;

}  // namespace

std::size_t nameLength(const char* name) {
    auto s = reinterpret_cast<const unsigned char*>(name);
    if (*s < 0x80) {
        if ((ascii.kind[*s++] & 1) == 0) return 0;  // the empty name included
    } else {
        const unsigned char* at = s;
        if (uint32_t c = nextChar(at); c == 0 || !isNameStart(c)) return 0;
        s = at;
    }
    // The rest, most often a run of ASCII name characters: a load and a test
    // each, with the position in a register (nextChar moves a copy of it).
    for (;;) {
        while (ascii.kind[*s] & 2) ++s;
        if (*s == 0) break;
        if (*s < 0x80) return 0;
        const unsigned char* at = s;
        if (uint32_t c = nextChar(at); c == 0 || !isNameChar(c)) return 0;
        s = at;
    }
    return std::size_t(s - reinterpret_cast<const unsigned char*>(name));
}

namespace {

// What each byte asks of a text scan: nothing for most, so that the scan of
// a plain run costs a load and a test per byte.
enum : unsigned char {
    kMarkup = 1,      // escaped in texts and attributes: & < > and carriage return
    kAttrMarkup = 2,  // escaped in attributes only: quotes, tab, line ends
    kCheck = 4,       // may start a forbidden sequence: 0xED, 0xEF
    kEnd = 8,
    kForbidden = 16,  // control characters
};

struct TextBytes {
    unsigned char kind[256] = {};
    constexpr TextBytes() {
        for (int c = 1; c < 0x20; ++c) kind[c] = kForbidden;
        kind[0] = kEnd;
        // A reader turns these into a line feed or a space unless escaped.
        kind[int('\t')] = kind[int('\n')] = kAttrMarkup;
        kind[int('\r')] = kMarkup | kAttrMarkup;
        kind[int('"')] = kind[int('\'')] = kAttrMarkup;
        kind[int('&')] = kind[int('<')] = kind[int('>')] = kMarkup | kAttrMarkup;
        kind[0xED] = kind[0xEF] = kCheck;
    }
};
constexpr TextBytes textBytes;

}  // namespace

TextKind scanText(const char* text, bool attribute, std::size_t& length) {
    TextKind kind = TextKind::Plain;
    const unsigned char mask = kMarkup | kCheck | kEnd | kForbidden | (attribute ? kAttrMarkup : 0);
    auto s = reinterpret_cast<const unsigned char*>(text);
    for (;; ++s) {
        unsigned char k = textBytes.kind[*s] & mask;
        if (k == 0) continue;
        if (k & kEnd) break;
        if (k & kForbidden) return TextKind::Forbidden;
        if (k & (kMarkup | kAttrMarkup)) {
            kind = TextKind::Markup;
        } else if (s[0] == 0xED) {
            if (s[1] >= 0xA0 && s[1] <= 0xBF) return TextKind::Forbidden;  // a surrogate
        } else if (s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) {
            return TextKind::Forbidden;  // U+FFFE, U+FFFF
        }
    }
    length = std::size_t(s - reinterpret_cast<const unsigned char*>(text));
    return kind;
}

TextKind scanElementText(const char* text, std::size_t size) {
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    // Whether a byte of x is zero, below 0x20, or 0x80 and above: for
    // bytes below 0x80 the subtraction borrows from none but a byte below.
    auto anyBelow = [](uint64_t x, uint64_t n) { return (x - n * ones) & ~x & highs; };
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t x;
        std::memcpy(&x, text + i, 8);
        uint64_t flagged = (x & highs) | anyBelow(x, 0x20) | anyBelow(x ^ ('&' * ones), 1) |
                           anyBelow(x ^ ('<' * ones), 1) | anyBelow(x ^ ('>' * ones), 1);
        if (flagged != 0) break;
    }
    std::size_t rest;
    return scanText(text + i, false, rest);
}

uint32_t forbiddenChar(const char* text) {
    std::size_t length;
    if (scanText(text, false, length) != TextKind::Forbidden) return 0;
    for (auto s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
        if (*s < 0x20 && *s != '\t' && *s != '\n' && *s != '\r') return *s;
        if (*s == 0xED && s[1] >= 0xA0 && s[1] <= 0xBF)
            return 0xD000u | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3Fu);
        if (*s == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF))
            return s[2] == 0xBE ? 0xFFFEu : 0xFFFFu;
    }
    return 0;
}

}  // namespace zemxml

extern "C" {

int32_t zemIsXMLName(const char* name) {
    return name != nullptr && zemxml::nameLength(name) != 0;
}

uint32_t zemXMLForbiddenChar(const char* text) {
    return text != nullptr ? zemxml::forbiddenChar(text) : 0;
}

}  // extern "C"
