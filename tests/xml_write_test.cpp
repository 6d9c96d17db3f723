// Writing Values as XML. The produced text is read back with pugixml and
// compared as a tree shape, never as exact text.
#include <gtest/gtest.h>

#include <functional>

#include "XmlShapes.h"
#include "serial/XmlSerializer.h"

using namespace olvane;
using shapes::xmlShape;

namespace {

// Turns Values into XML with XmlSerializer and checks the result mostly through xmlShape, which
// gives a tree as a short line: r[a=1 b] is a root r with a text 1 in a and an empty b. Most tests
// are tables of WriteCase rows that runCases builds, writes and compares one by one. A Value that
// cannot be an XML document gives empty output as a whole, never a partial one. The last tests go
// through toText and through very deep and very wide Values.
std::string write(const Value& v) {
    return XmlSerializer::instance().serialize(v);
}

// A document whose root r holds content.
Value doc(const Value& content) {
    Value d;
    d.member("r") = content;
    return d;
}

// One table row. The Value comes from a function, so rows that need several statements to build it
// can stand in the same table as one-line ones.
struct WriteCase {
    const char* what;
    std::function<Value()> make;
    const char* shape;  // "" when nothing may be written
};

void runCases(const std::vector<WriteCase>& cases) {
    for (const WriteCase& c : cases) {
        std::string xml = write(c.make());
        // The message carries the XML itself, since a shape alone does not show how the text was
        // escaped.
        EXPECT_EQ(xmlShape(xml), c.shape) << c.what << "\n  text: " << xml;
    }
}

}  // namespace

TEST(XmlWrite, OnlyTheDocumentShapeIsWritten) {
    // A document needs exactly one member and no items at the top, because that member becomes the
    // root element. The last two rows show that its content may be anything, even Null, which
    // gives an empty root.
    runCases({
        {"Null", [] { return Value(); }, ""},
        {"String", [] { return Value("r"); }, ""},
        {"Integer", [] { return Value(int32_t(4)); }, ""},
        {"empty Array", [] { return Value(ArrayData()); }, ""},
        {"two members",
         [] {
             Value v;
             v.member("a") = 1;
             v.member("b") = 2;
             return v;
         },
         ""},
        {"one member and one item",
         [] {
             Value v;
             v.member("r") = 1;
             v.item(0) = 2;
             return v;
         },
         ""},
        {"items only",
         [] {
             Value v;
             v.item(0) = 1;
             return v;
         },
         ""},
        {"one member, Null", [] { return doc(Value()); }, "r"},
        {"one member, Integer", [] { return doc(int32_t(42)); }, "r=42"},
    });
}

TEST(XmlWrite, ScalarsBecomeText) {
    // Numbers are written with up to 14 significant digits: 1.0 / 3 ends after fourteen 3s, 3.0
    // loses its fraction, and 1e20 takes the exponent form.
    runCases({
        {"true", [] { return doc(true); }, "r=true"},
        {"false", [] { return doc(false); }, "r=false"},
        {"negative Integer", [] { return doc(int32_t(-7)); }, "r=-7"},
        {"smallest Integer", [] { return doc(INT32_MIN); }, "r=-2147483648"},
        {"whole Number", [] { return doc(3.0); }, "r=3"},
        {"Number", [] { return doc(2.5); }, "r=2.5"},
        {"Number of 14 digits", [] { return doc(1.0 / 3); }, "r=0.33333333333333"},
        {"large Number", [] { return doc(1e20); }, "r=1e+20"},
        {"String", [] { return doc("hello world"); }, "r=hello world"},
        {"empty String", [] { return doc(""); }, "r"},
        {"String up to its zero byte", [] { return doc(std::string("a\0b", 3)); }, "r=a"},
        {"markup characters", [] { return doc("<x> & \"y\" 'z' ]]>"); }, "r=<x> & \"y\" 'z' ]]>"},
        {"UTF-8", [] { return doc("gr\xc3\xbc\xc3\x9f \xe2\x82\xac"); },
         "r=gr\xc3\xbc\xc3\x9f \xe2\x82\xac"},
    });
}

