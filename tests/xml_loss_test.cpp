// xmlLoss: what the XML text of a Value leaves out, and where; nothing for
// the Values XML holds, which include everything the XML reader makes.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/TestValues.h"
#include "tests/ThreadStack.h"
#include "tests/XmlSamples.h"

using namespace olvane;
using olvane::testing::noBenchData;
using olvane::testing::printed;
using olvane::testing::readFile;
using olvane::testing::readText;
using olvane::testing::xmlBenchFiles;
using olvane::testing::xmlSeedFiles;

namespace {

// Takes a std::string so that bytes after a zero byte reach the Value. It also serves for other
// bytes, such as the encoded surrogate in losses, and puts them in unchanged, without a parser in
// between.
Value withZeroByte(const char* name, std::string bytes) {
    Value doc;
    doc.member("r").member(name) = Value(bytes);
    return doc;
}

// Sets the double directly, because JSON has no way to write NaN or the infinities.
Value numberAt(const char* name, double number) {
    Value doc;
    doc.member("r").member(name) = number;
    return doc;
}

// loss is the complete message, "" where nothing is lost. It is independent of written: pi loses
// digits and is still written, whereas a control character stops the writing altogether.
struct Loss {
    const char* name;
    Value value;
    const char* loss;
    bool written;  // whether toText(Xml) still writes a text
};

std::vector<Loss> losses() {
    // The length 3 keeps the zero byte in the name; from a plain literal the name would be just
    // "a".
    Value zeroName;
    zeroName.member("r").member(std::string("a\0b", 3)) = 1;
    // An item is written as an element named after its list, so items inside an item have no name
    // to go by. Here w[1] is such an item, and the 5 below it is what gets lost.
    Value deepItems;
    deepItems.member("r").member("v").item(0).member("w").item(1).item(0) = 5;
    return {
        {"items of the root's content", readText(R"({"orders":[{"id":1},{"id":2}]})", Json),
         "the items of orders", true},
        {"members and a list, all written", readText(R"({"r":{"a":1,"v":[1,{"b":2}]}})", Json), "",
         true},
        {"items of an item", deepItems, "the items of r.v[0].w[1]", true},
        {"a list's own members",
         [] {
             // JSON cannot express an Array with both items and members, so the member is added
             // afterwards. The items survive as repeated elements and w is lost.
             Value v = readText(R"({"r":{"v":[1, 2]}})", Json);
             v.member("r").member("v").member("w") = 3;
             return v;
         }(),
         "the members of r.v", true},
        {"items of an Array that also has members",
         [] {
             // The reverse order of the row above: the member b is there first and the item comes
             // later. The outcome is the same, so it does not depend on which was added first.
             Value v = readText(R"({"r":{"a":{"b":1}}})", Json);
             v.member("r").member("a").item(0) = 9;
             return v;
         }(),
         "the members of r.a", true},  // a member holding items is a list
        {"a name with a space", readText(R"({"r":{"a b":1}})", Json),
         "the name \"a b\" in r: no XML name", false},
        {"a root name that is no XML name", readText(R"({"a b":1})", Json),
         "the name \"a b\" of the root: no XML name", false},
        {"an empty name", readText(R"({"r":{"x":{"":1}}})", Json),
         "the name \"\" in r.x: no XML name", false},
        {"a name starting with a digit, in a list item",
         readText(R"({"r":{"v":[{"0":1}, 2]}})", Json), "the name \"0\" in r.v[0]: no XML name",
         false},
        {"a name cut at a zero byte", zeroName, "the name \"a\\0b\" in r: cut at a zero byte",
         true},
        {"a control character", readText(R"({"r":{"x":"a\u0001"}})", Json),
         "the text of r.x: U+0001 is no XML character", false},
        {"U+FFFE", readText(R"({"r":{"x":"\ufffe"}})", Json),
         "the text of r.x: U+FFFE is no XML character", false},
        {"an encoded surrogate", withZeroByte("x", "\xed\xa0\x80"),
         "the text of r.x: U+D800 is no XML character", false},
        {"bytes after a zero byte", withZeroByte("x", std::string("ab\0cd", 5)),
         "the text of r.x after its zero byte", true},
        {"a number with more digits than XML keeps", numberAt("x", 123456789012345678.0),
         "the number of r.x: 123456789012345680 becomes 1.2345678901235e+17", true},
        {"pi", numberAt("pi", 3.141592653589793),
         "the number of r.pi: 3.141592653589793 becomes 3.1415926535898", true},
        {"a sum that is no short decimal", numberAt("s", 0.1 + 0.2),
         "the number of r.s: 0.30000000000000004 becomes 0.3", true},
        {"NaN in a list",
         [] {
             Value v;
             v.member("r").member("v") = Value::list({1, std::nan("")});
             return v;
         }(),
         "the number of r.v[1]: nan becomes the text \"nan\"", true},
        {"the infinities",
         [] {
             // Two losses in one Value: the message describes the first, r.a, and only counts r.b
             // in "(and 1 more)".
             Value v = numberAt("a", HUGE_VAL);
             v.member("r").member("b") = -HUGE_VAL;
             return v;
         }(),
         "the number of r.a: inf becomes the text \"inf\" (and 1 more)", true},
        {"a place with names that need quotes",
         readText(R"({"r":{"a.b":{"c":[1,{"d":[[7]]}]}}})", Json),
         "the items of r[\"a.b\"].c[1].d[0]", true},
        {"more than one loss", readText(R"({"r":{"a":[[1]],"b":[[2]],"c":[[3]]}})", Json),
         "the items of r.a[0] (and 2 more)", true},
        {"not an Array", Value("x"),
         "the whole Value: a document is an Array with one member (the root element) and no "
         "items; this is a String",
         false},
        {"Null", Value(),
         "the whole Value: a document is an Array with one member (the root element) and no "
         "items; this is Null",
         false},
        {"two members", readText(R"({"a":1,"b":2})", Json),
         "the whole Value: a document is an Array with one member (the root element) and no "
         "items; this is an Array with 2 members and 0 items",
         false},
        {"items at the top",
         [] {
             // The single member r would make a document by itself; the item beside it is what
             // rules the whole Value out.
             Value v = readText(R"({"r":1})", Json);
             v.item(0) = 1;
             return v;
         }(),
         "the whole Value: a document is an Array with one member (the root element) and no "
         "items; this is an Array with 1 member and 1 item",
         false},
    };
}

TEST(XmlLoss, TellsWhatIsLeftOutAndWhere) {
    for (const Loss& c : losses()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xmlLoss(c.value), c.loss) << printed(c.value);
        // toText reports failure by an empty text, so emptiness is compared with written.
        EXPECT_EQ(!c.value.toText(Xml).empty(), c.written);
    }
}

