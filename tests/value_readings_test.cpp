// Scalar readings of every kind: the results, the defaults, and that no
// reading changes the Value.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::identical;

namespace {

// Checks what the scalar readings of a Value return, with and without a default, and that taking
// them leaves the Value as it was. Most of the work is in one constant table: a row pairs a Value
// with the result expected from each reading, and two of the tests walk that table, one comparing
// results and the other comparing the Value before and after. Two smaller tests add what the table
// can't show well, namely false and negative defaults and exact rounding to float.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t int32Min = std::numeric_limits<int32_t>::min();

// Defaults handed to the forms that take one; none is a natural result.
constexpr bool defBool = true;
// No row reads as 99 by itself, so a 99 from asInt(def) can only be the default. The same holds
// for 9.5 and "dflt".
constexpr int32_t defInt = 99;
constexpr double defNumber = 9.5;
// Must stay above readings: both are set up at run time in the order they are defined, and the
// rows copy this string.
const std::string defText = "dflt";

// Rows fill this struct by position, so a field added or moved here means changing every row in
// the same way.
struct Reading {
    const char* what;
    Value value;
    // Only a Boolean has a flag to give. The integer 1 and the string "true" both read as false
    // and take the default.
    bool asBool, asBoolDef;  // asBoolDef: asBool(true)
    int32_t asInt, asIntDef;
    double asNumber, asNumberDef;
    float asFloat;
    // The low eight bits of asInt, signed here and unsigned in asByte: 300 is 0x12C, which leaves
    // 0x2C, or 44, and -1 gives -1 and 255.
    int8_t asChar;
    uint8_t asByte;
    std::string asString, asStringDef;
    // Also tells which rows use the numeric defaults: where it is true, asInt(def) and
    // asNumber(def) ignore the default, and where it is false they return it.
    bool isNumeric;
};

// The first item is 1 and the second "2", so a reading that looked inside the array would differ
// from the empty array's row.
Value arrayWithContent() {
    Value v = Value::list({1, "2"});
    v.member("m") = 3;
    return v;
}

// Rows worth tracing: 16777217 is 2^24 + 1, which a float can't hold, so asFloat gives 16777216.
// "-0x1" reads as 4294967295, so asInt saturates to the int32 maximum, whose low byte gives -1 and
// 255. The string with a zero byte after "12" reads as 12, yet asString keeps all four bytes,
// hence the explicit lengths. An empty string is still a string, so asString(def) returns it and
// not the default.
const Reading readings[] = {
    // what, value, asBool, asBool(def), asInt, asInt(def), asNumber, asNumber(def), asFloat,
    // asChar, asByte, asString, asString(def), isNumeric
    {"null", Value(), false, defBool, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "", defText, false},
    {"true", Value(true), true, true, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "true", "true", false},
    {"false", Value(false), false, false, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "false", "false",
     false},
    {"int 1", Value(int32_t(1)), false, defBool, 1, 1, 1.0, 1.0, 1.0f, 1, 1, "1", "1", true},
    {"int 300", Value(int32_t(300)), false, defBool, 300, 300, 300.0, 300.0, 300.0f, 44, 44, "300",
     "300", true},
    {"int -1", Value(int32_t(-1)), false, defBool, -1, -1, -1.0, -1.0, -1.0f, -1, 255, "-1", "-1",
     true},
    {"int min", Value(int32Min), false, defBool, int32Min, int32Min, -2147483648.0, -2147483648.0,
     -2147483648.0f, 0, 0, "-2147483648", "-2147483648", true},
    {"int 2^24+1", Value(int32_t(16777217)), false, defBool, 16777217, 16777217, 16777217.0,
     16777217.0, 16777216.0f, 1, 1, "16777217", "16777217", true},
    {"num 1.0", Value(1.0), false, defBool, 1, 1, 1.0, 1.0, 1.0f, 1, 1, "1", "1", true},
    {"num 3.99", Value(3.99), false, defBool, 3, 3, 3.99, 3.99, 3.99f, 3, 3, "3.99", "3.99", true},
    {"num -3.99", Value(-3.99), false, defBool, -3, -3, -3.99, -3.99, -3.99f, -3, 253, "-3.99",
     "-3.99", true},
    {"num 0.5", Value(0.5), false, defBool, 0, 0, 0.5, 0.5, 0.5f, 0, 0, "0.5", "0.5", true},
    {"num 300.7", Value(300.7), false, defBool, 300, 300, 300.7, 300.7, 300.7f, 44, 44, "300.7",
     "300.7", true},
    // Outside the int32 range the truncation saturates; NaN gives 0.
    {"num 1e10", Value(1e10), false, defBool, int32Max, int32Max, 1e10, 1e10, 1e10f, -1, 255,
     "10000000000", "10000000000", true},
    {"num -1e10", Value(-1e10), false, defBool, int32Min, int32Min, -1e10, -1e10, -1e10f, 0, 0,
     "-10000000000", "-10000000000", true},
    {"num 2^31", Value(2147483648.0), false, defBool, int32Max, int32Max, 2147483648.0,
     2147483648.0, 2147483648.0f, -1, 255, "2147483648", "2147483648", true},
    {"num inf", Value(kInf), false, defBool, int32Max, int32Max, kInf, kInf, float(kInf), -1, 255,
     "inf", "inf", true},
    {"num -inf", Value(-kInf), false, defBool, int32Min, int32Min, -kInf, -kInf, -float(kInf), 0, 0,
     "-inf", "-inf", true},
    {"num nan", Value(kNaN), false, defBool, 0, 0, kNaN, kNaN, float(kNaN), 0, 0, "nan", "nan",
     true},
    {"num -0", Value(-0.0), false, defBool, 0, 0, -0.0, -0.0, -0.0f, 0, 0, "-0", "-0", true},
    {"str true", Value("true"), false, defBool, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "true",
     "true", false},
    {"str ' 42 '", Value(" 42 "), false, defBool, 42, 42, 42.0, 42.0, 42.0f, 42, 42, " 42 ", " 42 ",
     true},
    {"str 2.5", Value("2.5"), false, defBool, 2, 2, 2.5, 2.5, 2.5f, 2, 2, "2.5", "2.5", true},
    {"str 300", Value("300"), false, defBool, 300, 300, 300.0, 300.0, 300.0f, 44, 44, "300", "300",
     true},
    {"str -1", Value("-1"), false, defBool, -1, -1, -1.0, -1.0, -1.0f, -1, 255, "-1", "-1", true},
    {"str 0x1A", Value("0x1A"), false, defBool, 26, 26, 26.0, 26.0, 26.0f, 26, 26, "0x1A", "0x1A",
     true},
    {"str -0x1", Value("-0x1"), false, defBool, int32Max, int32Max, 4294967295.0, 4294967295.0,
     4294967296.0f, -1, 255, "-0x1", "-0x1", true},
    {"str 1e999", Value("1e999"), false, defBool, int32Max, int32Max, kInf, kInf, float(kInf), -1,
     255, "1e999", "1e999", true},
    {"str -1e10", Value("-1e10"), false, defBool, int32Min, int32Min, -1e10, -1e10, -1e10f, 0, 0,
     "-1e10", "-1e10", true},
    {"str abc", Value("abc"), false, defBool, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "abc", "abc",
     false},
    {"str nan", Value("nan"), false, defBool, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "nan", "nan",
     false},
    {"str empty", Value(""), false, defBool, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "", "", false},
    {"str 12<0>x", Value(std::string("12\0x", 4)), false, defBool, 12, 12, 12.0, 12.0, 12.0f, 12,
     12, std::string("12\0x", 4), std::string("12\0x", 4), true},
    {"str a<0>b", Value(std::string("a\0b", 3)), false, defBool, 0, defInt, 0.0, defNumber, 0.0f, 0,
     0, std::string("a\0b", 3), std::string("a\0b", 3), false},
    {"empty array", Value::list({}), false, defBool, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "",
     defText, false},
    {"array", arrayWithContent(), false, defBool, 0, defInt, 0.0, defNumber, 0.0f, 0, 0, "",
     defText, false},
};

}  // namespace