TEST(XmlWrite, MembersBecomeSubElementsInNameOrder) {
    runCases({
        {"made b, a, B",
         [] {
             Value r;
             r.member("b") = 1;
             r.member("a") = 2;
             // Names are ordered by their bytes, not by the alphabet or by when they were made:
             // "B" is 0x42 and "a" is 0x61, so B comes first.
             r.member("B") = 3;
             return doc(r);
         },
         "r[B=3 a=2 b=1]"},
        {"nested",
         [] {
             Value r;
             r.member("a").member("b").member("c") = "x";
             // Naming a member is enough to create it. d stays Null and is written as an empty
             // element.
             r.member("a").member("d");
             return doc(r);
         },
         "r[a[b[c=x] d]]"},
        {"items of the content are not written",
         [] {
             // Items have no name to give to an element, so they are written only when they belong
             // to a named member, as in ListsBecomeRunsOfElements.
             Value r;
             r.item(0) = 1;
             r.item(1) = 2;
             return doc(r);
         },
         "r"},
        {"items beside members are not written",
         [] {
             Value r;
             r.item(0) = 9;
             r.member("a") = 1;
             return doc(r);
         },
         "r[a=1]"},
    });
}

TEST(XmlWrite, ListsBecomeRunsOfElements) {
    runCases({
        {"list of 1 and 2",
         [] {
             Value r;
             r.member("v").item(0) = 1;
             r.member("v").item(1) = 2;
             return doc(r);
         },
         "r[v=1 v=2]"},
        {"list of one",
         [] {
             Value r;
             r.member("v").item(0) = "x";
             return doc(r);
         },
         "r[v=x]"},
        {"list beside other members keeps name order",
         [] {
             Value r;
             r.member("z") = 0;
             // The run of m elements takes the place of m in the name order, between a and z, with
             // its items in list order.
             r.member("m").item(0) = 1;
             r.member("m").item(1) = 2;
             r.member("a") = 3;
             return doc(r);
         },
         "r[a=3 m=1 m=2 z=0]"},
        {"list item with items only is an empty element",
         [] {
             Value r;
             // The outer list gives one v element. Its only item is itself an Array of items
             // without names, so nothing can be written inside that v.
             r.member("v").item(0).item(0) = 1;
             r.member("v").item(0).item(1) = 2;
             return doc(r);
         },
         "r[v]"},
        {"the members of a list are not written",
         [] {
             Value r;
             r.member("v").item(0) = 1;
             r.member("v").item(1) = 2;
             // Once v has items it is written as a list, and its member w has no place in the run
             // of elements.
             r.member("v").member("w") = 3;
             return doc(r);
         },
         "r[v=1 v=2]"},
        {"list of Arrays and Null",
         [] {
             Value r;
             r.member("p").item(0).member("x") = 1;
             // Creates the item without a value. It still gives an empty p, so the items after it
             // keep their positions when read back.
             r.member("p").item(1);
             r.member("p").item(2).member("x") = 2;
             return doc(r);
         },
         "r[p[x=1] p p[x=2]]"},
    });
}

