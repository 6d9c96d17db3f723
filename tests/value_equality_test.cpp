// Deep equality of Values and their printed form, on every kind, nested trees
// and trees deeper than any C stack could walk level by level.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ThreadStack.h"
#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::printed;

namespace {

// [items..., [a: 1, b: [true, "x"]]] with one detail changed by edit.
Value nestedTree(int edit = 0) {
    Value inner = Value::object({{"a", 1}, {"b", Value::list({true, "x"})}});
    if (edit == 1) inner.member("b").item(1) = "y";    // a String deep down
    if (edit == 2) inner.member("b").append(nullptr);  // one more item
    if (edit == 3) inner.member("c") = 1;              // one more member
    if (edit == 4) inner.member("a") = 1.0;            // Integer to Number
    Value tree = Value::list({nullptr, 2.5, inner});
    if (edit == 5) tree.item(0) = false;  // Null to Boolean
    return tree;
}

// A chain of depth Arrays, each holding the next as its one member "a" (and,
// with items, as an item too), ending in 7.
Value chain(uint32_t depth, bool items) {
    Value root;
    Value* at = &root;
    for (uint32_t i = 0; i < depth; ++i) at = items ? &at->append(nullptr) : &at->member("a");
    *at = 7;
    return root;
}

}  // namespace

TEST(ValueEquality, ScalarsCompareByKindAndContent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Value a, b;
        bool equal;
    } cases[] = {
        {Value(), Value(), true},
        {Value(), Value(false), false},
        {Value(true), Value(true), true},
        {Value(true), Value(false), false},
        {Value(7), Value(7), true},
        {Value(7), Value(8), false},
        {Value(1), Value(1.0), false},  // kinds differ
        {Value(2.5), Value(2.5), true},
        {Value(0.0), Value(-0.0), true},  // by value
        {Value(nan), Value(nan), false},
        {Value("abc"), Value("abc"), true},
        {Value("abc"), Value("abd"), false},
        {Value(std::string("a\0b", 3)), Value(std::string("a\0c", 3)), false},  // all bytes
        {Value(std::string("a\0b", 3)), Value("a"), false},
        {Value("1"), Value(1), false},
        {Value::list({}), Value(), false},
        {Value::list({}), Value::object({}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printed(c.a) + " vs " + printed(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    Value withNan = Value::list({nan});
    EXPECT_NE(withNan, withNan) << "NaN inside a tree is unequal to itself too";
}

TEST(ValueEquality, BooleansCompareAsFlags) {
    // A stored byte other than 1 still reads as true and equals true.
    Value odd(true);
    unsigned char byte = 0x5a;
    std::memcpy(reinterpret_cast<unsigned char*>(&odd) + 4, &byte, 1);
    EXPECT_EQ(odd, Value(true));
}

TEST(ValueEquality, TreesCompareEveryItemAndMember) {
    EXPECT_EQ(nestedTree(), nestedTree());
    for (int edit = 1; edit <= 5; ++edit) {
        SCOPED_TRACE(edit);
        EXPECT_NE(nestedTree(), nestedTree(edit));
        EXPECT_NE(nestedTree(edit), nestedTree());
    }
    // Members compare by name: same values under other names differ.
    EXPECT_NE(Value::object({{"a", 1}}), Value::object({{"b", 1}}));
    // Items and members are apart: a member "0" is no item 0.
    EXPECT_NE(Value::object({{"0", 1}}), Value::list({1}));
    // Comparing reads nothing into either side.
    Value a = nestedTree(), b = nestedTree(2);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, nestedTree());
    EXPECT_EQ(b, nestedTree(2));
}

TEST(ValuePrint, EveryKindInTheDocsNotation) {
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(-7), "-7"},
        {Value(2.5), "2.5"},
        {Value(3.0), "3.0"},
        {Value(-0.0), "-0.0"},
        {Value(100.0), "100.0"},
        {Value(1e100), "1e+100"},
        {Value(0.1), "0.1"},
        {Value(1.0 / 3), "0.3333333333333333"},
        {Value(std::numeric_limits<double>::infinity()), "inf"},
        {Value(-std::numeric_limits<double>::infinity()), "-inf"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {Value("say \"hi\"\\\n\t"), R"("say \"hi\"\\\n\t")"},
        {Value(std::string("a\0\x01\x7f\xc3\xa9", 6)), "\"a\\0\\x01\\x7F\xc3\xa9\""},
        {Value::list({}), "[]"},
        {nestedTree(), R"([null, 2.5, [a: 1, b: [true, "x"]]])"},
        {Value::object({{"two words", 1}, {"_id9", 2}, {"9", 3}, {"", Value::list({})}}),
         R"(["": [], "9": 3, _id9: 2, "two words": 1])"},
    };
    for (const Case& c : cases) EXPECT_EQ(printed(c.value), c.text);

    Value both = Value::list({1, 2});
    both.member("k") = "v";
    EXPECT_EQ(printed(both), R"([1, 2, k: "v"])") << "items first, then members";
}

TEST(ValuePrint, IgnoresTheStreamLocaleAndFlags) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::hex << std::showpos << Value::list({255, 2.5});
    EXPECT_EQ(out.str(), "[255, 2.5]");
}

TEST(ValueEquality, DeepTreesCompareAndPrintOnASmallStack) {
    constexpr uint32_t depth = 200000;
    for (bool items : {false, true}) {
        Value a = chain(depth, items), b = chain(depth, items), c = chain(depth, items);
        c = chain(depth - 1, items);
        olvane::testing::runWithStack(olvane::testing::kHalfMiB, [&] {
            EXPECT_TRUE(a == b);
            EXPECT_FALSE(a == c);
            std::string text = printed(a);
            std::string open = items ? "[" : "[a: ";
            EXPECT_EQ(text.size(), depth * (open.size() + 1) + 1);
            EXPECT_EQ(text.compare(0, open.size(), open), 0);
            EXPECT_EQ(text.substr(depth * open.size(), 2), "7]");
        });
    }
}