TEST(ValueReadings, EveryReadingOfEveryKind) {
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.what);
        const Value& v = r.value;
        EXPECT_EQ(v.asBool(), r.asBool);
        EXPECT_EQ(v.asBool(defBool), r.asBoolDef);
        EXPECT_EQ(v.asInt(), r.asInt);
        EXPECT_EQ(v.asInt(defInt), r.asIntDef);
        // EXPECT_EQ would fail the NaN rows, since NaN is unequal to itself, and would take 0.0
        // for -0.0.
        EXPECT_PRED2(olvane::testing::sameNumber, v.asNumber(), r.asNumber);
        EXPECT_PRED2(olvane::testing::sameNumber, v.asNumber(defNumber), r.asNumberDef);
        EXPECT_PRED2(olvane::testing::sameNumber, v.asFloat(), r.asFloat);
        EXPECT_EQ(v.asChar(), r.asChar);
        EXPECT_EQ(v.asByte(), r.asByte);
        EXPECT_EQ(v.asString(), r.asString);
        EXPECT_EQ(v.asString(defText), r.asStringDef);
        EXPECT_EQ(v.isNumeric(), r.isNumeric);
    }
}

// The table passes only true as the Boolean default, so an asBool(def) that answered true for
// every other kind would get through it.
TEST(ValueReadings, FalseDefaultsComeBackToo) {
    // asBool(def) must return the default itself, not "not false".
    EXPECT_FALSE(Value().asBool(false));
    EXPECT_FALSE(Value(int32_t(1)).asBool(false));
    EXPECT_EQ(Value("x").asInt(-5), -5);
    EXPECT_EQ(Value(Value::list({})).asNumber(-0.25), -0.25);
    EXPECT_EQ(Value().asString(""), "");
}

TEST(ValueReadings, NoReadingChangesTheValue) {
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.what);
        // Reads a copy, so that the row stays as the reference to compare with.
        Value v(r.value);
        v.asBool();
        v.asBool(true);
        v.asInt();
        v.asInt(1);
        v.asNumber();
        v.asNumber(1.0);
        v.asFloat();
        v.asChar();
        v.asByte();
        v.asString();
        v.asString("d");
        v.isNumeric();
        v.isNumberOrString();
        v.typeName();
        // Compared once after the whole series: a failure names the row, not the reading that
        // caused it.
        EXPECT_PRED2(identical, v, r.value);
    }
}

TEST(ValueReadings, FloatIsTheNumberRoundedToSinglePrecision) {
    struct Case {
        Value value;
        float expected;
    };
    // Floats near 123456789 are 8 apart, so it rounds to 123456792. 1e-40 lies below the smallest
    // normal float and must come back as a subnormal, not as zero.
    const Case cases[] = {
        {Value(0.1), 0.1f},
        {Value("0.1"), 0.1f},
        {Value(1.0 / 3.0), 1.0f / 3.0f},
        {Value(1e-40), float(1e-40)},
        {Value("-2.5e-8"), -2.5e-8f},
        {Value(int32_t(123456789)), 123456792.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(olvane::testing::printed(c.value));
        // Exact equality is meant, as a result one float step away is wrong; no case here is NaN.
        EXPECT_EQ(c.value.asFloat(), c.expected);
    }
}