TEST(XmlLoss, KindsThatReadBackAsOthersAreNoLoss) {
    // The text holds them; reading gives them other kinds.
    const char* json[] = {
        R"({"r":null})",
        R"({"r":{"t":true,"n":2.5,"z":3.0,"i":-7,"s":"42"}})",
        R"({"r":{"e":"","a":{},"l":[]}})",
        R"({"r":{"v":[1]}})",
        R"({"r":{"v":[null, 1, [], {"a":1}]}})",
        R"({"r":{"x":"a < b & c \t\r\n"}})",
        R"({"r":{"a-b":1,"c:d":2,"e.f":3,"\u00e9":4}})",
        // Strings that read back as Integers, and Numbers that 14 digits hold.
        R"({"r":{"s":"007","t":" 7 ","u":"0x1F"}})",
        R"({"r":{"a":0.1,"b":1e300,"c":-0.0,"d":1e-7,"e":12345678901234,"f":-2.5e-300}})",
    };
    for (const char* j : json) {
        // The String "42", for instance, is written as <s>42</s>, which reads back as an Integer.
        // The characters are all in the text, so xmlLoss must stay silent. Numbers are fine up to
        // 14 digits: 12345678901234 fits, while the 16 digits of pi in losses do not.
        Value v = readText(j, Json);
        EXPECT_EQ(xmlLoss(v), "") << j;
        // No loss must also mean that a text is written, since an unwritten Value would lose
        // everything.
        EXPECT_FALSE(v.toText(Xml).empty()) << j;
    }
}

// The documents among files; how many there were.
int checkNothingLost(const std::vector<std::filesystem::path>& files) {
    int documents = 0;
    for (const auto& path : files) {
        Value value;
        value.fromText(readFile(path), Xml);
        // Seeds that are no documents are passed over without being counted. The callers check the
        // returned count, because a reader that refused every file would otherwise look like a
        // success.
        if (value.isNull()) continue;
        ++documents;
        EXPECT_EQ(xmlLoss(value), "") << path.filename();
        EXPECT_FALSE(value.toText(Xml).empty()) << path.filename();
    }
    return documents;
}

TEST(XmlLoss, NothingInWhatTheReaderMakes) {
    // A lower bound only, as the seeds may include texts that do not read; the bench files below
    // must all be documents.
    EXPECT_GE(checkNothingLost(xmlSeedFiles()), 3);
}

TEST(XmlLoss, NothingInWhatTheReaderMakesOfTheBenchFiles) {
    auto files = xmlBenchFiles();
    if (files.empty()) GTEST_SKIP() << noBenchData;
    EXPECT_EQ(checkNothingLost(files), int(files.size()));
}

TEST(XmlLoss, AMillionLevelsOnASmallStack) {
    Value doc;
    // at always points to the Value made last, and only that one gets a new member, so the walk
    // never returns to a parent.
    Value* at = &doc.member("r");
    for (int i = 0; i < 1000000; ++i) at = &at->member("a");
    at->item(0).item(0) = 1;  // a list whose one item has items
    std::string loss;
    // Half a MiB for a million levels is about half a byte of stack per level, so a search that
    // called itself for each level would overflow. The document is built outside, on the normal
    // stack.
    olvane::testing::runWithStack(olvane::testing::kHalfMiB, [&] { loss = xmlLoss(doc); });
    // The path keeps its two ends and replaces the middle by "...", so the message stays short at
    // any depth while still showing the [0] where the loss is.
    EXPECT_EQ(loss, "the items of r.a.a.a.a.a.a.a.a.a...a.a.a.a.a.a.a.a.a[0]");
    olvane::testing::takeApart(doc);  // only xmlLoss is on trial here
}

}  // namespace
