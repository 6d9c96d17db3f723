// Hostile and broken input for the text readers: every case reads as Null or
// as exactly what it holds, without a crash, and gives back all the memory it
// took. The sanitizer build runs the same cases under ASan, LSan and UBSan.
//
// Each format has its own table of cases; the XML table joins the JSON one
// once the XML mapping reads text.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/HeapInUse.h"
#include "tests/JsonRoundTrip.h"
#include "tests/SameValue.h"

using namespace olvane;
using olvane::testing::describe;
using olvane::testing::heapInUse;
using olvane::testing::sameValue;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

// glibc counts the small blocks its per-thread cache holds on to as in use,
// so a few KiB may stay behind after a clean call. Any real loss here is of
// megabytes; small leaks are LeakSanitizer's to find in the sanitizer build.
constexpr std::size_t heapSlack = 64 * 1024;

using Expectation = std::function<AssertionResult(const Value&)>;

struct ReadCase {
    const char* name;
    std::function<std::string()> bytes;  // made when the case runs: some are 100 MB
    Expectation text;     // fromText, and fromBuffer with -1 (both stop at a zero byte)
    Expectation counted;  // fromBuffer with all the bytes
    SerialFormat format = Json;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

Expectation isNull() {
    return [](const Value& v) {
        return v.isNull() ? AssertionSuccess() : AssertionFailure() << describe(v);
    };
}

Expectation is(Value expected) {
    return [expected](const Value& v) {
        return sameValue(v, expected)
                   ? AssertionSuccess()
                   : AssertionFailure() << describe(v) << ", expected " << describe(expected);
    };
}

// One item: a String of 100 MB of x, made only when checked.
Expectation isString100MiB() {
    return [](const Value& v) {
        if (v.itemCount() == 1 && v.memberCount() == 0 &&
            v.item(0).asString() == std::string(100 * MiB, 'x'))
            return AssertionSuccess();
        return AssertionFailure() << describe(v, 40);
    };
}

// An Array of items only, or of members only, with that many.
Expectation hasItems(uint32_t count) {
    return [count](const Value& v) {
        if (v.isArray() && v.itemCount() == count && v.memberCount() == 0)
            return AssertionSuccess();
        return AssertionFailure() << v.itemCount() << " items, " << v.memberCount() << " members";
    };
}

Expectation hasMembers(uint32_t count) {
    return [count](const Value& v) {
        if (v.isArray() && v.memberCount() == count && v.itemCount() == 0)
            return AssertionSuccess();
        return AssertionFailure() << v.itemCount() << " items, " << v.memberCount() << " members";
    };
}

Expectation hasMemberNamed(const std::string& name) {
    return [name](const Value& v) {
        if (v.memberCount() == 1 && v.itemCount() == 0 && v.memberBegin()->first == name)
            return AssertionSuccess();
        return AssertionFailure() << describe(v, 40);
    };
}

Value items(std::vector<Value> values) {
    Value v;
    for (uint32_t i = 0; i < values.size(); ++i) v.item(i) = values[i];
    return v;
}

Value oneMember(const std::string& name, const Value& content) {
    Value v;
    v.member(name) = content;
    return v;
}

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string manyMembers(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// (The XML table, xmlCases(), joins here once the XML mapping reads text.)
std::vector<ReadCase> jsonCases() {
    return {
        {"empty", [] { return std::string(); }, isNull(), isNull()},
        {"white space only", [] { return std::string(" \t\r\n "); }, isNull(), isNull()},
        {"the text null", [] { return std::string("null"); }, isNull(), isNull()},
        {"invalid UTF-8 in a string passes through",
         [] { return std::string("[\"\xff\xfe\xc0\x80\"]"); }, is(items({"\xff\xfe\xc0\x80"})),
         is(items({"\xff\xfe\xc0\x80"}))},
        {"invalid UTF-8 in a name passes through", [] { return std::string("{\"\xc3\x28\":1}"); },
         is(oneMember("\xc3\x28", 1)), is(oneMember("\xc3\x28", 1))},
        {"invalid UTF-8 outside a string", [] { return std::string("\xff[1]"); }, isNull(),
         isNull()},
        {"zero byte before the document", [] { return std::string("\0[1]", 4); }, isNull(),
         isNull()},
        {"zero byte inside a string", [] { return std::string("[\"a\0b\"]", 7); }, isNull(),
         isNull()},
        {"zero byte between items", [] { return std::string("[1,\0 2]", 7); }, isNull(), isNull()},
        {"zero byte after the document", [] { return std::string("[1]\0[2", 6); }, is(items({1})),
         is(items({1}))},
        {"escaped zero ends a string and a name",
         [] { return std::string("{\"a\\u0000b\":\"x\\u0000y\"}"); }, is(oneMember("a", "x")),
         is(oneMember("a", "x"))},
        {"lone surrogate escapes", [] { return std::string("[\"\\ud800\",\"\\udc00\"]"); },
         hasItems(2), hasItems(2)},
        {"100 MB of white space around an array",
         [] { return std::string(100 * MiB, ' ') + "[1]" + std::string(16, ' '); }, is(items({1})),
         is(items({1}))},
        {"a 100 MB string", [] { return "[\"" + std::string(100 * MiB, 'x') + "\"]"; },
         isString100MiB(), isString100MiB()},
        {"100 MB of an unclosed string", [] { return "[\"" + std::string(100 * MiB, 'x'); },
         isNull(), isNull()},
        {"100 MB of garbage", [] { return std::string(100 * MiB, '\x9c'); }, isNull(), isNull()},
        {"a million nested arrays", [] { return std::string(1000000, '['); }, isNull(), isNull()},
        {"a million nested arrays, closed",
         [] { return std::string(1000000, '[') + std::string(1000000, ']'); }, isNull(), isNull()},
        {"a million nested objects", [] { return repeat("{\"a\":", 1000000); }, isNull(), isNull()},
        {"a million members", [] { return manyMembers(1000000); }, hasMembers(1000000),
         hasMembers(1000000)},
        {"a million items", [] { return "[" + repeat("0,", 999999) + "0]"; }, hasItems(1000000),
         hasItems(1000000)},
        {"a million members of one name",
         [] { return "{" + repeat("\"k\":1,", 999999) + "\"k\":2}"; }, is(oneMember("k", 2)),
         is(oneMember("k", 2))},
        {"a 16 MB name", [] { return "{\"" + std::string(16 * MiB, 'n') + "\":true}"; },
         hasMemberNamed(std::string(16 * MiB, 'n')), hasMemberNamed(std::string(16 * MiB, 'n'))},
        {"a 16 MB number", [] { return "[" + std::string(16 * MiB, '7') + "]"; },
         is(items({INT32_MAX})), is(items({INT32_MAX}))},
        {"a 16 MB fraction", [] { return "[0." + std::string(16 * MiB, '3') + "]"; },
         is(items({1.0 / 3.0})), is(items({1.0 / 3.0}))},
    };
}

// The first use of a format makes its serializer, which registers its
// destruction at exit: do that before any heap is compared.
void warmUp(SerialFormat format) {
    Value v;
    v.fromText("[1]", format);
    v.fromBuffer("[1]", 3, format);
    v.toText(format);
}

// Reads c through every entry point and checks what each gives, and that the
// heap is back where it was once the bytes and the results are gone.
void readEveryWay(SerialFormat format, const ReadCase& c) {
    SCOPED_TRACE(c.name);
    std::size_t before = heapInUse();
    {
        std::string bytes = c.bytes();
        Value text;
        text.fromText(bytes, format);
        EXPECT_TRUE(c.text(text)) << "fromText";
        text.clear();

        Value terminated;
        terminated.fromBuffer(bytes.c_str(), -1, format);
        EXPECT_TRUE(c.text(terminated)) << "fromBuffer, -1";
        terminated.clear();

        // A heap block of exactly the bytes, so that a read past them shows under ASan.
        std::vector<char> exact(bytes.begin(), bytes.end());
        std::string().swap(bytes);
        Value counted;
        counted.fromBuffer(exact.data(), int32_t(exact.size()), format);
        EXPECT_TRUE(c.counted(counted)) << "fromBuffer, " << exact.size() << " bytes";
    }
    std::size_t after = heapInUse();
    EXPECT_LE(after, before + heapSlack) << "heap grew from " << before << " to " << after;
}

// Every proper prefix of a document that ends where its top level closes is
// incomplete and reads as Null; the whole document reads as expected.
void everyTruncationReadsNull(SerialFormat format, const std::string& document,
                              const Value& expected) {
    for (std::size_t length = 0; length < document.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        std::string prefix = document.substr(0, length);
        Value text;
        text.fromText(prefix, format);
        EXPECT_TRUE(text.isNull()) << describe(text);
        Value counted;
        // A heap copy of exactly the prefix, so a read past it shows under ASan.
        std::vector<char> exact(prefix.begin(), prefix.end());
        counted.fromBuffer(exact.data(), int32_t(exact.size()), format);
        EXPECT_TRUE(counted.isNull()) << describe(counted);
    }
    Value whole;
    whole.fromBuffer(document.data(), int32_t(document.size()), format);
    EXPECT_TRUE(sameValue(whole, expected)) << describe(whole);
}

}  // namespace

class HostileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HostileRead, ReadsNullOrWhatTheBytesHold) {
    warmUp(GetParam().format);
    readEveryWay(GetParam().format, GetParam());
}

