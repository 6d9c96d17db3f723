// The serializer objects come into being on first use, and only the ones a
// request needs. This needs a fresh process, so it is a program of its own
// with one test.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "serial/JsonSerializer.h"
#include "serial/ValueSerializer.h"
#include "serial/XmlSerializer.h"

using namespace olvane;

TEST(SerializerCreation, EachSerializerIsCreatedOnItsFirstUse) {
    ASSERT_FALSE(ValueSerializer::isCreated());
    ASSERT_FALSE(JsonSerializer::isCreated());
    ASSERT_FALSE(XmlSerializer::isCreated());

    Value v;
    v.member("a") = 1;
    EXPECT_EQ(v.toText(SerialFormat(2)), "");
    EXPECT_EQ(v.toText(SerialFormat(-1)), "");
    EXPECT_EQ(v.toText(SerialFormat(std::numeric_limits<int32_t>::min())), "");
    v.fromText("{\"a\": 1}", SerialFormat(7));
    EXPECT_TRUE(v.isNull());
    v.fromBuffer("[1]", 3, SerialFormat(-1));
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(ValueSerializer::isCreated());
    EXPECT_FALSE(JsonSerializer::isCreated());
    EXPECT_FALSE(XmlSerializer::isCreated());

    v.member("a") = 1;
    EXPECT_FALSE(v.toText(Json).empty());
    EXPECT_TRUE(JsonSerializer::isCreated());
    EXPECT_FALSE(XmlSerializer::isCreated());
    v.fromText(v.toText(Json), Json);
    v.fromBuffer("[1]", 3, Json);
    EXPECT_FALSE(XmlSerializer::isCreated());

    v.toText(Xml);
    EXPECT_TRUE(XmlSerializer::isCreated());
    EXPECT_EQ(&ValueSerializer::instance(), &ValueSerializer::instance());
    EXPECT_EQ(&JsonSerializer::instance(), &JsonSerializer::instance());
}
