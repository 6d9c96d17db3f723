#include "value/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "value/TextRules.h"

namespace olvane {
namespace {

using text::hexDigit;
using text::isDigit;
using text::isSpace;

// strtod follows the process locale; the readings must not.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Length of the decimal number at p (digits with an optional point, then an
// optional complete exponent), or 0 when there is none.
std::size_t decimalLength(const char* p) {
    const char* q = p;
    bool digits = false;
    while (isDigit(*q)) ++q, digits = true;
    if (*q == '.') {
        ++q;
        while (isDigit(*q)) ++q, digits = true;
    }
    if (!digits) return 0;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (isDigit(*e)) {
            while (isDigit(*e)) ++e;
            q = e;
        }
    }
    return std::size_t(q - p);
}

// strtoul's base-16 reading, clamped to 32 bits. p is just past the sign.
const char* readHex(const char* p, bool negative, double& result) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) p += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (int d; (d = hexDigit(*p)) >= 0; ++p) {
        if (!overflow) {
            value = value * 16 + uint64_t(d);
            overflow = value > 0xFFFFFFFFu;
        }
    }
    uint32_t u = overflow ? 0xFFFFFFFFu : uint32_t(value);
    if (negative && !overflow) u = 0u - u;
    result = double(u);
    return p;
}

}  // namespace

bool parseNumber(const char* text, double& result) noexcept {
    const char* p = text;
    while (isSpace(*p)) ++p;
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::size_t length = decimalLength(p);
    if (length == 0) return false;
    double value;
    if (p[length] == 'x' || p[length] == 'X') {
        p = readHex(p, negative, value);
    } else {
        // The span is validated, so strtod_l reads exactly it.
        value = strtod_l(start, nullptr, cLocale());
        p += length;
    }
    while (isSpace(*p)) ++p;
    if (*p != '\0') return false;
    result = value;
    return true;
}

bool parseInteger(const char* text, int32_t& result) noexcept {
    result = 0;
    if (text == nullptr || *text == '\0') return false;
    // Most texts decide at once: plain decimals of up to ten digits (no
    // overflow in 64 bits), and texts that no accepted form starts like.
    {
        const char* s = text + (*text == '-');
        if (*s >= '1' && *s <= '9') {
            uint64_t value = 0;
            const char* end = s + 10;
            for (; s != end && isDigit(*s); ++s) value = value * 10 + uint64_t(*s - '0');
            if (*s == '\0') {
                if (value > uint64_t(INT32_MAX)) return false;
                result = int32_t(*text == '-' ? -int64_t(value) : int64_t(value));
                return true;
            }
            if (!isSpace(*s) && !isDigit(*s)) return false;
        } else if (s == text && *s != '+' && *s != '0' && !isSpace(*s)) {
            return false;
        }
    }
    const char* s = text;
    while (isSpace(*s)) ++s;
    bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    int64_t value = 0;
    bool overflow = false;
    auto take = [&](int base, int digit) {
        if (!overflow) {
            value = value * base + digit;
            overflow = value > INT32_MAX;
        }
    };
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        for (s += 2; hexDigit(*s) >= 0; ++s) take(16, hexDigit(*s));
    } else {
        for (; isDigit(*s); ++s) take(10, *s - '0');
    }
    while (isSpace(*s)) ++s;
    if (overflow || *s != '\0') return false;
    result = int32_t(negative ? -value : value);
    return true;
}

std::string formatNumber(double value) {
    // to_chars with a precision is "%.14g" in the "C" locale.
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 14);
    return std::string(buffer, end.ptr);
}

int32_t truncateToInt(double value) noexcept {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

}  // namespace olvane
