// The TextError forms of fromText and fromBuffer: the reason and the place of
// a fault, and the same Value as the plain forms on every input.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/TestValues.h"
#include "testing/TextErrorCheck.h"

using namespace olvane;
using olvane::testing::identical;
using olvane::testing::printed;
using olvane::testing::testName;
using olvane::testing::TextFault;

namespace {

// The reason is json-c's.
const TextFault jsonFaults[] = {
    {"first byte", "x", 1, 1, "unexpected character"},
    {"bare word", "abc", 1, 1, "unexpected character"},
    {"empty text", "", 1, 1, "end of data"},
    {"white space only", "  \n  ", 2, 3, "end of data"},
    {"unterminated string across lines", "[\"ab\ncd", 2, 3, "end of data"},
    {"bad escape inside a string across lines", "[\"ab\ncd\\x\"]", 2, 4, "invalid string"},
    {"after a CRLF", "[1,\r\n2 3]", 2, 3, "separator"},
    {"CR alone is no line end", "[1,\r2 3]", 1, 7, "separator"},
    {"at the last byte", "[1,2}", 1, 5, "separator"},
    {"truncated", "{\"a\":[1,", 1, 9, "end of data"},
    {"truncated on a later line", "[1\n,2\n,", 3, 2, "end of data"},
    {"unquoted key", "{1:2}", 1, 2, "property name"},
    {"missing colon", "{\"a\" 1}", 1, 6, "separator ':'"},
    {"missing comma between members", "{\"a\":1 \"b\":2}", 1, 8, "separator ','"},
    {"missing value", "{\"a\":}", 1, 6, "unexpected character"},
    {"bad literal", "[tru]", 1, 5, "boolean expected"},
    {"bad null", "[nulx]", 1, 5, "null expected"},
    {"bad number", "[-]", 1, 3, "number expected"},
    {"bad unicode escape", "[\"a\\u12G4\"]", 1, 8, "invalid string"},
    {"open comment", "/* x", 1, 5, "end of data"},
    // json-c took the value before such a comment for the whole text.
    {"array ending in a line comment", "[1//", 1, 5, "unexpected end of data"},
    {"array ending in an open comment", "[1/*x", 1, 6, "unexpected end of data"},
    {"inner array closed, outer not", "[[1]//", 1, 7, "unexpected end of data"},
    {"object ending in a comment after null", "{\"a\":[null//", 1, 13, "unexpected end of data"},
    {"33 levels, one beyond json-c's limit", std::string(33, '['), 1, 33, "nesting too deep"},
    {"far beyond the limit", std::string(1000, '[') + std::string(1000, ']'), 1, 33, "too deep"},
};

class JsonFaultTest : public ::testing::TestWithParam<TextFault> {};

TEST_P(JsonFaultTest, TellsReasonAndPlaceThroughBothForms) {
    const TextFault& f = GetParam();
    for (bool buffer : {false, true}) {
        SCOPED_TRACE(buffer ? "fromBuffer" : "fromText");
        Value value = Value(7);
        TextError error;
        bool read = buffer ? value.fromBuffer(f.text.data(), int32_t(f.text.size()), Json, error)
                           : value.fromText(f.text, Json, error);
        EXPECT_FALSE(read);
        EXPECT_TRUE(value.isNull());
        EXPECT_EQ(error.line, f.line);
        EXPECT_EQ(error.column, f.column);
        EXPECT_NE(error.reason.find(f.reason), std::string::npos) << error.reason;
        EXPECT_LE(error.offset, f.text.size());
        EXPECT_EQ(error.message(),
                  std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + error.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Malformed, JsonFaultTest, ::testing::ValuesIn(jsonFaults),
                         [](const auto& test) { return testName(test.param.name); });

// Texts that read, however odd, return true and leave error untouched.
TEST(JsonTextError, ReadableTextsAreNoFault) {
    struct Case {
        std::string text;
        const char* expected;  // printed() of the Value
    } cases[] = {
        {"null", "null"},
        {"{}", "null"},
        {"[]", "null"},
        {"[1] x", "[1]"},  // text after the first value is not read
        {"[1]]", "[1]"},
        {"[\"\xff\xfe\"]", "[\"\xff\xfe\"]"},  // json-c does not check UTF-8
        {"[1,]", "[1]"},                       // nor trailing commas
        {"[1]//x", "[1]"},                     // a comment may end the text
        {std::string(32, '[') + std::string(32, ']'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool buffer : {false, true}) {
            Value value;
            TextError error;
            error.reason = "untouched";
            bool read = buffer
                            ? value.fromBuffer(c.text.data(), int32_t(c.text.size()), Json, error)
                            : value.fromText(c.text, Json, error);
            if (buffer && (c.text == "null" || c.text == "[1]//x")) {
                // json-c waits for more after a literal or a comment that ends the
                // counted bytes.
                EXPECT_FALSE(read);
                continue;
            }
            EXPECT_TRUE(read) << error.message();
            EXPECT_EQ(error.reason, "untouched");
            if (c.expected) {
                EXPECT_EQ(printed(value), c.expected);
            }
        }
    }
}

// A value that runs to the last counted byte is one json-c would continue:
// the plain form gives Null, so the TextError form tells the end of the data.
TEST(JsonTextError, CountedBytesEndingInsideAValue) {
    for (const char* text : {"123", "null", "true", "1.5", "-7"}) {
        SCOPED_TRACE(text);
        Value plain = Value(1), value = Value(1);
        plain.fromBuffer(text, int32_t(std::strlen(text)), Json);
        TextError error;
        EXPECT_FALSE(value.fromBuffer(text, int32_t(std::strlen(text)), Json, error));
        EXPECT_PRED2(identical, value, plain);
        EXPECT_EQ(error.line, 1u);
        EXPECT_EQ(error.column, std::strlen(text) + 1);
        EXPECT_EQ(error.reason, "unexpected end of data");
        // Up to a zero byte json-c sees the end.
        EXPECT_TRUE(value.fromBuffer(text, -1, Json, error)) << error.message();
    }
}

// A zero byte ends the text for fromText, so a fault there is placed at it.
TEST(JsonTextError, ZeroByteEndsTheText) {
    Value value;
    TextError error;
    EXPECT_FALSE(value.fromText(std::string("[1,\0 2]", 7), Json, error));
    EXPECT_EQ(error.offset, 3u);
    EXPECT_EQ(error.column, 4u);
    EXPECT_TRUE(value.fromText(std::string("[1]\0 x", 6), Json, error));
}

TEST(TextError, FaultsWithNoPlaceAreAtTheStart) {
    struct Case {
        const char* name;
        const char* data;
        int32_t length;
        SerialFormat format;
        const char* reason;
    } cases[] = {
        {"no format", "[1]", 3, SerialFormat(7), "no format selected"},
        {"negative format", "[1]", 3, SerialFormat(-1), "no format selected"},
        {"null pointer", nullptr, 3, Json, "null data pointer"},
        {"null pointer, length -1", nullptr, -1, Json, "null data pointer"},
        {"bad length", "[1]", -2, Json, "length below -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value value = Value("old");
        value.item(3) = Value(1);
        TextError error;
        EXPECT_FALSE(value.fromBuffer(c.data, c.length, c.format, error));
        EXPECT_TRUE(value.isNull());
        EXPECT_EQ(error.offset, 0u);
        EXPECT_EQ(error.line, 1u);
        EXPECT_EQ(error.column, 1u);
        EXPECT_EQ(error.reason, c.reason);
        EXPECT_EQ(error.message(), std::string("1:1: ") + c.reason);
    }
    Value value = Value(1);
    TextError error;
    EXPECT_FALSE(value.fromText("[1]", SerialFormat(2), error));
    EXPECT_TRUE(value.isNull());
    EXPECT_EQ(error.reason, "no format selected");
}

TEST(TextError, XmlThatDoesNotReadIsAFault) {
    for (std::string text : {"", "<a>", "not xml", "<a></b>"}) {
        SCOPED_TRACE(text);
        Value value = Value(1);
        TextError error;
        EXPECT_FALSE(value.fromText(text, Xml, error));
        EXPECT_TRUE(value.isNull());
        EXPECT_FALSE(error.reason.empty());
        EXPECT_GE(error.line, 1u);
        EXPECT_GE(error.column, 1u);
        EXPECT_FALSE(value.fromBuffer(text.data(), int32_t(text.size()), Xml, error));
    }
    Value value, plain;
    TextError error;
    EXPECT_TRUE(value.fromText("<a><b>1</b></a>", Xml, error));
    plain.fromText("<a><b>1</b></a>", Xml);
    EXPECT_PRED2(identical, value, plain) << printed(value);
}

}  // namespace

// Every file of the public JSON test suite and of the JSON fuzz corpora.
TEST(JsonTextError, FormsAgreeWithThePlainFormsOnEveryCorpusFile) {
    int files = 0;
    for (const char* folder : {OLVANE_JSON_SUITE_DIR, OLVANE_FUZZ_CORPUS_DIR "/json_parse",
                               OLVANE_FUZZ_CORPUS_DIR "/json_round_trip"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            const std::string bytes = content.str();
            std::string differs = olvane::testing::checkTextErrorForms(bytes.data(), bytes.size());
            EXPECT_EQ(differs, "") << entry.path().filename();
            ++files;
        }
    }
    EXPECT_GT(files, 300);
}
