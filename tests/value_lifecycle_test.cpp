#include <Olvane.h>
#include <gtest/gtest.h>

using namespace olvane;

TEST(ValueLifecycle, DefaultIsNull) {
    Value v;
    EXPECT_EQ(v.type(), Null);
    EXPECT_TRUE(v.isNull());
    EXPECT_STREQ(v.typeName(), "null");
}
