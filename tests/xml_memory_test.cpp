// What XML reading and writing take from the heap: room for the tags a
// document holds, not for every '<' of its text; and nothing that grows with
// the document outlives the call (the one block a thread fills with tags may
// stay, and is the same size whatever was printed).

#include <Olvane.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "tests/TestAllocator.h"

using namespace olvane;
using olvane::testing::heldBlocks;
using olvane::testing::heldBytes;
using olvane::testing::takePeakBytes;

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct Markup {
    const char* name;
    std::string text;
    const char* content;  // the root's Value, as << prints it; "" for a long String

    friend void PrintTo(const Markup& m, std::ostream* out) { *out << m.name; }
};

// '<' that start no tag, a few million of them, in each place they may stand.
std::vector<Markup> markups() {
    const std::size_t n = 2'000'000;
    return {
        {"CDATA", "<r><![CDATA[" + std::string(2 * n, '<') + "]]></r>", ""},
        {"Comment", "<r><!--" + repeated("<a", n) + "--></r>", "null"},
        {"ProcessingInstruction", "<r><?p " + repeated("<a", n) + "?></r>", "null"},
        {"Doctype", "<!DOCTYPE r [<!ENTITY e '" + repeated("<a", n) + "'>]><r/>", "null"},
    };
}

class XmlReadMemory : public ::testing::TestWithParam<Markup> {};

TEST_P(XmlReadMemory, ReservesForTheTagsThereAre) {
    const Markup& m = GetParam();
    Value value;
    const std::size_t before = heldBytes();
    takePeakBytes();
    value.fromBuffer(m.text.data(), int32_t(m.text.size()), Xml);
    const std::size_t peak = takePeakBytes() - before;
    ASSERT_TRUE(value.isArray());
    const Value& root = value.member("r");
    if (*m.content == '\0') {
        EXPECT_EQ(root.type(), String);
    } else {
        std::ostringstream printed;
        printed << root;
        EXPECT_EQ(printed.str(), m.content);
    }
    // The text once in pugixml's buffer and once in the Value, and little else.
    EXPECT_LT(peak, 3 * m.text.size()) << peak << " bytes at the peak";
}

INSTANTIATE_TEST_SUITE_P(Markup, XmlReadMemory, ::testing::ValuesIn(markups()),
                         [](const auto& test) { return std::string(test.param.name); });

// A document of count records, each with a few fields, one of them to escape.
Value records(int count) {
    Value items;
    for (int i = 0; i < count; ++i) {
        Value& record = items.item(uint32_t(i));
        record.member("id") = i;
        record.member("name") = "record " + std::to_string(i);
        record.member("note") = "a < b & c";
        record.member("weight") = i * 0.25;
    }
    Value document;
    document.member("data").member("record") = std::move(items);
    return document;
}

struct Call {
    const char* what;
    std::function<void()> run;
};

TEST(XmlMemory, NothingThatGrowsWithTheDocumentOutlivesTheCall) {
    // About 1 MB of text: a printed text the thread could keep.
    const Value big = records(20'000);
    Value longName;
    longName.member("r").member(std::string(100'000, 'n')) = 1;
    const Call calls[] = {
        {"compact text", [&] { EXPECT_GT(big.toText(Xml).size(), 1'000'000u); }},
        {"pretty text", [&] { EXPECT_GT(big.toText(Xml, TextStyle::Pretty).size(), 1'000'000u); }},
        {"a name longer than a block", [&] { EXPECT_FALSE(longName.toText(Xml).empty()); }},
        {"reading",
         [&] {
             Value back;
             back.fromText(big.toText(Xml), Xml);
             EXPECT_EQ(back.member("data").member("record").itemCount(), 20'000u);
         }},
    };
    // The thread's first tags take its block, its first read what the
    // thread keeps of a read (room for a reason); from then on every call
    // must leave the heap as it found it.
    EXPECT_FALSE(Value::object({{"warm", 1}}).toText(Xml).empty());
    Value warm;
    TextError error;
    EXPECT_TRUE(warm.fromText("<warm/>", Xml, error));
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        const std::size_t blocks = heldBlocks(), bytes = heldBytes();
        call.run();
        EXPECT_EQ(heldBlocks(), blocks);
        EXPECT_EQ(heldBytes(), bytes);
    }
}

}  // namespace