std::string caseName(const ::testing::TestParamInfo<ReadCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Json, HostileRead, ::testing::ValuesIn(jsonCases()), caseName);

TEST(HostileJson, EveryTruncationReadsAsNull) {
    Value expected;
    expected.member("id") = "A-1";
    expected.member("n").item(0) = -1.5;
    expected.member("n").item(1) = true;
    expected.member("n").item(2).member("k") = "\xc3\xa9\"";
    everyTruncationReadsNull(Json, R"({"id":"A-1","n":[-1.5e0,true,{"k":"\u00e9\""},null]})", [&] {
        Value v = expected;
        v.member("n").item(3);  // the trailing null item
        return v;
    }());
}

TEST(HostileJson, LengthsAndPointersOutsideTheTextReadAsNull) {
    const char text[] = "[1,2]";
    struct {
        const char* name;
        const char* data;
        int32_t length;
    } cases[] = {
        {"zero length", text, 0},
        {"length -2", text, -2},
        {"smallest length", text, INT32_MIN},
        {"null data, zero length", nullptr, 0},
        {"null data, -1", nullptr, -1},
        {"null data, a length", nullptr, 5},
        {"length short of the end", text, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = "previous content";
        v.fromBuffer(c.data, c.length, Json);
        EXPECT_TRUE(v.isNull()) << describe(v);
    }
    Value terminated;
    terminated.fromBuffer(text, -1, Json);
    EXPECT_TRUE(sameValue(terminated, items({1, 2})));
}

TEST(HostileJson, HugeValuesWriteAndReadBack) {
    struct {
        const char* name;
        std::function<Value()> make;
    } cases[] = {
        {"a 100 MB string", [] { return items({std::string(100 * MiB, 's')}); }},
        {"a 16 MB name", [] { return oneMember(std::string(16 * MiB, 'n'), 1); }},
        {"a million members",
         [] {
             Value v;
             for (int i = 0; i < 1000000; ++i) v.member("m" + std::to_string(i)) = i;
             return v;
         }},
        {"a million items beside a member",
         [] {
             Value v;
             for (uint32_t i = 0; i < 1000000; ++i) v.item(i) = double(i) + 0.5;
             v.member("x") = "y";
             return v;
         }},
        {"strings with every byte value",
         [] {
             Value v;
             std::string all;
             for (int b = 1; b < 256; ++b) all += char(b);
             v.member(all) = all;
             v.item(0) = all;
             return v;
         }},
    };
    warmUp(Json);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = heapInUse();
        {
            Value value = c.make();
            std::string text = value.toText(Json);
            ASSERT_FALSE(text.empty());
            Value back;
            back.fromText(text, Json);
            EXPECT_TRUE(sameValue(back, olvane::testing::jsonRoundTrip(value))) << describe(back);
        }
        EXPECT_LE(heapInUse(), before + heapSlack);
    }
}
