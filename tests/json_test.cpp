// The JSON text form: the tree written for each Value, the Value read from
// each text, and the round trip. Texts are compared as json-c trees, never
// character by character.

#include <Olvane.h>
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "serial/JsonSerializer.h"
#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::identical;
using olvane::testing::pokePayloadByte;
using olvane::testing::printed;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lets unique_ptr give back its one reference through json_object_put, which frees the tree when
// that was the last one.
struct JsonPut {
    void operator()(json_object* o) const { json_object_put(o); }
};
using JsonTree = std::unique_ptr<json_object, JsonPut>;

// The whole text as one JSON value, or an empty pointer with a reason.
JsonTree readWhole(const std::string& text, std::string& why) {
    json_tokener* tokener = json_tokener_new();
    // A bare number such as 7 is complete only once the tokener sees what follows it, so the
    // terminating zero has to be part of the input.
    json_object* root = json_tokener_parse_ex(tokener, text.c_str(), -1);
    // The error and the end position live in the tokener, so both are fetched before it is freed.
    json_tokener_error error = json_tokener_get_error(tokener);
    std::size_t end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (error != json_tokener_success) why = json_tokener_error_desc(error);
    // The -1 length hands json-c the terminating zero as well.
    if (root && end < text.size()) why = "text after the value at " + std::to_string(end);
    // The text null parses successfully to a null root, so an empty pointer alone does not mean
    // failure: callers have to test why. On failure the root, if there is one, is released here
    // and not handed out.
    if (!why.empty()) {
        json_object_put(root);
        root = nullptr;
    }
    return JsonTree(root);
}

// The JSON text equals the expected JSON as a tree, int and double kept apart.
::testing::AssertionResult sameJson(const std::string& text, const char* expected) {
    std::string why;
    JsonTree actualTree = readWhole(text, why);
    if (!why.empty())
        return ::testing::AssertionFailure() << "unreadable \"" << text << "\": " << why;
    // readWhole sets why but does not clear it, so this second call relies on the early return
    // above having left it empty.
    JsonTree expectedTree = readWhole(expected, why);
    if (!why.empty()) return ::testing::AssertionFailure() << "bad expectation " << expected;
    // json_object_equal ignores the order of keys but not the number type: 2 and 2.0 differ. Two
    // null pointers count as equal, which is how null matches null.
    if (!json_object_equal(actualTree.get(), expectedTree.get()))
        return ::testing::AssertionFailure() << "wrote " << text << ", expected " << expected;
    return ::testing::AssertionSuccess();
}

Value fromJson(const std::string& text) {
    // Starts from old content, so a text that cannot be read has to replace it with Null to pass,
    // not merely leave the Value alone.
    Value v("previous content");
    v.fromText(text, Json);
    return v;
}

// Two items and two members in one Value. "b" is stored before "a", so that output in name order
// can be told from output in insertion order.
Value withItemsAndMembers() {
    Value v = Value::list({7, Value()});
    v.member("b") = true;
    v.member("a") = 2.5;
    return v;
}

}  // namespace

