// Reading a String's text as a number, the integer rule of XML leaf texts,
// writing a number as text, and the saturating truncation to int32.

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "value/NumberText.h"
#include "value/Value.h"

using namespace olvane;

namespace {

// Infinity is both an expected result, for decimals too large for a double, and an input. NaN
// serves only as an input, because an EXPECT_EQ against NaN can never hold.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row for parseNumber. Where read is false, value is a filler: the loops then check the
// returned bool alone and claim nothing about the output variable.
struct Parse {
    const char* text;
    bool read;
    double value;  // when read
};

}  // namespace

TEST(ParseNumber, DecimalForms) {
    // A decimal needs a digit on at least one side of the point, so "5." and ".5" read but "."
    // does not. Overflow and underflow still count as read, giving infinity and 0. Leading zeros
    // in an exponent carry no weight, so the long "1e0...01" is 10. A dangling exponent such as
    // "1e" refuses the whole text instead of reading the 1 before it.
    const Parse cases[] = {
        {"42", true, 42},
        {" 42 ", true, 42},
        {"\t\n\v\f\r 7 \r\n\t\v\f", true, 7},
        {"+5", true, 5},
        {"-5", true, -5},
        {"1.5", true, 1.5},
        {"5.", true, 5},
        {".5", true, 0.5},
        {"-.5", true, -0.5},
        {"007", true, 7},
        {"1e5", true, 1e5},
        {"1E-2", true, 0.01},
        {"2.5e+3", true, 2500},
        {"1e0000000000000000000001", true, 10},
        {"0.1", true, 0.1},  // rounded to the nearest double
        {"1.7976931348623157e308", true, DBL_MAX},
        {"1e999", true, kInf},
        {"-1e999", true, -kInf},
        {"1e-999", true, 0.0},
        {"", false, 0},
        {" ", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"42abc", false, 0},
        {"4 2", false, 0},
        {"- 5", false, 0},
        {"+-1", false, 0},
        {"--1", false, 0},
        {"1,5", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1e-", false, 0},
        {"e5", false, 0},
        {".e5", false, 0},
        {"1.2.3", false, 0},
        {"inf", false, 0},
        {"-inf", false, 0},
        {"infinity", false, 0},
        {"INF", false, 0},
        {"nan", false, 0},
        {"NaN", false, 0},
        {"kNaN(1)", false, 0},
        // Bytes from 128 up are never white space (0xA0 is a no-break space in Latin-1).
        {"\xa0"
         "7",
         false, 0},
        {"7\xa0", false, 0},
        {"7\x85", false, 0},
    };
    for (const Parse& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // No row expects this start value, so a parseNumber that returned true without storing a
        // number would fail the comparison below.
        double value = -12345.0;
        bool read = parseNumber(c.text, value);
        EXPECT_EQ(read, c.read);
        // Comparing only when both sides agree on success keeps a wrong return value from causing
        // a second, misleading failure.
        if (c.read && read) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Negative zero compares equal to 0, so a table row could not tell the sign; signbit can.
    // Starting from 1 shows that the zero was really written.
    double zero = 1;
    ASSERT_TRUE(parseNumber("-0", zero));
    EXPECT_TRUE(zero == 0 && std::signbit(zero));
}

TEST(ParseNumber, HexadecimalFormsFollowTheStrtoulRule) {
    // The magnitude is clamped to 4294967295 before the sign is applied, and only a magnitude in
    // range is negated modulo 2^32. So "-0x10" is 4294967296 - 16 = 4294967280 and "-0xFFFFFFFF"
    // is 1, while "-0x100000000" overflows and stays 4294967295. The prefix must follow the sign
    // directly, and hexadecimal fractions and binary exponents are refused.
    const Parse cases[] = {
        {"0x1A", true, 26},
        {"0XFF", true, 255},
        {"0xabcdef", true, 11259375},
        {"0X1a", true, 26},
        {" +0x10 ", true, 16},
        {"\t0x1F\n", true, 31},
        {"-0x10", true, 4294967280.0},  // negated modulo 2^32
        {"-0x1", true, 4294967295.0},
        {"-0x0", true, 0},
        {"0xFFFFFFFF", true, 4294967295.0},
        {"0x00000000000000001", true, 1},  // leading zeros are no overflow
        {"0x100000000", true, 4294967295.0},
        {"0x123456789abcdef0123", true, 4294967295.0},
        {"-0x100000000", true, 4294967295.0},  // clamped whatever the sign
        {"-0xFFFFFFFF", true, 1},
        {"0x", false, 0},
        {"0X", false, 0},
        {"+0x", false, 0},
        {"0x1.8", false, 0},
        {"0x1p4", false, 0},
        {"00x1F", false, 0},
        {"1x", false, 0},
        {"0x1g", false, 0},
        {"0xg", false, 0},
        {"0x 1", false, 0},
        {"0x-1", false, 0},
        {"x1", false, 0},
        {"1e5x", false, 0},
        {"1.5x", false, 0},
        {"0x1F x", false, 0},
        {"- 0x1", false, 0},
    };
    for (const Parse& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        double value = -12345.0;
        bool read = parseNumber(c.text, value);
        EXPECT_EQ(read, c.read);
        if (c.read && read) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ParseNumber, StringTextEndsAtItsFirstZeroByte) {
    // The explicit length keeps the zero byte and what follows inside the std::string. Without it
    // the constructor would stop at that byte, and the test would show nothing about Value.
    EXPECT_EQ(Value(std::string("12\0x", 4)).asNumber(), 12.0);
    EXPECT_TRUE(Value(std::string("0x1F\0garbage", 12)).isNumeric());
    EXPECT_EQ(Value(std::string("0x1F\0garbage", 12)).asInt(), 31);
    // A zero byte in front leaves an empty text, which is not numeric. The literal is in two
    // pieces because "\012" would be a single octal escape, not a zero byte and two digits.
    EXPECT_FALSE(Value(std::string("\0"
                                   "12",
                                   3))
                     .isNumeric());
    // The argument of asInt is what comes back when the text is no number.
    EXPECT_EQ(Value(std::string("\0"
                                "12",
                                3))
                  .asInt(-1),
              -1);
}

// The rule by which an XML leaf text is an Integer.
TEST(ParseInteger, DecimalAndHexadecimalWithinInt32) {
    struct Case {
        const char* text;
        bool accepted;
        int32_t value;
    };
    // Unlike parseNumber, this rule gives hexadecimal a true sign, so "-0x10" is -16, and it
    // refuses values out of range instead of clamping them. The range is symmetric: -2147483648 is
    // refused although an int32_t could hold it. White space, a sign or a bare "0x" without digits
    // counts as 0, but the empty text is refused.
    const Case cases[] = {
        {"42", true, 42},
        {" 42 ", true, 42},
        {"\t\n\v\f\r 5 \r\n", true, 5},
        {"+7", true, 7},
        {"007", true, 7},
        {"-0", true, 0},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"-0x10", true, -16},
        {"+0xff", true, 255},
        {"2147483647", true, INT32_MAX},
        {"-2147483647", true, -INT32_MAX},
        {"0x7FFFFFFF", true, INT32_MAX},
        {"   ", true, 0},
        {"+", true, 0},
        {"-", true, 0},
        {"0x", true, 0},
        {" -0x ", true, 0},
        {"-2147483648", false, 0},
        {"2147483648", false, 0},
        {"0x80000000", false, 0},
        {"99999999999999999999999", false, 0},
        {"0x100000000000000000001", false, 0},
        {"", false, 0},
        {"12abc", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"true", false, 0},
        {"- 5", false, 0},
        {"0xg", false, 0},
        {"0x 1", false, 0},
        {"00x1F", false, 0},
        {"--5", false, 0},
        {"+-5", false, 0},
        {"1 2", false, 0},
        {"\xc2\xa0"
         "1",
         false, 0},
    };
    for (const Case& c : cases) {
        // No accepted row expects 99, so a value that was never stored shows up.
        int32_t value = 99;
        EXPECT_EQ(parseInteger(c.text, value), c.accepted) << "'" << c.text << "'";
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
    int32_t value = 99;
    // A null text is refused like a malformed one, and the output is still set to 0 rather than
    // left at 99.
    EXPECT_FALSE(parseInteger(nullptr, value));
    EXPECT_EQ(value, 0);
}

TEST(FormatNumber, FourteenSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // Fourteen digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3. 99999999999999 has
    // exactly 14 digits and prints in full; 100000000000000 needs 15 and switches to an exponent.
    // 999999999999999 also has 15 digits and rounds up to 1e+15. At the small end, 0.0001 stays
    // plain and 0.00001 becomes 1e-05.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {3.0, "3"},
        {-7, "-7"},
        {0.5, "0.5"},
        {2.5, "2.5"},
        {-2147483648.0, "-2147483648"},
        {2147483647.0, "2147483647"},
        {1.0 / 3.0, "0.33333333333333"},
        {2.0 / 3.0, "0.66666666666667"},
        {0.1 + 0.2, "0.3"},
        {99999999999999.0, "99999999999999"},
        {100000000000000.0, "1e+14"},
        {999999999999999.0, "1e+15"},
        {123456789012345678.0, "1.2345678901235e+17"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-1.5e-300, "-1.5e-300"},
        {DBL_MAX, "1.7976931348623e+308"},
        {4.9406564584124654e-324, "4.9406564584125e-324"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNaN, "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatNumber(c.value), c.text);
    }
    // Through the Value readings, for both numeric kinds.
    EXPECT_EQ(Value(std::numeric_limits<int32_t>::min()).asString(), "-2147483648");
    EXPECT_EQ(Value(1e14).asString(), "1e+14");
}

TEST(FormatNumber, MatchesPrintfInTheCLocale) {
    // The standard conversion is the oracle; it runs in the "C" locale here.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // The fixed seed gives the same draws on each run, so a mismatch can be reproduced.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        double d;
        // Even rounds reinterpret 64 random bits, which reaches huge, tiny and infinite doubles.
        // Odd rounds divide an integer from -1000000000 to 1000000000 by one from 1 to 100000, for
        // numbers of everyday size that raw bits seldom give.
        if (i % 2 == 0) {
            uint64_t bits = random();
            std::memcpy(&d, &bits, sizeof d);
        } else {
            d = double(int64_t(random() % 2000000001) - 1000000000) / double(1 + random() % 100000);
        }
        if (std::isnan(d)) continue;  // printf may print a sign on NaN payloads
        // The longest finite text, such as -1.2345678901234e-308, takes 21 characters and the
        // terminator.
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.14g", d);
        ASSERT_EQ(formatNumber(d), expected) << "bits of " << expected;
    }
}

TEST(FormatNumber, TextReadsBackAsTheSameFourteenDigits) {
    const double values[] = {0.1, -3.25, 1e300, 6.02214076e23, 1.0 / 7.0, 123456.789};
    for (double d : values) {
        double back = 0;
        ASSERT_TRUE(parseNumber(formatNumber(d).c_str(), back));
        EXPECT_EQ(formatNumber(back), formatNumber(d));
        // Rounding to 14 significant digits moves a number by at most 5e-14 of its size, so 1e-13
        // leaves room for the rounding of the conversions. Exact equality would fail for 1.0 /
        // 7.0, which needs more digits.
        EXPECT_NEAR(back, d, std::fabs(d) * 1e-13);
    }
}

TEST(TruncateToInt, TowardZeroSaturatedNanIsZero) {
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    struct Case {
        double value;
        int32_t expected;
    };
    // The fraction is dropped before the limits matter: 2147483647.9 and -2147483648.9 land
    // exactly on max and min, and anything further out saturates there.
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.5, 0},
        {-0.5, 0},
        {-0.0, 0},
        {2147483646.9, 2147483646},
        {2147483647.0, max},
        {2147483647.9, max},
        {2147483648.0, max},
        {1e10, max},
        {DBL_MAX, max},
        {kInf, max},
        {-2147483647.9, -2147483647},
        {-2147483648.0, min},
        {-2147483648.9, min},
        {-2147483649.0, min},
        {-1e10, min},
        {-kInf, min},
        {kNaN, 0},
        {-kNaN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(truncateToInt(c.value), c.expected);
        EXPECT_EQ(Value(c.value).asInt(), c.expected);
        // The narrow readings take the low eight bits of the saturated int, not of the double.
        // 1e10 becomes 2147483647, or 0x7FFFFFFF, whose low byte 0xFF is -1 as a char and 255 as a
        // byte; -2.9 becomes -2, which is 254 as a byte.
        EXPECT_EQ(Value(c.value).asChar(), int8_t(uint8_t(uint32_t(c.expected))));
        EXPECT_EQ(Value(c.value).asByte(), uint8_t(uint32_t(c.expected)));
    }
}
