// Items and members: both forms of item() and member() on every kind, name
// order, name forms, growth and the refused index.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::identical;
using olvane::testing::printed;

namespace {

// Holds the items "i0" and 1 and the member m, so the tests below start from two items and one
// member.
Value arrayWithContent() {
    Value v = Value::list({"i0", 1});
    v.member("m") = 2.5;
    return v;
}

// Every kind, each with some content that a conversion would discard.
std::vector<Value> nonArrays() {
    return {Value(),    Value(true),   Value(int32_t(7)),
            Value(2.5), Value("text"), Value(std::string(50, 'x'))};
}

// Lists the names in iteration order, which is what the order tests compare. A Value that is not
// an Array gives an empty list, as its begin equals its end.
std::vector<std::string> memberNames(const Value& v) {
    std::vector<std::string> names;
    for (auto it = v.memberBegin(); it != v.memberEnd(); ++it) names.push_back(it->first);
    return names;
}

}  // namespace

TEST(ItemAccess, WritingFormConvertsANonArrayAndGrows) {
    for (const Value& sample : nonArrays()) {
        SCOPED_TRACE(printed(sample));
        Value v(sample);
        // Index 3 needs four items, 0 to 3, so the call turns the sample into an Array and fills
        // it with Nulls up to and including the slot it returns.
        Value& slot = v.item(3);
        EXPECT_TRUE(slot.isNull());
        EXPECT_TRUE(v.isArray());
        EXPECT_EQ(v.itemCount(), 4u);
        EXPECT_EQ(v.memberCount(), 0u);  // the old content is gone, not kept as an item
        for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(v.item(i).isNull());
        slot = "stored";
        EXPECT_EQ(v.item(3).asString(), "stored");
    }
    Value seven(int32_t(7));
    // The call alone, with no assignment, already converts: the 7 is dropped and one Null item
    // remains.
    seven.item(0);
    EXPECT_PRED2(identical, seven, Value::list({Value()}));
}

TEST(ItemAccess, WritingFormOnAnArrayKeepsItsContent) {
    Value v = arrayWithContent();
    // Two items are there, so index 4 adds Nulls at 2 and 3 before the slot that takes "last",
    // giving a count of 5. The member m is not touched.
    v.item(4) = "last";
    Value expected = Value::list({"i0", 1, Value(), Value(), "last"});
    expected.member("m") = 2.5;
    EXPECT_PRED2(identical, v, expected);
    v.item(1) = "one";  // below the count: replaces, nothing grows
    EXPECT_EQ(v.itemCount(), 5u);
    EXPECT_EQ(v.item(1).asString(), "one");
}

TEST(ItemAccess, ReadFormOnANonArrayIsNullValueAndChangesNothing) {
    for (const Value& sample : nonArrays()) {
        SCOPED_TRACE(printed(sample));
        Value v(sample);
        const Value& readOnly = v;
        // Comparing addresses shows that the shared nullValue itself is returned. Since nothing is
        // created on a non-Array, the highest index is accepted here, while an Array refuses it.
        EXPECT_EQ(&readOnly.item(2), &nullValue);
        EXPECT_EQ(&readOnly.item(4294967295u), &nullValue);
        EXPECT_PRED2(identical, v, sample);
        EXPECT_EQ(v.itemCount(), 0u);
    }
    EXPECT_TRUE(nullValue.isNull());
}

TEST(ItemAccess, ReadFormOnAnArrayGrowsLikeTheWritingForm) {
    Value v = Value::list({});
    const Value& readOnly = v;
    // The read form is const, yet on an Array it creates what is missing: index 5 on an empty list
    // leaves six Null items, visible through v. Code that must not grow an Array uses findItem
    // instead.
    EXPECT_TRUE(readOnly.item(5).isNull());
    EXPECT_NE(&readOnly.item(5), &nullValue);
    EXPECT_EQ(v.itemCount(), 6u);

    Value full = arrayWithContent();
    const Value& readFull = full;
    EXPECT_EQ(readFull.item(0).asString(), "i0");
    EXPECT_EQ(full.itemCount(), 2u);  // below the count nothing grows
}

