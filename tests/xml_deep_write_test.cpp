// XML writing needs no C stack per level: a tree a million levels deep, and
// one wide at every level, written on a 1 MiB thread and on the main thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ThreadStack.h"
#include "testing/TestValues.h"
#include "value/Value.h"

namespace olvane {
namespace {

using testing::repeat;

constexpr uint32_t kDeep = 1000000;

// r = {a = {a = ... {a = 7}}}, depth levels of a.
void writesChain(uint32_t depth) {
    Value doc;
    Value* at = &doc.member("r");
    for (uint32_t i = 0; i < depth; ++i) at = &at->member("a");
    *at = int32_t(7);
    std::string text = doc.toText(Xml);
    std::string expected = "<r>" + repeat("<a>", depth) + "7" + repeat("</a>", depth) + "</r>";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
    testing::takeApart(doc);  // only the writer is on trial
}

// Every level: b = [1, next level], c = "x"; the last level is 9. Lists,
// members and scalars at each level, in name order.
void writesWideChain(uint32_t depth) {
    Value doc;
    Value* at = &doc.member("r");
    for (uint32_t i = 0; i < depth; ++i) {
        at->member("c") = "x";
        Value& list = at->member("b");
        list.item(0) = int32_t(1);
        at = &list.item(1);
    }
    *at = int32_t(9);
    std::string text = doc.toText(Xml);
    std::string expected =
        "<r>" + repeat("<b>1</b><b>", depth) + "9" + repeat("</b><c>x</c>", depth) + "</r>";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
    testing::takeApart(doc);  // only the writer is on trial
}

TEST(XmlDeepWrite, MillionLevelsOnTheMainThread) {
    writesChain(kDeep);
}

TEST(XmlDeepWrite, MillionLevelsOnASmallThreadStack) {
    testing::runWithStack(testing::kOneMiB, [] { writesChain(kDeep); });
}

TEST(XmlDeepWrite, WideAndDeepOnBothStacks) {
    writesWideChain(kDeep / 5);
    testing::runWithStack(testing::kOneMiB, [] { writesWideChain(kDeep / 5); });
}

}  // namespace
}  // namespace olvane
