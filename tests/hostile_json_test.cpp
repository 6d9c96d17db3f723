// Hostile and broken JSON: every case reads as Null or as exactly what it
// holds, without a crash, and gives back all the memory it took. The
// sanitizer build runs the same cases under ASan, LSan and UBSan.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/JsonRoundTrip.h"
#include "tests/HostileInput.h"

using namespace olvane;
using namespace olvane::testing;

namespace {

// One item: a String of 100 MB of x, made only when checked.
Expectation isString100MiB() {
    return [](const Value& v) {
        // The counts are tested first, so item 0 is looked at only when it exists, and the 100 MiB
        // string to compare with is built only for a result of the right shape.
        if (v.itemCount() == 1 && v.memberCount() == 0 &&
            v.item(0).asString() == std::string(100 * MiB, 'x'))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << printed(v, 40);
    };
}

// Builds an object of count members whose names all differ, so that none replaces another and the
// member count read back must equal count. For 2 it gives {"k0":0,"k1":1}, for 0 it gives {}.
std::string manyMembers(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

std::vector<ReadCase> jsonCases() {
    // Each row gives a name, a maker of the bytes, and what the zero-terminated and the counted
    // read must yield. The makers are lambdas so that building the table does not build the 100 MB
    // inputs. Texts with a raw zero byte pass their length to std::string, which would otherwise
    // stop at that byte: "[1]\0[2" is 6 bytes. The closed nested arrays are balanced yet must read
    // as Null, so depth alone has to refuse them. Of a million members named k the last, 2, wins.
    // The 16 MB number must read as 2^64, which is UINT64_MAX rounded to a double.
    std::vector<ReadCase> cases = {
        {"empty", [] { return std::string(); }, isNull(), isNull()},
        {"white space only", [] { return std::string(" \t\r\n "); }, isNull(), isNull()},
        {"the text null", [] { return std::string("null"); }, isNull(), isNull()},
        {"invalid UTF-8 in a string passes through",
         [] { return std::string("[\"\xff\xfe\xc0\x80\"]"); },
         is(Value::list({"\xff\xfe\xc0\x80"})), is(Value::list({"\xff\xfe\xc0\x80"}))},
        {"invalid UTF-8 in a name passes through", [] { return std::string("{\"\xc3\x28\":1}"); },
         is(Value::object({{"\xc3\x28", 1}})), is(Value::object({{"\xc3\x28", 1}}))},
        {"invalid UTF-8 outside a string", [] { return std::string("\xff[1]"); }, isNull(),
         isNull()},
        {"zero byte before the document", [] { return std::string("\0[1]", 4); }, isNull(),
         isNull()},
        {"zero byte inside a string", [] { return std::string("[\"a\0b\"]", 7); }, isNull(),
         isNull()},
        {"zero byte between items", [] { return std::string("[1,\0 2]", 7); }, isNull(), isNull()},
        {"zero byte after the document", [] { return std::string("[1]\0[2", 6); },
         is(Value::list({1})), is(Value::list({1}))},
        {"escaped zero ends a string and a name",
         [] { return std::string("{\"a\\u0000b\":\"x\\u0000y\"}"); },
         is(Value::object({{"a", "x"}})), is(Value::object({{"a", "x"}}))},
        {"lone surrogate escapes", [] { return std::string("[\"\\ud800\",\"\\udc00\"]"); },
         hasItems(2), hasItems(2)},
        {"100 MB of white space around an array",
         [] { return std::string(100 * MiB, ' ') + "[1]" + std::string(16, ' '); },
         is(Value::list({1})), is(Value::list({1}))},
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
         [] { return "{" + repeat("\"k\":1,", 999999) + "\"k\":2}"; },
         is(Value::object({{"k", 2}})), is(Value::object({{"k", 2}}))},
        {"a 16 MB name", [] { return "{\"" + std::string(16 * MiB, 'n') + "\":true}"; },
         hasMemberNamed(std::string(16 * MiB, 'n')), hasMemberNamed(std::string(16 * MiB, 'n'))},
        {"a 16 MB number", [] { return "[" + std::string(16 * MiB, '7') + "]"; },
         is(Value::list({18446744073709551616.0})), is(Value::list({18446744073709551616.0}))},
        {"a 16 MB fraction", [] { return "[0." + std::string(16 * MiB, '3') + "]"; },
         is(Value::list({1.0 / 3.0})), is(Value::list({1.0 / 3.0}))},
    };
    // The rows leave the format out, so it is set here. The loop needs the reference: a copy would
    // leave the cases in the vector unchanged.
    for (ReadCase& c : cases) c.format = Json;
    return cases;
}

}  // namespace

