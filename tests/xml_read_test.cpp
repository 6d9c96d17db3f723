// Reading XML into Values, and round trips.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "XmlShapes.h"
#include "serial/XmlSerializer.h"
#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::printed;

namespace {

// The cases compare printed text because it shows the kind as well as the content: Strings have
// quotes, so 42 and "42" differ, and an empty String differs from null.
std::string read(const std::string& xml) {
    return printed(XmlSerializer::instance().parse(xml));
}

struct ReadCase {
    const char* xml;
    const char* value;
};

// EXPECT_EQ lets the remaining cases run after a failure, and the XML text in the message tells
// which one failed.
void runCases(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) EXPECT_EQ(read(c.xml), c.value) << c.xml;
}

}  // namespace

TEST(XmlRead, TextWithoutADocumentIsNull) {
    runCases({
        {"", "null"},
        {"   ", "null"},
        {"abc", "null"},
        {"<r>", "null"},
        {"<r><a></r>", "null"},
        {"<r></s>", "null"},
        {"<r/><s/>", "null"},
        {"text<r/>", "null"},
        {"<r/>text", "null"},
        {"<!-- only a comment -->", "null"},
        {"<1r/>", "null"},
    });
    // Looks at the Value itself, since the cases above see only the word null in print.
    Value v = XmlSerializer::instance().parse("<r>");
    EXPECT_TRUE(v.isNull());
}

// Text, comments and processing instructions around the root leave no trace in the Value. Prefixes
// stay part of the name, and an xmlns attribute is an ordinary member. Members print in name order
// here, not in the order of the document.
TEST(XmlRead, TheRootIsTheOneMember) {
    runCases({
        {"<r>42</r>", "[r: 42]"},
        {"<r/>", "[r: null]"},
        {"<r></r>", "[r: null]"},
        {"<?xml version=\"1.0\"?>\n<!-- c -->\n<r>x</r>\n<?pi?>\n", "[r: \"x\"]"},
        {"\xef\xbb\xbf<r>1</r>", "[r: 1]"},
        {"<r id=\"7\"><name>x</name></r>", "[r: [id: 7, name: \"x\"]]"},
        {"<r><a><b>1</b></a><c/></r>", "[r: [a: [b: 1], c: null]]"},
        {"<ns:r xmlns:ns=\"u\"><ns:a>1</ns:a></ns:r>",
         "[\"ns:r\": [\"ns:a\": 1, \"xmlns:ns\": \"u\"]]"},
    });
}

// Whether a repeated name starts a list depends on the slot. In <v/><v/><v>1</v><v>2</v> the slot
// is Null until 1 takes it over, and 2 then makes the list [1, 2]. In <v>1</v><v/><v>2</v> the
// slot is already a list when 2 arrives, so the null in the middle stays. An empty attribute is a
// String, not Null, and therefore keeps its place.
TEST(XmlRead, RepeatedNamesBecomeLists) {
    runCases({
        {"<r><v>1</v><v>2</v><v>3</v></r>", "[r: [v: [1, 2, 3]]]"},
        {"<r><v>1</v><w/><v>x</v></r>", "[r: [v: [1, \"x\"], w: null]]"},
        {"<r><p><x>1</x></p><p><x>2</x></p></r>", "[r: [p: [[x: 1], [x: 2]]]]"},
        // A slot that still reads as Null is taken over by the next one.
        {"<r><v/><v>1</v></r>", "[r: [v: 1]]"},
        {"<r><v/><v/><v>1</v><v>2</v></r>", "[r: [v: [1, 2]]]"},
        {"<r><v>1</v><v/></r>", "[r: [v: [1, null]]]"},
        {"<r><v>1</v><v/><v>2</v></r>", "[r: [v: [1, null, 2]]]"},
        {"<r><v><a/></v><v/></r>", "[r: [v: [[a: null], null]]]"},
        // Attributes come first, then elements of the same name.
        {"<r v=\"1\"><v>2</v></r>", "[r: [v: [1, 2]]]"},
        {"<r v=\"1\"><v>x</v><v>3</v></r>", "[r: [v: [1, \"x\", 3]]]"},
        {"<r v=\"\"><v/></r>", "[r: [v: [\"\", null]]]"},
        // A second value of an attribute stays a String.
        {"<r a=\"1\" a=\"2\"/>", "[r: [a: [1, \"2\"]]]"},
    });
}

