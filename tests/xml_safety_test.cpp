// Hostile documents: external entities, entity expansion and deep nesting.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "XmlShapes.h"
#include "platform/zemXML.h"
#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::printed;
using olvane::testing::readText;
using olvane::testing::repeat;

namespace {

// Feeds documents built to exhaust or mislead an XML reader through readText, and for depth also
// through zemXMLFromString, then checks what comes back. Entity references must stay in the text
// as written, and nesting beyond ZEM_XML_MAX_DEPTH must give a null Value and a null root.
// nested() builds the depth cases: nested(2, "1") is <a><a>1</a></a>, so levels counts the root as
// well.
std::string nested(int levels, const char* inner = "") {
    return repeat("<a>", levels) + inner + repeat("</a>", levels);
}

}  // namespace

TEST(XmlSafety, ExternalEntitiesAreNotLoaded) {
    std::string path = ::testing::TempDir() + "olvane_xxe_secret.txt";
    {
        // The inner scope closes the stream, so the marker is on disk before a document that
        // points to it is read.
        std::ofstream secret(path);
        secret << "SECRET-7f3a";
    }
    // The file is offered as a general entity, a parameter entity, an external DTD, and a bare
    // path used in an attribute and a sub-element. In the second and third documents xxe has no
    // declaration of its own, and its reference must still be kept.
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://" + path + "\">]><r>&xxe;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + path + "\"> %p;]><r>&xxe;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + path + "\"><r>&xxe;</r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + path +
            "\">]><r a=\"&xxe;\"><b>&xxe;</b></r>",
    };
    for (const std::string& doc : documents) {
        Value v = readText(doc, Xml);
        std::string shape = printed(v);
        EXPECT_EQ(shape.find("SECRET"), std::string::npos) << doc;
        EXPECT_NE(shape.find("&xxe;"), std::string::npos) << shape;  // kept as written
    }
    // The loop checks with EXPECT, which does not return on failure, so the file is removed even
    // when a document fails.
    std::remove(path.c_str());
}

TEST(XmlSafety, EntitiesAreNotExpanded) {
    std::string lol = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    // Each entity holds ten references to the one before, so lol9 stands for 10^9 copies of "lol",
    // about 3 GB if expanded.
    for (int i = 1; i <= 9; ++i) {
        lol += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) lol += "&lol" + (i > 1 ? std::to_string(i - 1) : "") + ";";
        lol += "\">";
    }
    lol += "]><lolz>&lol9;</lolz>";
    Value v = readText(lol, Xml);
    EXPECT_EQ(printed(v), "[lolz: \"&lol9;\"]");
    // Only what XML itself defines is replaced.
    EXPECT_EQ(printed(readText("<!DOCTYPE r [<!ENTITY amp2 \"&amp;\">]><r>&amp2;&amp;</r>", Xml)),
              "[r: \"&amp2;&\"]");
}

TEST(XmlSafety, DeepDocumentsGiveNull) {
    struct Case {
        const char* what;
        std::string text;
        bool read;
    };
    // Depth counts the longest path and not the number of tags: w plus MAX - 1 levels is at the
    // limit, and so is w, b and MAX - 2 levels. In the last case w plus MAX levels is one too
    // deep, though the first branch is shallow.
    const Case cases[] = {
        {"at the limit", nested(ZEM_XML_MAX_DEPTH, "1"), true},
        {"one level deeper", nested(ZEM_XML_MAX_DEPTH + 1, "1"), false},
        {"1 MB of nesting", nested(150000), false},
        {"1 MB of open tags", repeat("<a>", 350000), false},
        {"wide at the limit",
         "<w>" + nested(ZEM_XML_MAX_DEPTH - 1) + "<b>" + nested(ZEM_XML_MAX_DEPTH - 2) + "</b></w>",
         true},
        {"wide, deeper on its last branch", "<w>" + nested(10) + nested(ZEM_XML_MAX_DEPTH) + "</w>",
         false},
    };
    for (const Case& c : cases) {
        Value v = readText(c.text, Xml);
        EXPECT_EQ(!v.isNull(), c.read) << c.what;
        // The tag library has to draw the line at the same depth as the Value reader.
        zemXMLTag root = zemXMLFromString(c.text.c_str());
        EXPECT_EQ(root != nullptr, c.read) << c.what;
        zemDeleteXMLTag(root);
    }
    // The deepest readable document comes through whole.
    Value deep = readText(nested(ZEM_XML_MAX_DEPTH, "1"), Xml);
    const Value* at = &deep.member("a");
    // Starts at 1 because member("a") above already reached the first level, so the walk ends on
    // the innermost tag, whose text "1" reads as an Integer.
    for (int i = 1; i < ZEM_XML_MAX_DEPTH; ++i) at = &at->member("a");
    EXPECT_EQ(at->type(), Integer);
}