// The names must still differ once caseName has made test names of them, because googletest
// refuses duplicates within a suite.
INSTANTIATE_TEST_SUITE_P(Json, HostileRead, ::testing::ValuesIn(jsonCases()), caseName);

TEST(HostileJson, EveryTruncationReadsAsNull) {
    Value expected;
    expected.member("id") = "A-1";
    expected.member("n").item(0) = -1.5;
    expected.member("n").item(1) = true;
    expected.member("n").item(2).member("k") = "\xc3\xa9\"";
    // Calling item(3) without assigning is enough to add a Null item. Without this line n would
    // hold three items and not match the whole document.
    expected.member("n").item(3);  // the trailing null
    // The document must end with the brace that closes it. With white space after that brace, a
    // proper prefix would already be complete and would not read as Null.
    everyTruncationReadsNull(Json, R"({"id":"A-1","n":[-1.5e0,true,{"k":"\u00e9\""},null]})",
                             expected);
}

TEST(HostileJson, LengthsAndPointersOutsideTheTextReadAsNull) {
    // The text is itself a complete document, so a Null result comes from the length or pointer
    // passed with it.
    lengthsOutsideTheTextReadNull(Json, "[1,2]");
}

TEST(HostileJson, HugeValuesWriteAndReadBack) {
    struct {
        const char* name;
        std::function<Value()> make;
    } cases[] = {
        {"a 100 MB string", [] { return Value::list({std::string(100 * MiB, 's')}); }},
        {"a 16 MB name",
         [] {
             return Value::object({{std::string(16 * MiB, 'n'), 1}});
         }},
        {"a million members",
         [] {
             Value v;
             for (int i = 0; i < 1000000; ++i) v.member("m" + std::to_string(i)) = i;
             return v;
         }},
        {"a million items beside a member",
         [] {
             Value v;
             // The added half gives every item a fraction, so that each is written as a Number and
             // not as an Integer.
             for (uint32_t i = 0; i < 1000000; ++i) v.item(i) = double(i) + 0.5;
             v.member("x") = "y";
             return v;
         }},
        {"strings with every byte value",
         [] {
             Value v;
             std::string all;
             // Starts at 1 because a zero byte ends a string when it is read back, as the escaped
             // zero case above shows. The other 255 values include bytes that are not valid UTF-8.
             for (int b = 1; b < 256; ++b) all += char(b);
             v.member(all) = all;
             v.item(0) = all;
             return v;
         }},
    };
    // Whatever the first use of the format allocates and keeps must exist before the first
    // measurement, or the first case would count it as growth.
    warmUp(Json);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = heapInUse();
        {
            // The value is made inside this block, so that it, the text and the value read back
            // are all destroyed before the heap is measured again.
            Value value = c.make();
            std::string text = value.toText(Json);
            // A failure here leaves the whole test, so the cases after it do not run.
            ASSERT_FALSE(text.empty());
            Value back;
            back.fromText(text, Json);
            // The comparison is with jsonRoundTrip(value) and not with value, since a JSON array
            // or object cannot directly hold both items and members, as the last two cases do.
            EXPECT_EQ(back, jsonRoundTrip(value)) << printed(back);
        }
        EXPECT_LE(heapInUse(), before + heapSlack);
    }
}
