// Construction, kind tests, copy, assignment and release of a Value.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::identical;
using olvane::testing::payloadByte;
using olvane::testing::pokePayloadByte;

namespace {

// One Value of every kind, Arrays with depth, for the tests that run over kinds.
std::vector<Value> samplesOfEveryKind() {
    Value nested = Value::object({{"a", Value::list({1, Value(2.5), "x"})}, {"", true}});
    // Writing at index 1 of a Value without items also creates a Null at index 0, so this sample
    // holds a gap, an empty Array and a Null inside an Array.
    nested.item(1) = Value::list({Value::list({}), Value()});
    return {Value(),
            Value(true),
            Value(false),
            Value(int32_t(-7)),
            Value(2.5),
            Value(std::string("a\0b", 3)),
            Value(std::string(100, 'L')),  // beyond any small-string buffer
            Value::list({}),
            nested};
}

}  // namespace

// Both int8_t and uint8_t give an Integer, not a String or a Boolean. A text that reads as a
// number, such as "1", stays a String, since the kind follows the source type and not the content.
TEST(ValueConstruction, KindTestsAndTypeNameFollowTheTag) {
    struct Case {
        Value value;
        ValueType kind;
        const char* name;
        bool null, boolean, array, numberOrString;
    };
    const Case cases[] = {
        {Value(), Null, "null", true, false, false, false},
        {Value(true), Boolean, "boolean", false, true, false, false},
        {Value(int32_t(1)), Integer, "integer", false, false, false, true},
        {Value(int8_t(1)), Integer, "integer", false, false, false, true},
        {Value(uint8_t(1)), Integer, "integer", false, false, false, true},
        {Value(1.0), Number, "number", false, false, false, true},
        {Value(1.0f), Number, "number", false, false, false, true},
        {Value(std::string("letters")), String, "string", false, false, false, true},
        {Value("1"), String, "string", false, false, false, true},
        {Value(ArrayData()), Array, "array", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.type(), c.kind);
        EXPECT_EQ(int32_t(c.value.type()), int32_t(c.kind));
        EXPECT_STREQ(c.value.typeName(), c.name);
        EXPECT_EQ(c.value.isNull(), c.null);
        EXPECT_EQ(c.value.isBoolean(), c.boolean);
        EXPECT_EQ(c.value.isArray(), c.array);
        EXPECT_EQ(c.value.isNumberOrString(), c.numberOrString);
    }
    EXPECT_FALSE(Value(int32_t(1)).isBoolean());
}

