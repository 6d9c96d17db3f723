// Numbers are read and written in the "C" conventions even when the host has
// set a locale with a decimal comma.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "testing/TestValues.h"

using namespace olvane;

namespace {

class GermanLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed on this machine "
                            "(generate it with: localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
        // Only a locale with a decimal comma makes these tests mean something.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

}  // namespace

TEST_F(GermanLocale, StringsReadWithADecimalPoint) {
    struct Case {
        const char* text;
        bool numeric;
        double value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5},      {" -0.25 ", true, -0.25},  {"2.5e1", true, 25.0},
        {".5", true, 0.5},       {"0x1F", true, 31.0},      {"1,5", false, 0.0},
        {"1.234,5", false, 0.0}, {"1e999", true, HUGE_VAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value v(c.text);
        EXPECT_EQ(v.isNumeric(), c.numeric);
        EXPECT_EQ(v.asNumber(-1.0), c.numeric ? c.value : -1.0);
    }
    EXPECT_EQ(Value("2.9").asInt(), 2);
    EXPECT_EQ(Value("1.5").asFloat(), 1.5f);
}

TEST_F(GermanLocale, NumbersWriteWithADecimalPoint) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1234567.125, "1234567.125"},  // no grouping either
        {1.0 / 3.0, "0.33333333333333"},
        {1e-5, "1e-05"},
        {1.5e20, "1.5e+20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Value(c.value).asString(), c.text);
    }
    EXPECT_EQ(Value(int32_t(-1234567)).asString(), "-1234567");
}

TEST_F(GermanLocale, JsonReadsAndWritesInCConventions) {
    Value read;
    read.fromText("{\"a\": 1.5, \"b\": [-0.25e1, 2, 0.125]}", Json);
    EXPECT_EQ(read, Value::object({{"a", 1.5}, {"b", Value::list({-2.5, 2, 0.125})}}));

    Value written = Value::list({0.5, 2.5, 1e300, -1.25e10});
    std::string text = written.toText(Json);
    // A decimal comma would split each number into two items.
    Value back;
    back.fromText(text, Json);
    EXPECT_EQ(back, written) << text;
    EXPECT_EQ(text.find("0,5"), std::string::npos) << text;
}
