// JSON integers at and beyond the int32 bounds: Integer within them, beyond
// them the double nearest the integer json-c holds (64 bits, signed up to
// INT64_MAX and unsigned above; json-c saturates what lies beyond 64 bits).

#include <Olvane.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::printed;

namespace {

struct IntegerCase {
    const char* text;
    Value expected;
};

const IntegerCase integers[] = {
    {"0", Value(0)},
    {"-0", Value(0)},
    {"2147483647", Value(INT32_MAX)},
    {"-2147483648", Value(INT32_MIN)},
    {"2147483648", Value(2147483648.0)},
    {"-2147483649", Value(-2147483649.0)},
    {"4294967296", Value(4294967296.0)},
    {"1703376000000", Value(1703376000000.0)},        // a millisecond timestamp
    {"9007199254740992", Value(9007199254740992.0)},  // 2^53, the last exact double
    {"9007199254740993", Value(9007199254740992.0)},  // nearest, ties to even
    {"9007199254740995", Value(9007199254740996.0)},
    {"-9007199254740993", Value(-9007199254740992.0)},
    {"9223372036854775807", Value(9223372036854775808.0)},    // INT64_MAX
    {"-9223372036854775808", Value(-9223372036854775808.0)},  // INT64_MIN
    {"9223372036854775808", Value(9223372036854775808.0)},    // json-c's unsigned range
    {"18446744073709551615", Value(18446744073709551616.0)},  // UINT64_MAX
    // Beyond 64 bits json-c saturates before the reader sees the number.
    {"18446744073709551616", Value(18446744073709551616.0)},
    {"99999999999999999999999", Value(18446744073709551616.0)},
    {"-9223372036854775809", Value(-9223372036854775808.0)},
    {"-99999999999999999999999", Value(-9223372036854775808.0)},
};

TEST(JsonIntegers, ReadAsIntegerWithinInt32AndAsTheNearestDoubleBeyond) {
    for (const IntegerCase& c : integers) {
        SCOPED_TRACE(c.text);
        // Bare, in an array, and as a member, through each reading form.
        const std::string texts[] = {c.text, std::string("[") + c.text + "]",
                                     std::string("{\"ts\": ") + c.text + "}"};
        for (const std::string& text : texts) {
            Value read[4];
            read[0].fromText(text, Json);
            read[1].fromBuffer(text.c_str(), -1, Json);
            TextError error;
            EXPECT_TRUE(read[2].fromText(text, Json, error)) << error.message();
            // Counted bytes ending in a number leave json-c waiting for more digits.
            std::string counted = text + "\n";
            read[3].fromBuffer(counted.data(), int32_t(counted.size()), Json);
            for (Value& value : read) {
                const Value& number = text[0] == '['   ? value.item(0)
                                      : text[0] == '{' ? value.member("ts")
                                                       : value;
                EXPECT_EQ(number, c.expected)
                    << text << " read as " << printed(value) << ", not " << printed(c.expected);
            }
        }
    }
}

// Writing is unchanged: a whole Number beyond int32 is written as a double,
// which reads back as the same Number.
TEST(JsonIntegers, BigNumbersRoundTrip) {
    for (double d : {2147483648.0, 1703376000000.0, 9007199254740992.0, -9223372036854775808.0,
                     18446744073709551616.0}) {
        SCOPED_TRACE(d);
        Value value;
        value.item(0) = Value(d);
        Value back;
        back.fromText(value.toText(Json), Json);
        EXPECT_EQ(back, value) << value.toText(Json) << " read as " << printed(back);
    }
}

}  // namespace