// Names and texts from outside (a JSON key, say) must not be able to make
// XML that reads back as another structure.
TEST(XmlWrite, WhatIsNoXmlIsWrittenAsEmpty) {
    // Names fail on a wrong first character ("1a", "-a", ".a"), on markup or white space inside,
    // and on bytes that are no UTF-8, such as the lone lead byte that ends "a\xc3".
    const char* badNames[] = {"",   "1a",  "a b", "a<b",  "a>b",  "a/b",  "-a",
                              ".a", "a=b", "a&b", "a\"b", "a\tb", "\xff", "a\xc3"};
    for (const char* name : badNames) {
        Value root;
        root.member(name) = 1;
        EXPECT_EQ(write(root), "") << "root name '" << name << "'";
        Value deep;
        // The name sits three levels down and in a list, and still the whole document is refused,
        // not just that element.
        deep.member("r").member("a").member(name).item(1) = 1;
        EXPECT_EQ(write(deep), "") << "inner name '" << name << "'";
    }
    // Colons, a leading underscore and letters beyond ASCII are allowed, so the check must not be
    // narrowed to plain ASCII names.
    const char* goodNames[] = {"a", "_", ":", "a-b.c_d:e", "A1", "\xc3\xa9t\xc3\xa9", "xml"};
    for (const char* name : goodNames) {
        Value root;
        root.member(name) = 1;
        EXPECT_EQ(xmlShape(write(root)), std::string(name) + "=1") << "name '" << name << "'";
    }

    // XML 1.0 cannot hold these characters, not even as references: control characters, U+FFFE,
    // U+FFFF, and a surrogate (U+D800) in UTF-8 form.
    const char* badTexts[] = {"\x01",  "a\x08z",       "\x0b",         "\x0c",
                              "x\x1f", "\xef\xbf\xbe", "\xef\xbf\xbf", "\xed\xa0\x80"};
    for (const char* text : badTexts) EXPECT_EQ(write(doc(text)), "") << "text " << text;
    // pugixml reads the tree back: a carriage return survives as a reference.
    EXPECT_EQ(xmlShape(write(doc("\ta\r\nb\n"))), "r=\ta\r\nb\n");
    // Compared as exact text because the reference is the point here: a reader would turn a raw \r
    // into \n.
    EXPECT_EQ(write(doc("a\rb")), "<r>a&#13;b</r>");
    // The allowed neighbours of the refused characters: DEL, NEL and U+FFFD pass through
    // unchanged.
    EXPECT_EQ(xmlShape(write(doc("\x7f \xc2\x85 \xef\xbf\xbd"))), "r=\x7f \xc2\x85 \xef\xbf\xbd");

    // Markup in a key cannot be escaped, so nothing is written. The same markup in a text can be,
    // and reads back as the text of a single element a.
    Value injected;
    injected.fromText(R"({"r": {"a><x": 1}})", Json);
    EXPECT_EQ(injected.toText(Xml), "");
    injected.fromText(R"({"r": {"a": "</a><x>1</x><a>"}})", Json);
    EXPECT_EQ(xmlShape(injected.toText(Xml)), "r[a=</a><x>1</x><a>]");
}

TEST(XmlWrite, ThroughTheFormatCode) {
    Value v;
    v.member("order").member("id") = 7;
    EXPECT_EQ(xmlShape(v.toText(Xml)), "order[id=7]");
    EXPECT_TRUE(XmlSerializer::isCreated());
}

TEST(XmlWrite, DeepAndWideValues) {
    Value v;
    Value* at = &v.member("r");
    // Moves at into each new member, which gives 500 nested a elements below r.
    for (int i = 0; i < 500; ++i) at = &at->member("a");
    *at = 1;
    std::string deep = write(v);
    // With r there are 501 elements of 7 bytes for both tags plus one digit, 3508 bytes, against a
    // limit of 4024. Indenting by even one space per level would add over 100000 bytes.
    EXPECT_LT(deep.size(), 501u * 8 + 16);  // no indentation that grows with depth
    std::string shape = "r";
    for (int i = 0; i < 500; ++i) shape += "[a";
    EXPECT_EQ(xmlShape(deep), shape + "=1" + std::string(500, ']'));

    Value wide;
    for (int i = 0; i < 10000; ++i) wide.member("r").member("v").item(uint32_t(i)) = i;
    pugi::xml_document back;
    std::string text = write(wide);
    ASSERT_TRUE(back.load_string(text.c_str()));
    int i = 0;
    for (pugi::xml_node node : back.document_element().children()) {
        ASSERT_STREQ(node.name(), "v");
        // i counts up inside the check, so the elements must come in list order without gaps; the
        // check after the loop catches missing ones at the end.
        ASSERT_EQ(node.text().as_int(), i++);
    }
    EXPECT_EQ(i, 10000);
}