// Attribute values turn into Integers by the same look as element texts: "0x10" gives 16 and " 5 "
// gives 5. They differ when empty, where an attribute gives "" and an element null.
TEST(XmlRead, AttributesAndSubElementsBecomeMembers) {
    runCases({
        {"<r a=\"x\" b=\"0x10\" c=\"\" d=\" 5 \"/>", "[r: [a: \"x\", b: 16, c: \"\", d: 5]]"},
        {"<r b=\"2\" a=\"1\"/>", "[r: [a: 1, b: 2]]"},
        {"<r a='&lt;&amp;&quot;'/>", "[r: [a: \"<&\\\"\"]]"},
        // The element's own text is lost beside attributes or sub-elements.
        {"<r a=\"x\">text</r>", "[r: [a: \"x\"]]"},
        {"<r>t<b>1</b>u</r>", "[r: [b: 1]]"},
        {"<r>\n  <b>1</b>\n</r>", "[r: [b: 1]]"},
    });
}

// Pieces of text and CDATA are joined before the kind is decided, so "4" and "2" make 42. Integers
// reach from -2147483647 to 2147483647; the smallest int32 stays a String although it would fit.
// White space around an integer is dropped, but around other text it is kept.
TEST(XmlRead, LeafTexts) {
    runCases({
        {"<r> 12 </r>", "[r: 12]"},
        {"<r>0x1F</r>", "[r: 31]"},
        {"<r>-0x10</r>", "[r: -16]"},
        {"<r>1.5</r>", "[r: \"1.5\"]"},
        {"<r>true</r>", "[r: \"true\"]"},
        {"<r>2147483648</r>", "[r: \"2147483648\"]"},
        {"<r>-2147483648</r>", "[r: \"-2147483648\"]"},
        {"<r>-2147483647</r>", "[r: -2147483647]"},
        // White space only, in any pieces, is no text; real text keeps every piece.
        {"<r>   </r>", "[r: null]"},
        {"<r> <!-- c --> </r>", "[r: null]"},
        {"<r>\t<?pi x?>\n</r>", "[r: null]"},
        {"<r><![CDATA[  ]]></r>", "[r: null]"},
        {"<r>\n<![CDATA[ ]]>\t<!--c--> </r>", "[r: null]"},
        {"<r>&#32;&#13;&#9;</r>", "[r: null]"},
        {"<r> <!-- c --> x </r>", "[r: \"  x \"]"},
        {"<r> <![CDATA[ 7 ]]> </r>", "[r: 7]"},
        {"<settings><pluginGroups>\n  <!--\n  <pluginGroup>x</pluginGroup>\n  -->\n"
         "</pluginGroups></settings>",
         "[settings: [pluginGroups: null]]"},
        {"<xsl:text> </xsl:text>", "[\"xsl:text\": null]"},
        {"<r><![CDATA[<b>5</b>]]></r>", "[r: \"<b>5</b>\"]"},
        {"<r><![CDATA[]]></r>", "[r: null]"},
        {"<r>4<![CDATA[2]]></r>", "[r: 42]"},
        {"<r>a<!-- c -->b<?pi x?>c</r>", "[r: \"abc\"]"},
        {"<r>&lt;x&gt; &#65;&#x42;</r>", "[r: \"<x> AB\"]"},
        {"<r>line\r\nend</r>", "[r: \"line\\nend\"]"},
        {"<r>\xc3\xa9\xff</r>", "[r: \"\303\251\377\"]"},
    });
}