// The same bits give different results by source type: the byte 0xFF is -1 as int8_t and 255 as
// uint8_t, and 0x80 is -128 or 128. The limits of int32_t show that nothing is narrowed on the
// way.
TEST(ValueConstruction, CharactersBecomeIntegersWithTheirSign) {
    struct Case {
        Value value;
        int32_t expected;
    };
    const Case cases[] = {
        {Value(int8_t(-1)), -1},
        {Value(int8_t(-128)), -128},
        {Value(int8_t(127)), 127},
        {Value(int8_t('A')), 65},
        {Value(uint8_t(255)), 255},
        {Value(uint8_t(0)), 0},
        {Value(uint8_t(128)), 128},
        {Value(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min()},
        {Value(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.value.type(), Integer);
        EXPECT_EQ(c.value.asInt(), c.expected);
    }
}

TEST(ValueConstruction, FloatIsWidenedExactly) {
    Value v(0.1f);
    EXPECT_EQ(v.type(), Number);
    // This literal is the exact value of the float nearest to 0.1. A float fits in a double
    // without rounding, so an exact comparison is right here; 0.1 as a double is a different
    // number.
    EXPECT_EQ(v.asNumber(), 0.100000001490116119384765625);
    EXPECT_NE(v.asNumber(), 0.1);
    // -0.0 == 0.0 holds in C++, so comparing numbers would not reveal a lost sign; the text does.
    EXPECT_EQ(Value(-0.0).asString(), "-0");
}

TEST(ValueConstruction, ByteStringKeepsEveryByteZeroTerminatedStopsAtZero) {
    const char bytes[] = {'a', '\0', 'b'};
    Value counted(std::string(bytes, 3));
    // The pointer form ends at the zero at index 1. The array has no zero after its last byte, so
    // that inner zero is also what keeps the read within bounds.
    Value terminated(bytes);
    EXPECT_EQ(counted.asString(), std::string(bytes, 3));
    EXPECT_EQ(terminated.asString(), "a");
    EXPECT_EQ(Value("").asString(), "");
    EXPECT_EQ(Value("").type(), String);

    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += char(b);
    EXPECT_EQ(Value(allBytes).asString(), allBytes);
}

TEST(ValueConstruction, FromArrayDataCopiesEverything) {
    ArrayData data;
    data.items.push_back(Value(int32_t(1)));
    data.items.push_back(Value::list({"deep"}));
    data.members.emplace("m", Value("text"));
    Value v(data);
    // Changes the source in three ways: inside a nested Array, on an existing member and by a new
    // member. The nested change is the one a shallow copy would let through to v.
    data.items[1].item(0) = "changed";
    data.members["m"] = 5;
    data.members["new"] = 1;
    EXPECT_PRED2(identical, v, [] {
        Value e = Value::list({1, Value::list({"deep"})});
        e.member("m") = "text";
        return e;
    }());
}

TEST(ValueConstruction, StorageWithTagZeroIsNullWhateverThePayload) {
    Value v(1.5);
    const int32_t zero = 0;
    // Overwrites just the 4-byte tag at the start of the Value, leaving the bits of 1.5 behind it.
    // A Number needs no heap memory, so dropping its tag leaves nothing unreleased.
    std::memcpy(static_cast<void*>(&v), &zero, sizeof zero);
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.asInt(), 0);
    EXPECT_TRUE(Value(v).isNull());

    alignas(Value) unsigned char zeros[sizeof(Value)] = {};
    const Value& filled = *reinterpret_cast<const Value*>(zeros);
    EXPECT_TRUE(filled.isNull());
    EXPECT_EQ(filled.itemCount(), 0u);
}

TEST(ValueBoolean, AnyNonZeroStoredByteIsTrueAndSurvivesCopies) {
    Value v(false);
    // Construction from bool stores 1 or 0, as the end of this test shows, so a byte such as 2 has
    // to be written into the payload directly.
    pokePayloadByte(v, 2);
    EXPECT_TRUE(v.asBool());
    EXPECT_TRUE(v.asBool(false));
    EXPECT_EQ(v.asString(), "true");
    EXPECT_EQ(v.asString("d"), "true");
    EXPECT_FALSE(v.isNumeric());

    Value copy(v);
    // A copy carries the stored byte as it is; turning it into 1 on the way would fail here even
    // though asBool would still be true.
    EXPECT_EQ(payloadByte(copy), 2);
    Value assigned;
    assigned = v;
    EXPECT_EQ(payloadByte(assigned), 2);
    EXPECT_TRUE(assigned.asBool());

    EXPECT_EQ(payloadByte(Value(true)), 1);
    EXPECT_EQ(payloadByte(Value(false)), 0);
}

TEST(ValueCopy, CopiesShareNothing) {
    Value text(std::string(40, 's'));
    Value textCopy(text);
    textCopy = std::string(40, 't');
    EXPECT_EQ(text.asString(), std::string(40, 's'));

    Value source = Value::object({{"inner", Value::list({1, Value::list({"x"})})}});
    source.item(0) = "item";
    Value copy(source);
    copy.item(0) = "changed";
    copy.member("inner").item(1).item(0) = 99;
    copy.member("added") = 1;
    Value assigned;
    assigned = source;
    assigned.member("inner").item(0) = 0;

    Value expected = Value::object({{"inner", Value::list({1, Value::list({"x"})})}});
    expected.item(0) = "item";
    EXPECT_PRED2(identical, source, expected);
    EXPECT_EQ(copy.member("inner").item(1).item(0).asInt(), 99);

    // Changing the source leaves copies as they were, too.
    source.member("inner").item(0) = "gone";
    // The earlier 99 went to inner item 1, so inner item 0 of the copy still holds its first
    // value, 1.
    EXPECT_EQ(copy.member("inner").item(0).asInt(), 1);
}

TEST(ValueAssignment, EveryPrimitiveGivesWhatConstructionGives) {
    struct Case {
        const char* what;
        // The overload of operator= is chosen at compile time from the type on the right, so each
        // case wraps its own assignment instead of storing a value to assign.
        std::function<void(Value&)> assign;
        Value expected;
    };
    const Case cases[] = {
        {"bool", [](Value& v) { v = true; }, Value(true)},
        {"int32", [](Value& v) { v = int32_t(-5); }, Value(int32_t(-5))},
        {"int8", [](Value& v) { v = int8_t(-1); }, Value(int32_t(-1))},
        {"uint8", [](Value& v) { v = uint8_t(255); }, Value(int32_t(255))},
        {"double", [](Value& v) { v = 2.5; }, Value(2.5)},
        {"float", [](Value& v) { v = 0.1f; }, Value(double(0.1f))},
        {"bytes", [](Value& v) { v = std::string("a\0b", 3); }, Value(std::string("a\0b", 3))},
        {"text", [](Value& v) { v = "a\0b"; }, Value(std::string("a"))},
        {"value",
         [](Value& v) {
             v = Value::list({1, "x"});
         },
         Value::list({1, "x"})},
    };
    for (const Case& c : cases) {
        // Each of the nine assignments runs over each of the nine samples, 81 pairs, since the
        // target's old kind decides what has to be released.
        for (const Value& before : samplesOfEveryKind()) {
            SCOPED_TRACE(std::string(c.what) + " over " + before.typeName());
            Value v(before);
            c.assign(v);
            EXPECT_PRED2(identical, v, c.expected);
        }
    }
}

TEST(ValueAssignment, ReturnsTheTargetForChaining) {
    Value a, b;
    // Assignment groups from the right: b takes 5, then a takes its value from the reference to b
    // that the first one returns.
    Value& r = (a = b = int32_t(5));
    EXPECT_EQ(&r, &a);
    EXPECT_EQ(a.asInt(), 5);
    EXPECT_EQ(b.asInt(), 5);
    EXPECT_EQ(&(a = "x"), &a);
    EXPECT_EQ(&(a = Value(1.5)), &a);
}

TEST(ValueAssignment, SelfAssignmentLeavesEveryKindUnchanged) {
    for (const Value& sample : samplesOfEveryKind()) {
        SCOPED_TRACE(olvane::testing::printed(sample));
        Value v(sample);
        // The const reference selects assignment from a const Value, the std::move below
        // assignment from an rvalue. Either would lose a String or an Array if it released the
        // target first, as source and target are one object.
        const Value& self = v;
        v = self;
        EXPECT_PRED2(identical, v, sample);
        Value& alsoSelf = v;
        v = std::move(alsoSelf);
        EXPECT_PRED2(identical, v, sample);
    }
}

TEST(ValueAssignment, FromAContainedItemOrMember) {
    // The result has the members m, which holds deep with d0 and d1, and s, and the items [["x"],
    // 2] and 3. Each block builds its own, because the assignment destroys part of the tree.
    auto build = [] {
        Value v = Value::object(
            {{"m", Value::object({{"deep", Value::list({"d0", "d1"})}})}, {"s", "text"}});
        v.item(0) = Value::list({Value::list({"x"}), 2});
        v.item(1) = 3;
        return v;
    };
    {
        Value v = build();
        // The source is part of the tree that this assignment discards, so its content has to be
        // taken out before the old tree is released.
        v = v.item(0);
        EXPECT_PRED2(identical, v, Value::list({Value::list({"x"}), 2}));
    }
    {
        Value v = build();
        v = v.item(0).item(0).item(0);
        EXPECT_PRED2(identical, v, Value("x"));
    }
    {
        Value v = build();
        v = v.member("m").member("deep");
        EXPECT_PRED2(identical, v, Value::list({"d0", "d1"}));
    }
    {
        Value v = build();
        v = v.member("s");
        EXPECT_PRED2(identical, v, Value("text"));
    }
    {
        // An item of an item takes its parent's place.
        Value v = build();
        v.item(0) = v.item(0).item(0);
        EXPECT_PRED2(identical, v.item(0), Value::list({"x"}));
        // Only item 0 was replaced: [["x"], 2] became ["x"], and 3 is still item 1.
        EXPECT_EQ(v.itemCount(), 2u);
    }
    {
        Value v = build();
        v = std::move(v.member("m"));
        EXPECT_PRED2(identical, v, Value::object({{"deep", Value::list({"d0", "d1"})}}));
    }
    {
        // The container assigned into one of its own slots: the slot exists
        // (as Null) by the time the copy is taken.
        Value v = build();
        Value expected = build();
        expected.member("self") = Value();
        v.member("self") = v;
        EXPECT_PRED2(identical, v.member("self"), expected);
    }
}

TEST(ValueAssignment, FromAMemberNameThatLivesInsideTheTarget) {
    const std::string longName(64, 'n');  // heap-held, so a dangling read would show
    {
        Value v = Value::object({{longName, 1}});
        // Here the source is a std::string, the key of a member entry that goes away when v turns
        // into a String. The text has to be copied before that entry is released.
        v = v.memberBegin()->first;
        EXPECT_PRED2(identical, v, Value(longName));
    }
    {
        Value v = Value::object({{longName, 1}});
        v = v.memberBegin()->first.c_str();
        EXPECT_PRED2(identical, v, Value(longName));
    }
    {
        Value v = Value::object({{longName, 1}});
        // Only the member's value is replaced; the entry and its name stay, so the source remains
        // alive throughout.
        v.memberBegin()->second = v.memberBegin()->first;
        EXPECT_PRED2(identical, v, Value::object({{longName, Value(longName)}}));
    }
}

TEST(ValueRelease, ClearReleasesTheTreeAndLeavesNull) {
    for (const Value& sample : samplesOfEveryKind()) {
        Value v(sample);
        v.clear();
        EXPECT_TRUE(v.isNull());
        EXPECT_EQ(v.itemCount(), 0u);
        EXPECT_EQ(v.memberCount(), 0u);
        v.clear();
        EXPECT_TRUE(v.isNull());
        v = "reused";
        EXPECT_EQ(v.asString(), "reused");
    }
}

TEST(ValueMove, LeavesTheSourceNull) {
    for (const Value& sample : samplesOfEveryKind()) {
        Value source(sample);
        Value moved(std::move(source));
        EXPECT_PRED2(identical, moved, sample);
        EXPECT_TRUE(source.isNull());  // NOLINT(bugprone-use-after-move)
        Value target("old");
        // Unlike the construction above, the target already holds a String that the new content
        // must displace.
        target = std::move(moved);
        EXPECT_PRED2(identical, target, sample);
    }
}
