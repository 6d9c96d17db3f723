// Format selection: the codes that name no format, and the Value entry points.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "serial/JsonSerializer.h"
#include "serial/ValueSerializer.h"
#include "testing/TestValues.h"
#include "value/ValueAccess.h"

using namespace olvane;

namespace {

// The codes next to the valid 0 and 1 on either side, one further off, and both ends of the
// int32_t range, where a lookup by index would go wrong.
const SerialFormat noFormats[] = {SerialFormat(2), SerialFormat(-1), SerialFormat(7),
                                  SerialFormat(std::numeric_limits<int32_t>::max()),
                                  SerialFormat(std::numeric_limits<int32_t>::min())};

// Holds both indexed items and a named member, so a read that should give Null must clear both
// kinds of content.
Value arrayWithContent() {
    Value v = Value::list({1, "x"});
    v.member("m") = Value::list({2});
    return v;
}

}  // namespace

TEST(SerialFormat, CodesWithoutAFormatWriteEmptyAndReadNull) {
    for (SerialFormat format : noFormats) {
        SCOPED_TRACE(int32_t(format));
        EXPECT_EQ(arrayWithContent().toText(format), "");
        EXPECT_EQ(Value("text").toText(format), "");
        EXPECT_EQ(ValueSerializer::instance().serialize(Value(int32_t(1)), format), "");

        Value v = arrayWithContent();
        // The text is valid JSON, so the Null comes from the code alone.
        v.fromText("[1, 2]", format);
        EXPECT_TRUE(v.isNull());
        // The read before left v Null; without new content this check would pass even if
        // fromBuffer did nothing.
        v = arrayWithContent();
        v.fromBuffer("[1, 2]", 6, format);
        EXPECT_TRUE(v.isNull());
        EXPECT_TRUE(ValueSerializer::instance().parse(std::string("[1]"), format).isNull());
    }
}

TEST(SerialFormat, JsonCodeReachesTheJsonMapping) {
    const std::string text = "{\"b\": [1, 2.5], \"a\": \"s\"}";
    Value expected = Value::object({{"a", "s"}, {"b", Value::list({1, 2.5})}});
    EXPECT_EQ(ValueSerializer::instance().parse(text, Json), expected);
    EXPECT_EQ(ValueSerializer::instance().parse(text.data(), int32_t(text.size()), Json), expected);
    // Comparing with the JSON serializer's own output ties the selection to that mapping without
    // fixing its layout here.
    EXPECT_EQ(ValueSerializer::instance().serialize(expected, Json),
              JsonSerializer::instance().serialize(expected));
    // Pins the numeric codes, on which the casts in noFormats depend.
    EXPECT_EQ(SerialFormat(1), Json);
    EXPECT_EQ(SerialFormat(0), Xml);
}

// A hundred characters exceed the inline buffer of common std::string implementations, so the
// bytes lie on the heap and are freed with the old value. Parsing must be done with them before
// the replacement.
TEST(SerialFormat, ReadingItsOwnBytesReplacesTheValueSafely) {
    // The text and the bytes belong to the Value that is being replaced.
    Value v(std::string("[1, {\"k\": \"") + std::string(100, 'v') + "\"}]");
    v.fromText(v.asString(), Json);
    EXPECT_EQ(v, Value::list({1, Value::object({{"k", std::string(100, 'v')}})}));

    Value w(std::string("{\"long\": \"") + std::string(100, 'w') + "\"}");
    // own refers to the string inside w, so it must not be used after fromBuffer; the expected
    // value is built afresh.
    const std::string& own = detail::ValueAccess::string(w);
    w.fromBuffer(own.data(), int32_t(own.size()), Json);
    EXPECT_EQ(w, Value::object({{"long", std::string(100, 'w')}}));
}

TEST(SerialFormat, UnreadableTextReplacesTheValueWithNull) {
    Value v = arrayWithContent();
    v.fromText("not json", Json);
    EXPECT_TRUE(v.isNull());
}