TEST(XmlRead, WriteThenRead) {
    struct Case {
        const char* what;
        std::function<Value()> content;
        const char* back;
    };
    // back is what XML can return, not a copy of content: kinds may change, so a Boolean comes
    // back as a String. The carriage return survives although the reader turns a raw "\r\n" into
    // "\n", so the writer cannot put it out as a bare byte.
    const Case cases[] = {
        {"Boolean", [] { return Value(true); }, "[r: \"true\"]"},
        {"whole Number", [] { return Value(3.0); }, "[r: 3]"},
        {"Number", [] { return Value(2.5); }, "[r: \"2.5\"]"},
        {"Number beyond int32", [] { return Value(3e9); }, "[r: \"3000000000\"]"},
        {"negative zero", [] { return Value(-0.0); }, "[r: 0]"},
        {"Integer", [] { return Value(int32_t(-12)); }, "[r: -12]"},
        {"smallest Integer", [] { return Value(INT32_MIN); }, "[r: \"-2147483648\"]"},
        {"String like an integer", [] { return Value("42"); }, "[r: 42]"},
        {"String with spaces", [] { return Value(" a b "); }, "[r: \" a b \"]"},
        {"String of spaces", [] { return Value("  "); }, "[r: null]"},
        {"markup", [] { return Value("<a>&amp;</a>"); }, "[r: \"<a>&amp;</a>\"]"},
        {"carriage return", [] { return Value("a\rb"); }, "[r: \"a\\x0Db\"]"},
        {"empty String", [] { return Value(""); }, "[r: null]"},
        {"empty Array", [] { return Value(ArrayData()); }, "[r: null]"},
        {"list of one",
         [] {
             // One item is written as a single <x> element, which looks just like a plain member,
             // so the list of one comes back as 5.
             Value v;
             v.member("x").item(0) = 5;
             return v;
         },
         "[r: [x: 5]]"},
        {"tree",
         [] {
             // Each item of lines becomes an element of that name, and two of them are enough for
             // the reader to rebuild the list.
             Value v;
             v.member("id") = 7;
             v.member("lines").item(0).member("qty") = 2;
             v.member("lines").item(1).member("qty") = 3;
             v.member("lines").item(1).member("sku") = "B-2";
             v.member("note") = "x";
             return v;
         },
         "[r: [id: 7, lines: [[qty: 2], [qty: 3, sku: \"B-2\"]], note: \"x\"]]"},
    };
    for (const Case& c : cases) {
        Value v;
        // The content goes under r because a document needs exactly one root member.
        v.member("r") = c.content();
        std::string text = v.toText(Xml);
        Value back;
        back.fromText(text, Xml);
        EXPECT_EQ(printed(back), c.back) << c.what << "\n  text: " << text;
    }
}

TEST(XmlRead, FromBufferLengths) {
    // The first document is 15 bytes long, so 14 loses its closing ">". The <s/> behind the zero
    // byte would be a second root and make the result null; the case with -1 thus shows that
    // reading stops at the zero.
    const char text[] = "<r><a>1</a></r>\0<s/>";
    struct Case {
        const char* data;
        int32_t length;
        const char* value;
    };
    const Case cases[] = {
        {text, -1, "[r: [a: 1]]"}, {text, 15, "[r: [a: 1]]"}, {text, 14, "null"},  // cut short
        {text, 0, "null"},         {text, -2, "null"},        {text, INT32_MIN, "null"},
        {nullptr, -1, "null"},     {nullptr, 5, "null"},
    };
    for (const Case& c : cases) {
        // Begins with other content, so that the null cases prove it is replaced even when the
        // pointer or length is refused.
        Value v("old");
        v.fromBuffer(c.data, c.length, Xml);
        EXPECT_EQ(printed(v), c.value) << "length " << c.length;
    }
}
