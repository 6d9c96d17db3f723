// Pretty XML: indented where an element holds only elements, the compact
// text elsewhere, and the same Value read back.

#include <Olvane.h>
#include <gtest/gtest.h>
#include <zemXML.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/TestValues.h"
#include "tests/XmlSamples.h"

using namespace olvane;
using olvane::testing::noBenchData;
using olvane::testing::printed;
using olvane::testing::readFile;
using olvane::testing::readText;
using olvane::testing::Tag;
using olvane::testing::xmlBenchFiles;
using olvane::testing::xmlSeedFiles;

namespace {

TEST(XmlPretty, IndentsElementsThatHoldOnlyElements) {
    struct Case {
        const char* json;
        const char* pretty;
    };
    const Case cases[] = {
        {R"({"r": null})", "<r/>"},
        {R"({"r": 42})", "<r>42</r>"},
        {R"({"r": {"a": 1}})", "<r>\n  <a>1</a>\n</r>"},
        {R"({"r": {"a": 1, "b": {"c": null, "d": "x y"}}})",
         "<r>\n  <a>1</a>\n  <b>\n    <c/>\n    <d>x y</d>\n  </b>\n</r>"},
        {R"({"r": {"v": [1, 2], "w": [{"x": 1}, null]}})",
         "<r>\n  <v>1</v>\n  <v>2</v>\n  <w>\n    <x>1</x>\n  </w>\n  <w/>\n</r>"},
        {R"({"r": {"t": " \n "}})", "<r>\n  <t> \n </t>\n</r>"},
        {R"({"r": [1, 2]})", "<r/>"},
    };
    for (const Case& c : cases) {
        Value value = readText(c.json, Json);
        EXPECT_EQ(value.toText(Xml, TextStyle::Pretty), c.pretty) << c.json;
        EXPECT_EQ(value.toText(Xml, TextStyle::Compact), value.toText(Xml)) << c.json;
    }
}

TEST(XmlPretty, WhatCompactCannotWritePrettyCannotEither) {
    for (const char* json : {"null", "\"x\"", "{}", R"({"a": 1, "b": 2})", R"({"r": {"a b": 1}})",
                             R"({"r": {"x": "\u0001"}})"}) {
        Value value = readText(json, Json);
        EXPECT_EQ(value.toText(Xml), "") << json;
        EXPECT_EQ(value.toText(Xml, TextStyle::Pretty), "") << json;
    }
}

TEST(XmlPretty, AnElementWithTextPrintsCompactWithAllBelowIt) {
    // Only a tree read from XML has both text and sub-tags.
    Tag root(zemXMLFromString("<r><x>t<a><b/></a></x><y><z>u</z></y></r>"));
    ASSERT_TRUE(root);
    EXPECT_STREQ(zemXMLToStringFormatted(root.get(), ZEM_XML_INDENT),
                 "<r>\n  <x>t<a><b/></a></x>\n  <y>\n    <z>u</z>\n  </y>\n</r>");
    EXPECT_STREQ(zemXMLToStringFormatted(root.get(), 0), zemXMLToString(root.get()));
    EXPECT_EQ(zemXMLToStringFormatted(root.get(), 2), nullptr);  // no such flag
}

TEST(XmlPretty, DeepTreesStayLinear) {
    // r = {a = {a = ... {a = 7}}}: indentation stops growing at 40 levels.
    const int depth = 100000;
    Value doc;
    Value* at = &doc.member("r");
    for (int i = 0; i < depth; ++i) at = &at->member("a");
    *at = 7;
    std::string pretty = doc.toText(Xml, TextStyle::Pretty);
    std::string deepest(2 * ZEM_XML_INDENT_LEVELS, ' ');
    EXPECT_NE(pretty.find("\n" + deepest + "<a>7</a>\n"), std::string::npos);
    EXPECT_EQ(pretty.find(deepest + "  <"), std::string::npos);
    EXPECT_LT(pretty.size(), std::size_t(depth) * (2 * 2 * ZEM_XML_INDENT_LEVELS + 20));
    olvane::testing::takeApart(doc);  // only the writer is on trial
    // Within what the reader takes, the text reads back.
    Value shallow;
    at = &shallow.member("r");
    for (int i = 0; i < 60; ++i) at = &at->member("a");
    *at = 7;
    Value back;
    back.fromText(shallow.toText(Xml, TextStyle::Pretty), Xml);
    EXPECT_EQ(back, shallow);
}

// The documents among files; how many there were.
int checkPrettyReadsBack(const std::vector<std::filesystem::path>& files) {
    int documents = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        Value value;
        value.fromText(readFile(path), Xml);
        if (value.isNull()) continue;  // a seed that is no document
        ++documents;
        // Writing drops what XML elements cannot tell apart (an attribute
        // v="" reads as an empty String, written as <v/> it reads as Null): the
        // pretty text reads as the compact one does.
        std::string compact = value.toText(Xml);
        std::string pretty = value.toText(Xml, TextStyle::Pretty);
        EXPECT_FALSE(pretty.empty());
        if (pretty.empty()) return documents;
        EXPECT_GE(pretty.size(), compact.size());
        Value back, compactBack;
        back.fromText(pretty, Xml);
        compactBack.fromText(compact, Xml);
        EXPECT_EQ(back, compactBack) << printed(back).substr(0, 300);
        EXPECT_EQ(back.toText(Xml), compact);
    }
    return documents;
}

TEST(XmlPretty, RealDocumentsReadBackTheSame) {
    EXPECT_GE(checkPrettyReadsBack(xmlSeedFiles()), 3);
}

TEST(XmlPretty, TheBenchDocumentsReadBackTheSame) {
    auto files = xmlBenchFiles();
    if (files.empty()) GTEST_SKIP() << noBenchData;
    EXPECT_EQ(checkPrettyReadsBack(files), int(files.size()));
}

}  // namespace
