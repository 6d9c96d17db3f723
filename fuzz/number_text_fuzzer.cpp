// The numeric readings of a String on any bytes, checked against a decision
// of our own of whether the text is a number. The rule, over the bytes before
// the first zero byte, with white space being space and \t \n \v \f \r only:
//
//     ws* [+-]? ( 0[xX] hex+  |  decimal )  ws*
//     decimal:  ( digit+ ( '.' digit* )?  |  '.' digit+ )  ( [eE] [+-]? digit+ )?
//
// A decimal is valued as strtod reads it in the "C" locale (out of range
// gives an infinity); the hex digits as an unsigned 32-bit number, saturated
// at 4294967295 whatever the sign, a minus sign negating it modulo 2^32.
// The readings are checked in the C locale and again under a comma-decimal
// locale, as is the "%.14g" text of the number read.

#include <Olvane.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/CommaLocale.h"
#include "fuzz/FuzzCheck.h"
#include "testing/JsonRoundTrip.h"
#include "testing/TestValues.h"

namespace {

struct Decision {
    bool number = false;
    double value = 0;
};

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDecimal(char c) {
    return c >= '0' && c <= '9';
}
int hexValue(char c) {
    static const std::string digits = "0123456789abcdef";
    char lower = (c >= 'A' && c <= 'F') ? char(c - 'A' + 'a') : c;
    std::size_t at = digits.find(lower);
    return (lower == '\0' || at == std::string::npos) ? -1 : int(at);
}

Decision decide(const std::string& text) {
    Decision d;
    std::size_t first = 0, last = text.size();
    while (first < last && isWhite(text[first])) ++first;
    while (last > first && isWhite(text[last - 1])) --last;
    std::string core = text.substr(first, last - first);  // no white space at either end

    std::size_t i = 0;
    bool negative = false;
    if (i < core.size() && (core[i] == '+' || core[i] == '-')) negative = core[i++] == '-';

    if (core.compare(i, 2, "0x") == 0 || core.compare(i, 2, "0X") == 0) {
        std::size_t start = i + 2;
        if (start == core.size()) return d;
        uint64_t magnitude = 0;
        for (std::size_t k = start; k < core.size(); ++k) {
            int h = hexValue(core[k]);
            if (h < 0) return d;
            magnitude = magnitude > 0xFFFFFFFFu ? magnitude : magnitude * 16 + uint64_t(h);
        }
        uint32_t u = magnitude > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(magnitude);
        if (negative && magnitude <= 0xFFFFFFFFu) u = uint32_t(0x100000000ull - u);
        d.number = true;
        d.value = double(u);
        return d;
    }

    std::size_t intDigits = 0, fracDigits = 0;
    while (i < core.size() && isDecimal(core[i])) ++i, ++intDigits;
    if (i < core.size() && core[i] == '.') {
        ++i;
        while (i < core.size() && isDecimal(core[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return d;
    if (i < core.size() && (core[i] == 'e' || core[i] == 'E')) {
        ++i;
        if (i < core.size() && (core[i] == '+' || core[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < core.size() && isDecimal(core[i])) ++i, ++expDigits;
        if (expDigits == 0) return d;
    }
    if (i != core.size()) return d;
    d.number = true;
    d.value = std::strtod(core.c_str(), nullptr);  // the C locale: nothing here sets another
    return d;
}

using olvane::Value;
using olvane::testing::sameNumber;

// The readings of v, whose bytes are given, against the decision.
void checkReadings(const Value& v, const std::string& bytes, const Decision& expected,
                   const std::string& formatted) {
    const char* shown = bytes.c_str();
    FUZZ_CHECK(v.isNumeric() == expected.number, "\"%s\": expected %d", shown, expected.number);
    FUZZ_CHECK(v.asString() == bytes, "\"%s\": asString changed the bytes", shown);
    if (expected.number) {
        int32_t t = olvane::testing::truncated(expected.value);
        FUZZ_CHECK(sameNumber(v.asNumber(), expected.value), "\"%s\": %.17g, expected %.17g", shown,
                   v.asNumber(), expected.value);
        FUZZ_CHECK(sameNumber(v.asNumber(-1.5), expected.value), "\"%s\"", shown);
        FUZZ_CHECK(v.asFloat() == float(expected.value), "\"%s\"", shown);
        FUZZ_CHECK(v.asInt() == t, "\"%s\": %d, expected %d", shown, v.asInt(), t);
        FUZZ_CHECK(v.asInt(-99) == t, "\"%s\"", shown);
        FUZZ_CHECK(v.asByte() == uint8_t(t) && v.asChar() == int8_t(uint8_t(t)), "\"%s\"", shown);
        // The number written back as text is "%.14g" in the C locale.
        std::string written = Value(expected.value).asString();
        FUZZ_CHECK(written == formatted, "\"%s\": wrote %s, expected %s", shown, written.c_str(),
                   formatted.c_str());
    } else {
        FUZZ_CHECK(v.asNumber() == 0.0 && v.asNumber(-1.5) == -1.5, "\"%s\": read %.17g", shown,
                   v.asNumber());
        FUZZ_CHECK(v.asInt() == 0 && v.asInt(-99) == -99, "\"%s\": read %d", shown, v.asInt());
        FUZZ_CHECK(v.asFloat() == 0.0f && v.asByte() == 0 && v.asChar() == 0, "\"%s\"", shown);
    }
    FUZZ_CHECK(v.type() == olvane::String, "a reading changed the kind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes =
        size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    const Value v(bytes);
    // Worked out in the C locale, the process's own.
    Decision expected = decide(bytes.substr(0, bytes.find('\0')));
    char formatted[64] = "";
    if (expected.number) std::snprintf(formatted, sizeof formatted, "%.14g", expected.value);

    checkReadings(v, bytes, expected, formatted);
    olvane::testing::underCommaLocale([&] { checkReadings(v, bytes, expected, formatted); });
    return 0;
}