// The index 4294967295 would need a count of 4294967296, one more than 32 bits can hold. The
// refusal comes before any growth, so the existing items and members stay as they were.
TEST(ItemAccess, LastIndexIsRefusedBeforeAnythingIsCreated) {
    {
        Value v = arrayWithContent();
        EXPECT_THROW(v.item(4294967295u), std::length_error);
        EXPECT_PRED2(identical, v, arrayWithContent());
        const Value& readOnly = v;
        EXPECT_THROW(readOnly.item(4294967295u), std::length_error);
        EXPECT_PRED2(identical, v, arrayWithContent());
    }
    {
        // The writing form has made the Value an Array by then, with no items.
        Value v;
        EXPECT_THROW(v.item(4294967295u), std::length_error);
        EXPECT_PRED2(identical, v, Value::list({}));
    }
    {
        Value v = Value::list({});
        EXPECT_THROW(v.item(4294967295u) = 1, std::length_error);
        EXPECT_EQ(v.itemCount(), 0u);
    }
}

TEST(ItemAccess, AppendingIsWritingAtTheCount) {
    Value v;
    // The count is read as the argument, before item() grows the Array, so each pass adds exactly
    // one item. The values written earlier have to survive all the growth that follows.
    for (int32_t i = 0; i < 1000; ++i) v.item(v.itemCount()) = i;
    ASSERT_EQ(v.itemCount(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(v.item(i).asInt(), int32_t(i));
}

TEST(MemberAccess, WritingFormConvertsANonArrayAndInsertsNull) {
    for (const Value& sample : nonArrays()) {
        SCOPED_TRACE(printed(sample));
        Value v(sample);
        Value& slot = v.member("x");
        EXPECT_TRUE(slot.isNull());
        EXPECT_PRED2(identical, v, Value::object({{"x", Value()}}));
        slot = 1;
        EXPECT_EQ(&v.member("x"), &slot);  // found again, not inserted twice
        EXPECT_EQ(v.memberCount(), 1u);
        EXPECT_EQ(v.member(std::string("x")).asInt(), 1);
    }
}

TEST(MemberAccess, ReadFormOnANonArrayIsNullValueAndChangesNothing) {
    for (const Value& sample : nonArrays()) {
        SCOPED_TRACE(printed(sample));
        Value v(sample);
        const Value& readOnly = v;
        EXPECT_EQ(&readOnly.member("x"), &nullValue);
        EXPECT_EQ(&readOnly.member(std::string("x")), &nullValue);
        EXPECT_PRED2(identical, v, sample);
        EXPECT_EQ(v.memberCount(), 0u);
    }
}

// As with items, the const form inserts: m exists and leaves the count at 1, x raises it to 2 and
// y to 3. The second read of x finds the entry that the first one made.
TEST(MemberAccess, ReadFormOnAnArrayInsertsTheMissingMember) {
    Value v = arrayWithContent();
    const Value& readOnly = v;
    EXPECT_EQ(readOnly.member("m").asNumber(), 2.5);
    EXPECT_EQ(v.memberCount(), 1u);
    EXPECT_TRUE(readOnly.member("x").isNull());
    EXPECT_NE(&readOnly.member("x"), &nullValue);
    EXPECT_EQ(v.memberCount(), 2u);
    EXPECT_TRUE(readOnly.member(std::string("y")).isNull());
    EXPECT_EQ(memberNames(v), (std::vector<std::string>{"m", "x", "y"}));
    EXPECT_EQ(v.itemCount(), 2u);
}

TEST(MemberAccess, NamesSortUnsignedByteWise) {
    Value v;
    const std::vector<std::string> inserted = {
        "b", "a", "B", "ab", "", "\xff", "\x80", "a\x80", std::string("a\0b", 3),
        "A", "0", "~", "aa"};
    for (const std::string& name : inserted) v.member(name) = name;
    // Bytes compare as 0 to 255, so "\x80" and "\xff" follow "~" (0x7E); as signed chars they
    // would come before "0". A name that is the start of another sorts first, so "a" precedes
    // "a\0b", and the zero byte puts that one before "aa".
    const std::vector<std::string> expected = {
        "",      "0", "A", "B",    "a",   std::string("a\0b", 3), "aa", "ab",
        "a\x80", "b", "~", "\x80", "\xff"};
    EXPECT_EQ(memberNames(v), expected);
    for (auto it = v.memberBegin(); it != v.memberEnd(); ++it)
        EXPECT_EQ(it->second.asString(), it->first);  // each value stayed with its name
}

TEST(MemberAccess, ZeroTerminatedNameEndsAtZeroCountedNameKeepsAll) {
    Value v;
    const char bytes[] = {'a', '\0', 'b', '\0'};
    v.member(bytes) = 1;                  // the name a
    v.member(std::string(bytes, 3)) = 2;  // the name a, zero, b
    v.member(std::string(bytes, 1)) = 3;  // a again
    v.member(std::string()) = 4;          // the empty name
    v.member("") = 5;                     // the same
    // Five writes meet three names: a gets 1 and then 3, the empty name 4 and then 5, and the
    // three-byte name just 2.
    EXPECT_EQ(v.memberCount(), 3u);
    EXPECT_EQ(v.member("a").asInt(), 3);
    EXPECT_EQ(v.member(std::string(bytes, 3)).asInt(), 2);
    EXPECT_EQ(v.member(std::string()).asInt(), 5);
    EXPECT_EQ(memberNames(v), (std::vector<std::string>{"", "a", std::string(bytes, 3)}));
}

TEST(MemberAccess, ItemsAndMembersAreIndependent) {
    Value v = Value::list({"item0", "item1"});
    v.member("0") = "member0";
    EXPECT_EQ(v.itemCount(), 2u);
    EXPECT_EQ(v.memberCount(), 1u);
    EXPECT_EQ(v.item(0).asString(), "item0");
    EXPECT_EQ(v.member("0").asString(), "member0");
}

// Members need a container whose entries stay in place while others are added, as std::map does,
// so that a caller may hold a reference or an iterator across insertions. Storage that moves its
// entries would break first and position here.
TEST(MemberAccess, ReferencesSurviveOtherInsertions) {
    Value v;
    Value& first = v.member("m");
    first = "kept";
    auto position = v.memberBegin();
    for (int i = 0; i < 200; ++i) v.member("n" + std::to_string(i)) = i;
    EXPECT_EQ(first.asString(), "kept");
    EXPECT_EQ(position->first, "m");
    EXPECT_EQ(&position->second, &first);
}

TEST(MemberIteration, EmptyRangeOnNonArraysAndMemberlessArrays) {
    std::vector<Value> values = nonArrays();
    values.push_back(Value::list({1, 2}));
    values.push_back(Value::list({}));
    for (Value& v : values) {
        SCOPED_TRACE(printed(v));
        // A non-Array has no members to visit, yet its two iterators must be comparable and equal,
        // so that a loop such as the one in memberNames runs zero times without checking the kind
        // first.
        EXPECT_TRUE(v.memberBegin() == v.memberEnd());
        const Value& readOnly = v;
        EXPECT_TRUE(readOnly.memberBegin() == readOnly.memberEnd());
    }
}

TEST(MemberIteration, ValuesAreModifiableThroughTheIterator) {
    Value v = Value::object({{"a", 1}, {"b", 2}});
    for (auto it = v.memberBegin(); it != v.memberEnd(); ++it) it->second = it->second.asInt() * 10;
    EXPECT_PRED2(identical, v, Value::object({{"a", 10}, {"b", 20}}));
}

TEST(MakeArray, KeepsAnArrayAndReplacesAnythingElse) {
    for (const Value& sample : nonArrays()) {
        SCOPED_TRACE(printed(sample));
        Value v(sample);
        // The reference gives direct access to the Array's own storage: what is put into items and
        // members is seen at once by itemCount() and member().
        ArrayData& data = v.makeArray();
        EXPECT_TRUE(data.items.empty());
        EXPECT_TRUE(data.members.empty());
        EXPECT_PRED2(identical, v, Value::list({}));
        data.items.emplace_back("direct");
        data.members.emplace("k", Value(int32_t(1)));
        EXPECT_EQ(v.itemCount(), 1u);
        EXPECT_EQ(v.member("k").asInt(), 1);
    }
    Value a = arrayWithContent();
    ArrayData& first = a.makeArray();
    // On an Array a repeated call returns the same storage and discards nothing.
    EXPECT_EQ(&a.makeArray(), &first);
    EXPECT_PRED2(identical, a, arrayWithContent());
}

TEST(MemberAccess, CountsAreZeroOnEveryNonArray) {
    for (const Value& v : nonArrays()) {
        EXPECT_EQ(v.itemCount(), 0u);
        EXPECT_EQ(v.memberCount(), 0u);
    }
}

// find, findItem and contains add nothing, on any kind; on an Array they give
// what member() and item() give when it is there, and nullptr when it is not.
TEST(Lookup, NothingOnEveryNonArrayAndTheValueUnchanged) {
    std::vector<Value> kinds = nonArrays();
    kinds.push_back(nullValue);
    for (Value& v : kinds) {
        SCOPED_TRACE(printed(v));
        // The copy is taken before the lookups, to show afterwards that none of them turned the
        // Value into an Array.
        const Value before = v;
        const Value& read = v;
        EXPECT_EQ(read.find("a"), nullptr);
        EXPECT_EQ(read.find(std::string("a")), nullptr);
        EXPECT_EQ(read.findItem(0), nullptr);
        EXPECT_EQ(v.find("a"), nullptr);
        EXPECT_EQ(v.findItem(0), nullptr);
        EXPECT_FALSE(read.contains("a"));
        EXPECT_FALSE(read.contains(std::string()));
        EXPECT_PRED2(identical, v, before);
    }
}

TEST(Lookup, OnAnArrayFindsWhatIsThereAndAddsNothing) {
    Value v = arrayWithContent();
    v.member(std::string("a\0b", 3)) = 3;
    v.member("") = 4;
    v.member("a") = 5;
    const Value before = v;
    const Value& read = v;
    // Names there and not there, as zero-terminated and as counted names.
    struct Case {
        std::string name;
        bool byString;
    };
    const Case cases[] = {
        {"m", false},
        {"m", true},
        {"a", false},
        {std::string("a\0b", 3), true},
        {std::string("a\0b", 3), false},  // ends at the zero: "a"
        {"", false},
        {"", true},
        {"x", false},
        {"M", true},
        {std::string("a\0c", 3), true},
    };
    for (const Case& c : cases) {
        // The name the lookup will really see: a char pointer ends at the first zero, so "a\0b"
        // passed that way becomes "a", which is there.
        const std::string used = c.byString ? c.name : std::string(c.name.c_str());
        SCOPED_TRACE(printed(Value(used)) + (c.byString ? " (string)" : " (char*)"));
        // A plain walk over the copy decides whether the name is present, independently of find
        // and contains.
        auto it = before.memberBegin();
        while (it != before.memberEnd() && it->first != used) ++it;
        const bool there = it != before.memberEnd();
        const Value* found = c.byString ? read.find(c.name) : read.find(c.name.c_str());
        EXPECT_EQ(found != nullptr, there);
        EXPECT_EQ(c.byString ? read.contains(c.name) : read.contains(c.name.c_str()), there);
        // member() would insert a missing name, so it is called only once the walk has found it.
        if (there) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found, &read.member(used));  // the very member, not a copy
        }
    }
    EXPECT_EQ(read.findItem(0), &read.item(0));
    EXPECT_EQ(read.findItem(1), &read.item(1));
    EXPECT_EQ(read.findItem(2), nullptr);
    // item() would throw length_error for this index; findItem simply reports it as not there.
    EXPECT_EQ(read.findItem(UINT32_MAX), nullptr);
    EXPECT_PRED2(identical, v, before);  // nothing was added
}

TEST(Lookup, WritableFormsChangeInPlace) {
    Value v = arrayWithContent();
    *v.find("m") = "changed";
    *v.findItem(1) = 9;
    EXPECT_EQ(v.member("m"), Value("changed"));
    EXPECT_EQ(v.item(1), Value(9));
    // The writable find does not insert a missing name either, so the counts below stay at 1 and
    // 2.
    EXPECT_EQ(v.find("none"), nullptr);
    EXPECT_EQ(v.memberCount(), 1u);
    EXPECT_EQ(v.itemCount(), 2u);
}