TEST(JsonWrite, EachKindBecomesItsJsonTree) {
    Value two(false);
    // A bool whose payload byte is 2, neither 0 nor 1, still has to write true.
    pokePayloadByte(two, 2);
    Value digitMember = Value::list({7});
    digitMember.member("0") = "m";
    // "1" is the index of the last of two items, the upper edge of the names that an item's key
    // can replace.
    Value lastItemKey = Value::list({10, 20});
    lastItemKey.member("1") = "m";
    // Neither "00" nor "-0" is the way index 0 is written as a key, so both stay beside the item's
    // "0" as separate keys.
    Value notAnIndex = Value::list({7});
    notAnIndex.member("00") = "m";
    notAnIndex.member("-0") = "n";

    struct Case {
        Value value;
        const char* json;
    };
    // Items alone write an array, but one member turns the whole into an object with the items
    // keyed by index. An empty list writes {} and not []. A string ends at its first zero byte, so
    // the three bytes a, zero, b write "a".
    const Case cases[] = {
        {Value(true), "true"},
        {Value(false), "false"},
        {two, "true"},
        {Value(int32_t(-7)), "-7"},
        {Value(std::numeric_limits<int32_t>::min()), "-2147483648"},
        {Value(std::numeric_limits<int32_t>::max()), "2147483647"},
        {Value("plain"), "\"plain\""},
        {Value(""), "\"\""},
        {Value("quote \" backslash \\ slash / \b\f\n\r\t \x01 end"),
         "\"quote \\\" backslash \\\\ slash / \\b\\f\\n\\r\\t \\u0001 end\""},
        {Value("gr\xc3\xbc\xc3\x9f"), "\"gr\\u00fc\\u00df\""},
        {Value(std::string("a\0b", 3)), "\"a\""},
        {Value::list({}), "{}"},
        {Value::list({Value()}), "[null]"},
        {Value::list({1, "x", true, Value(), 0.5}), "[1, \"x\", true, null, 0.5]"},
        {Value::list({Value::list({}), Value::list({Value::list({1})})}), "[{}, [[1]]]"},
        {Value::object({{"k", Value()}}), "{\"k\": null}"},
        {Value::object({{"b", 1}, {"a", Value::list({2})}, {"", "empty"}}),
         "{\"a\": [2], \"b\": 1, \"\": \"empty\"}"},
        {withItemsAndMembers(), "{\"a\": 2.5, \"b\": true, \"0\": 7, \"1\": null}"},
        // An item's key replaces a member of the same name.
        {digitMember, "{\"0\": 7}"},
        {lastItemKey, "{\"0\": 10, \"1\": 20}"},
        {notAnIndex, "{\"00\": \"m\", \"-0\": \"n\", \"0\": 7}"},
        {Value::list({"x", 3.0000001}), "[\"x\", 3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printed(c.value));
        EXPECT_TRUE(sameJson(c.value.toText(Json), c.json));
    }
}

TEST(JsonWrite, NullIsTheEmptyText) {
    EXPECT_EQ(Value().toText(Json), "");
    EXPECT_EQ(JsonSerializer::instance().buildJson(Value()), nullptr);
}

TEST(JsonWrite, NumberIsAnIntegerWithinAMillionthOfItsTruncation) {
    struct Case {
        double value;
        const char* json;  // "2" is a JSON int, "2.0" a JSON double
    };
    // The distance is measured from the truncation, not from the nearest integer: 2.0000003 is
    // 0.0000003 from 2 and becomes 2, while 2.9999999 truncates to 2, is 0.9999999 away and stays
    // a double. The fractions 1/2^22 and 1/2^21 are the smallest steps a double can take outward
    // at the two int32 limits. 2147483648.0 saturates to 2147483647, a whole 1 away, so it stays a
    // double.
    const Case cases[] = {
        {2.0, "2"},
        {-0.0, "0"},
        {2.0000003, "2"},
        {-5.0000001, "-5"},
        {0.0000005, "0"},
        {-0.0000009, "0"},
        {3.0000009, "3"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        // Just above the largest int32, within a millionth: its saturated truncation.
        {2147483647.0 + 1.0 / (1 << 22), "2147483647"},
        {-2147483648.0 - 1.0 / (1 << 21), "-2147483648"},
        {2.9999999, "2.9999999"},
        {-2.9999999, "-2.9999999"},
        {2.000001, "2.000001"},
        {0.5, "0.5"},
        {1e10, "1e10"},
        {-1e10, "-1e10"},
        {2147483648.0, "2147483648.0"},
        {-2147483649.0, "-2147483649.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_TRUE(sameJson(Value(c.value).toText(Json), c.json));
        // The same number again as an item, so that the root and the nested case follow one rule.
        EXPECT_TRUE(sameJson(Value::list({c.value}).toText(Json),
                             ("[" + std::string(c.json) + "]").c_str()));
    }
}

// NaN and the infinities have no JSON text: null, as JavaScript and jq write
// them, wherever they stand; alone they write the empty text, as a Null does.
TEST(JsonWrite, NaNAndInfinitiesAsNull) {
    for (double d : {kNaN, -kNaN, kInf, -kInf}) {
        SCOPED_TRACE(d);
        // json-c represents null as a null pointer, so the root gives no tree at all, while inside
        // a container the same number leaves a null entry that keeps its place or key.
        EXPECT_EQ(JsonSerializer::instance().buildJson(Value(d)), nullptr);
        EXPECT_EQ(Value(d).toText(Json), "");
        EXPECT_EQ(Value(d).toText(Json, TextStyle::Pretty), "");
        EXPECT_TRUE(
            sameJson(Value::list({1, d, Value::list({d})}).toText(Json), "[1,null,[null]]"));
        EXPECT_TRUE(
            sameJson(Value::object({{"a", d}, {"b", 2.5}}).toText(Json), R"({"a":null,"b":2.5})"));
        Value itemsAndMembers = Value::object({{"m", d}});
        itemsAndMembers.item(0) = d;
        EXPECT_TRUE(sameJson(itemsAndMembers.toText(Json), R"({"m":null,"0":null})"));
        EXPECT_TRUE(sameJson(Value::list({d}).toText(Json, TextStyle::Pretty), "[null]"));
    }
}

TEST(JsonWrite, WorkedExampleKeysInOrderMembersThenItems) {
    // Looks at the built tree directly, because sameJson cannot see the order of keys. The
    // JsonTree takes over the reference that buildJson returns.
    JsonTree built(JsonSerializer::instance().buildJson(withItemsAndMembers()));
    ASSERT_TRUE(built);
    ASSERT_EQ(json_object_get_type(built.get()), json_type_object);
    std::string keys;
    std::string types;
    // Walks the keys in the order they were added, which is what makes the order testable. The
    // child of "1" is a null pointer, and json_object_get_type reports that as null.
    json_object_object_foreach(built.get(), key, child) {
        keys += std::string(key) + ",";
        types += std::string(json_type_to_name(json_object_get_type(child))) + ",";
    }
    EXPECT_EQ(keys, "a,b,0,1,");
    EXPECT_EQ(types, "double,boolean,int,null,");

    // The items come back as members named "0" and "1": once written as object keys, they can no
    // longer be told from members.
    Value expected = Value::object({{"0", 7}, {"1", Value()}, {"a", 2.5}, {"b", true}});
    EXPECT_PRED2(identical, fromJson(withItemsAndMembers().toText(Json)), expected);
}

TEST(JsonWrite, EachKeyAppearsOnceWhenNamesMeet) {
    // Names that agree up to a zero byte, and items whose keys meet a member:
    // the one added last wins and the object holds the key only once.
    Value cut;
    // In byte order the names are the empty one, the single zero byte, "a", "a\0b" and "a\0c". Cut
    // at the zero byte they leave two keys: the empty name takes 5 and then 4, and "a" takes 1, 2
    // and then 3.
    cut.member("a") = 1;
    cut.member(std::string("a\0b", 3)) = 2;
    cut.member(std::string("a\0c", 3)) = 3;
    cut.member(std::string("\0", 1)) = 4;
    cut.member("") = 5;
    // Items are added after members, so 11 and 12 replace "m1" and "m2". Three item keys and "x"
    // make four.
    Value items = Value::list({10, 11, 12});
    items.member("1") = "m1";
    items.member("2") = "m2";
    items.member("x") = "mx";

    struct Case {
        const Value& value;
        int keys;
        const char* json;
    };
    const Case cases[] = {
        {cut, 2, "{\"\": 4, \"a\": 3}"},
        {items, 4, "{\"0\": 10, \"1\": 11, \"2\": 12, \"x\": \"mx\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        JsonTree built(JsonSerializer::instance().buildJson(c.value));
        ASSERT_TRUE(built);
        EXPECT_EQ(json_object_object_length(built.get()), c.keys);
        EXPECT_TRUE(sameJson(c.value.toText(Json), c.json));
        // The text itself holds no repeated key either (json-c would keep the last).
        std::string text = c.value.toText(Json);
        // Counting colons counts keys here because no name or string in these cases contains a
        // colon; a new case with one would break the count.
        std::size_t count = 0;
        for (std::size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1))
            ++count;
        EXPECT_EQ(count, std::size_t(c.keys)) << text;
    }
}

TEST(JsonRead, EachTextBecomesItsValue) {
    struct Case {
        const char* text;
        Value expected;
    };
    // Empty containers read as Null, at the root and when nested, so [[],{},null,1] gives three
    // Nulls and a 1. Incomplete or malformed text is Null too, not a partial Value. Names and
    // strings are cut at an escaped zero, as in writing.
    const Case cases[] = {
        // Nothing to read.
        {"", Value()},
        {"   ", Value()},
        {"null", Value()},
        {"{}", Value()},
        {"[]", Value()},
        {"{", Value()},
        {"[1,", Value()},
        {"abc", Value()},
        {"nul", Value()},
        {"\"open", Value()},
        {"}", Value()},
        // Scalars.
        {"true", Value(true)},
        {"false", Value(false)},
        {"-5", Value(int32_t(-5))},
        {"1.0", Value(1.0)},
        {"2.5e3", Value(2500.0)},
        {"\"x\"", Value("x")},
        {"\"\"", Value("")},
        {"\"\\u00e9\\n\"", Value("\xc3\xa9\n")},
        {"\"a\\u0000b\"", Value("a")},
        // Containers.
        {"[1]", Value::list({1})},
        {"[[],{},null,1]", Value::list({Value(), Value(), Value(), 1})},
        {"{\"a\":{}}", Value::object({{"a", Value()}})},
        {"{\"a\":null}", Value::object({{"a", Value()}})},
        {"{\"k\\u0000x\": 1}", Value::object({{"k", 1}})},
        {"{\"\": 1}", Value::object({{"", 1}})},
        {"{\"b\": 1, \"a\": [true, null, \"s\", 0.5, -2]}",
         Value::object({{"a", Value::list({true, Value(), "s", 0.5, -2})}, {"b", 1}})},
        {"[{\"x\": [[2]]}]",
         Value::list({Value::object({{"x", Value::list({Value::list({2})})}})})},
        // Only the root counts: what follows it is not examined.
        {"[1] trailing", Value::list({1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_PRED2(identical, fromJson(c.text), c.expected);
        // The serializer called directly must agree with the route through Value::fromText.
        EXPECT_PRED2(identical, JsonSerializer::instance().parse(std::string(c.text)), c.expected);
    }
}

TEST(JsonRead, TextEndsAtItsFirstZeroByte) {
    // The lengths are passed explicitly, because a std::string made from the bare literal would
    // already end at the zero. Here the bytes after it are dropped and [1] remains; in the last
    // case the cut leaves "[1,", which is incomplete and so Null.
    EXPECT_PRED2(identical, fromJson(std::string("[1]\0[2", 6)), Value::list({1}));
    EXPECT_TRUE(fromJson(std::string("\0[1]", 4)).isNull());
    EXPECT_TRUE(fromJson(std::string("[1,\0 2]", 7)).isNull());
}

TEST(JsonRead, TooDeepNestingIsNull) {
    auto nested = [](int depth) {
        return std::string(std::size_t(depth), '[') + "1" + std::string(std::size_t(depth), ']');
    };
    Value shallow = fromJson(nested(20));
    ASSERT_TRUE(shallow.isArray());
    const Value* inner = &shallow;
    // Twenty steps down pass the twenty brackets and end at the number 1.
    for (int i = 0; i < 20; ++i) inner = &inner->item(0);
    EXPECT_EQ(inner->asInt(), 1);

    // This text is well formed, so its depth is the one reason for the Null. The next is 100000
    // brackets that are never closed, which must also end in Null and not in a crash.
    EXPECT_TRUE(fromJson(nested(10000)).isNull());
    EXPECT_TRUE(fromJson(std::string(100000, '[')).isNull());
}

TEST(JsonRead, NullObjectReadsAsNull) {
    EXPECT_TRUE(JsonSerializer::instance().readJson(nullptr).isNull());
}

TEST(JsonBuffer, BadPointersAndLengthsGiveNull) {
    // The tail "xyz" lies outside the counted bytes when the length is 5. A length of -1 means up
    // to the terminating zero; the other negative lengths give Null.
    const char text[] = "[1,2]xyz";
    struct Case {
        const char* what;
        const char* data;
        int32_t length;
        Value expected;
    };
    const Case cases[] = {
        {"null data", nullptr, 5, Value()},
        {"null data, -1", nullptr, -1, Value()},
        {"null data, 0", nullptr, 0, Value()},
        {"null data, -2", nullptr, -2, Value()},
        {"length -2", text, -2, Value()},
        {"length -100", text, -100, Value()},
        {"length min", text, std::numeric_limits<int32_t>::min(), Value()},
        {"length 0", text, 0, Value()},
        {"length 3", text, 3, Value()},  // "[1," is incomplete
        {"length 5", text, 5, Value::list({1, 2})},
        {"length -1", "[1,2]", -1, Value::list({1, 2})},
        {"zero inside", "[1]\0[2]", 7, Value::list({1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Old content again, so the Null cases show that a refused buffer still clears the Value.
        Value v = Value::list({"old"});
        v.fromBuffer(c.data, c.length, Json);
        EXPECT_PRED2(identical, v, c.expected);
    }
}

TEST(JsonRoundTrip, WhatComesBack) {
    Value both = Value::list({1, "two"});
    both.member("m") = false;
    Value nested = Value::object(
        {{"list", Value::list({1, 2.5, "x"})}, {"obj", Value::object({{"k", Value()}})}});
    struct Case {
        const char* what;
        Value written;
        Value read;
    };
    // The two columns differ where JSON loses something: items beside members become members, an
    // empty array becomes Null, and a double within a millionth of its truncation becomes an
    // integer, as 3.0 does.
    const Case cases[] = {
        {"items and members", both, Value::object({{"0", 1}, {"1", "two"}, {"m", false}})},
        {"items only", Value::list({1, "two", Value()}), Value::list({1, "two", Value()})},
        {"empty array", Value::list({}), Value()},
        {"nested", nested, nested},
        {"true", Value(true), Value(true)},
        {"false", Value(false), Value(false)},
        {"integer", Value(int32_t(-123)), Value(int32_t(-123))},
        {"string", Value("str \"q\" \\ \n \x01 end"), Value("str \"q\" \\ \n \x01 end")},
        {"utf-8", Value("\xe2\x82\xac \xf0\x9f\x98\x80"), Value("\xe2\x82\xac \xf0\x9f\x98\x80")},
        {"whole number", Value(3.0), Value(int32_t(3))},
        {"near whole", Value(-5.0000001), Value(int32_t(-5))},
        {"fraction", Value(0.1), Value(0.1)},
        {"large", Value(1e300), Value(1e300)},
        {"tiny", Value(-4.9406564584124654e-324), Value(int32_t(0))},  // within a millionth of 0
        {"null", Value(), Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_PRED2(identical, fromJson(c.written.toText(Json)), c.read);
    }
}

TEST(JsonRoundTrip, FromTextOfItsOwnText) {
    Value v = withItemsAndMembers();
    // The text is finished before fromText starts to replace v, so a Value can be read from its
    // own output. The items 7 and Null return as members "0" and "1".
    v.fromText(v.toText(Json), Json);
    EXPECT_PRED2(identical, v, Value::object({{"0", 7}, {"1", Value()}, {"a", 2.5}, {"b", true}}));
}
