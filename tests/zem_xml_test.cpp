// The zemXML tag library on its own: parsers, texts, indexes, building,
// printing and who owns what.
#include <Olvane.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "XmlShapes.h"
#include "platform/zemXML.h"
#include "tests/XmlSamples.h"

using olvane::testing::Parser;
using olvane::testing::Tag;
using shapes::xmlShape;

namespace {

// Drives the zemXML calls directly, without the Value classes except for one list check, and
// compares names, texts, counts and printed trees. Parsed and created tags are used alike: a root
// belongs to the caller, who holds it in a Tag, until it is added to another tag, which then
// deletes it along with itself. Calls that would break this ownership must do nothing. str() turns
// a null text into "(null)", so that no text and an empty text stay apart in comparisons.
std::string str(const char* text) {
    return text ? text : "(null)";
}

// Gives pugixml's own output for a node, as the yardstick in AsPugixmlPrints. pugixml may hand
// over the output in several pieces, so Writer appends them.
std::string pugiPrint(pugi::xml_node node) {
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, std::size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    // format_raw leaves out indentation and line breaks, which zemXMLToString does not write
    // either.
    node.print(writer, "", pugi::format_raw);
    return writer.text;
}

// The text of the sub-tag at path (indices from the root), "(null)" for none.
std::string textAt(zemXMLTag tag, std::initializer_list<uint32_t> path) {
    // Goes one level down for each index; with an empty path it is the text of the root itself.
    for (uint32_t i : path) tag = zemGetXMLTagSubTag(tag, i, 0);
    return str(zemGetXMLTagValue(tag));
}

}  // namespace

TEST(ZemXmlParser, LengthsAndData) {
    // The first document takes 8 bytes, the zero byte is the ninth, and <s/> fills the rest up to
    // 13.
    const char text[] = "<r>1</r>\0<s/>";
    struct Case {
        const char* data;
        int32_t length;
        bool root;
    };
    // A length of -1 means up to the zero byte, while other negative lengths are refused. Length 7
    // cuts off the last ">" and leaves the document incomplete. Length 13 covers both documents,
    // yet only r is read.
    const Case cases[] = {
        {text, -1, true},    {text, 8, true},   {text, 7, false},
        {text, 0, false},    {text, -2, false}, {nullptr, -1, false},
        {nullptr, 8, false}, {"", -1, false},   {text, 13, true},  // a zero byte ends the text
    };
    for (const Case& c : cases) {
        Parser parser(zemCreateXMLParser());
        ASSERT_TRUE(parser);
        EXPECT_EQ(zemParserXMLBuffer(parser.get(), c.data, c.length, 1), c.root ? 1 : 0)
            << c.length;
        // The second argument 1 hands the root over to the caller, so Tag has to delete it.
        Tag root(zemGetParserXML(parser.get(), 1));
        EXPECT_EQ(root != nullptr, c.root) << c.length;
        if (root) {
            EXPECT_STREQ(zemGetXMLTagName(root.get()), "r");
        }
    }
    EXPECT_EQ(zemParserXMLBuffer(nullptr, text, -1, 1), 0);
    EXPECT_EQ(zemGetParserXML(nullptr, 1), nullptr);
    EXPECT_EQ(zemXMLFromString(nullptr), nullptr);
}

TEST(ZemXmlParser, ChunksMakeOneDocument) {
    Parser parser(zemCreateXMLParser());
    EXPECT_EQ(zemParserXMLBuffer(parser.get(), "<r><a>1", -1, 0), 1);
    // The third argument is the exact length of this piece, 9 bytes; the last argument 0 says that
    // more will follow. The text of a is split between two pieces and must come out joined as
    // "12".
    EXPECT_EQ(zemParserXMLBuffer(parser.get(), "2</a><b/>", 9, 0), 1);
    EXPECT_EQ(zemGetParserXML(parser.get(), 1), nullptr);  // not complete yet
    EXPECT_EQ(zemParserXMLBuffer(parser.get(), "</r>", -1, 1), 1);
    Tag root(zemGetParserXML(parser.get(), 1));
    ASSERT_TRUE(root);
    EXPECT_EQ(textAt(root.get(), {0}), "12");
    EXPECT_EQ(zemGetXMLTagSubTagCount(root.get()), 2u);

    // A refused chunk spoils that document, not the next one.
    EXPECT_EQ(zemParserXMLBuffer(parser.get(), "<r>", -1, 0), 1);
    EXPECT_EQ(zemParserXMLBuffer(parser.get(), "x", -3, 0), 0);
    // The pieces around the refused one would make a complete <r></r>, but the refusal holds until
    // the final piece. That final call also ends the document, so the next one starts afresh.
    EXPECT_EQ(zemParserXMLBuffer(parser.get(), "</r>", -1, 1), 0);
    EXPECT_EQ(zemGetParserXML(parser.get(), 1), nullptr);
    EXPECT_EQ(zemParserXMLBuffer(parser.get(), "<s/>", -1, 1), 1);
    Tag next(zemGetParserXML(parser.get(), 1));
    ASSERT_TRUE(next);
    EXPECT_STREQ(zemGetXMLTagName(next.get()), "s");
}

TEST(ZemXmlParser, BorrowedAndHandedOverRoots) {
    Parser parser(zemCreateXMLParser());
    ASSERT_EQ(zemParserXMLBuffer(parser.get(), "<r>a</r>", -1, 1), 1);
    // With 0 the root stays with the parser: asking again gives the same pointer, and the caller
    // may not delete it or give it away.
    zemXMLTag borrowed = zemGetParserXML(parser.get(), 0);
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(zemGetParserXML(parser.get(), 0), borrowed);
    zemDeleteXMLTag(borrowed);  // the parser's: ignored
    Tag other(zemCreateXMLTag("x"));
    zemAddXMLTagSubTag(other.get(), 0, borrowed);  // the parser's: ignored
    EXPECT_EQ(zemGetXMLTagSubTagCount(other.get()), 0u);
    EXPECT_STREQ(zemGetXMLTagValue(borrowed), "a");

    Tag root(zemGetParserXML(parser.get(), 1));
    // Handing over moves no data: it is the tag borrowed before, now owned by the caller, and the
    // parser has none left to give.
    EXPECT_EQ(root.get(), borrowed);
    EXPECT_EQ(zemGetParserXML(parser.get(), 1), nullptr);
    parser.reset();
    EXPECT_STREQ(zemGetXMLTagValue(root.get()), "a");  // outlives the parser

    // Parsing again replaces a root the parser still holds.
    Parser again(zemCreateXMLParser());
    zemParserXMLBuffer(again.get(), "<a/>", -1, 1);
    zemParserXMLBuffer(again.get(), "<b/>", -1, 1);
    // Borrowed with 0, so the tag is left for the parser to delete.
    EXPECT_STREQ(zemGetXMLTagName(zemGetParserXML(again.get(), 0)), "b");
}

TEST(ZemXmlRead, Texts) {
    struct Case {
        const char* xml;
        std::initializer_list<uint32_t> path;
        const char* text;
    };
    // An empty path means the text of r. In " <!--a--> <!--b--> y <?p?> " the pieces are " ", " ",
    // " y " and " ", which join to three spaces, y and two spaces. White space is judged over all
    // pieces together: one real character in any of them keeps them all.
    const Case cases[] = {
        {"<r/>", {}, "(null)"},
        {"<r></r>", {}, "(null)"},
        {"<r>x</r>", {}, "x"},
        // White space only is no text, in however many pieces.
        {"<r>  </r>", {}, "(null)"},
        {"<r>\n  <a/>\n</r>", {}, "(null)"},  // white space between sub-tags
        {"<r> <!-- c --> </r>", {}, "(null)"},
        {"<r>\t<?p q?>\r\n</r>", {}, "(null)"},
        {"<r><a>\n<!--c-->\n</a></r>", {0}, "(null)"},
        {"<r><![CDATA[ \t ]]></r>", {}, "(null)"},
        {"<r> <![CDATA[ ]]> <a/></r>", {}, "(null)"},
        // Real text keeps every piece, white space ones too.
        {"<r>\n<!--c-->\nfoo</r>", {}, "\n\nfoo"},
        {"<r> <![CDATA[x]]> </r>", {}, " x "},
        {"<r>\t<?p q?>x\r\n</r>", {}, "\tx\n"},
        {"<r> <!--a--> <!--b--> y <?p?> </r>", {}, "   y  "},
        {"<r>\n  <!--c-->\n  <a/>\n</r>", {}, "(null)"},  // beside sub-tags: dropped
        {"<r> t <a/> u </r>", {}, " t  u "},
        {"<r><![CDATA[<x> &amp;]]></r>", {}, "<x> &amp;"},
        {"<r><![CDATA[]]></r>", {}, "(null)"},  // as an empty tag
        {"<r>x<![CDATA[y]]>z</r>", {}, "xyz"},
        {"<r>t<a>in</a>u</r>", {}, "tu"},  // mixed content: direct text only
        {"<r>t<a>in</a>u</r>", {0}, "in"},
        {"<r><!--c--><?p q?>t</r>", {}, "t"},
        {"<r>&lt;&gt;&amp;&quot;&apos;&#233;&#x20AC;</r>", {}, "<>&\"'\xc3\xa9\xe2\x82\xac"},
        {"<r>a\r\nb\rc</r>", {}, "a\nb\nc"},
    };
    for (const Case& c : cases) {
        Tag root(zemXMLFromString(c.xml));
        ASSERT_TRUE(root) << c.xml;
        EXPECT_EQ(textAt(root.get(), c.path), c.text) << c.xml;
    }
    // Comments and processing instructions are no sub-tags.
    Tag root(zemXMLFromString("<r><!--c--><?p?><a/></r>"));
    // They count for neither number nor position, so the index of a sub-tag does not shift when a
    // comment is put before it.
    EXPECT_EQ(zemGetXMLTagSubTagCount(root.get()), 1u);
}

TEST(ZemXmlRead, AttributesInDocumentOrder) {
    Tag root(zemXMLFromString("<r b='2' a=\"x&amp;y\" c='line&#10;end\tz'><s d='4'/></r>"));
    ASSERT_TRUE(root);
    ASSERT_EQ(zemGetXMLTagAttrCount(root.get()), 3u);
    EXPECT_STREQ(zemGetXMLTagAttrName(root.get(), 0), "b");
    EXPECT_STREQ(zemGetXMLTagAttrValue(root.get(), 1), "x&y");
    // The reference &#10; stays a line feed, while the raw tab before z becomes a space.
    EXPECT_STREQ(zemGetXMLTagAttrValue(root.get(), 2), "line\nend z");
    // One past the last attribute gives null for both name and value, so a caller can stop there
    // without an error.
    EXPECT_EQ(zemGetXMLTagAttrName(root.get(), 3), nullptr);
    EXPECT_EQ(zemGetXMLTagAttrValue(root.get(), 3), nullptr);
    zemXMLTag s = zemGetXMLTagSubTag(root.get(), 0, 0);
    ASSERT_EQ(zemGetXMLTagAttrCount(s), 1u);
    EXPECT_STREQ(zemGetXMLTagAttrValue(s, 0), "4");
}

// The i-th sub-tag and attribute come from an index, so reading them all is
// linear however many there are.
TEST(ZemXmlRead, ManyChildrenAndAttributes) {
    // Large enough to expose a lookup that walks the sub-tags from the start: reading all 100000
    // would take about 5 billion steps.
    const uint32_t n = 100000;
    std::string xml = "<r";
    for (uint32_t i = 0; i < 1000; ++i)
        xml += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    xml += ">";
    for (uint32_t i = 0; i < n; ++i) xml += "<c>" + std::to_string(i) + "</c>";
    xml += "</r>";
    Tag root(zemXMLFromString(xml.c_str()));
    ASSERT_TRUE(root);
    ASSERT_EQ(zemGetXMLTagSubTagCount(root.get()), n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(str(zemGetXMLTagValue(zemGetXMLTagSubTag(root.get(), i, 0))), std::to_string(i));
    EXPECT_EQ(zemGetXMLTagSubTag(root.get(), n, 0), nullptr);
    // There is a sub-tag 0, so the null comes from the flags argument alone; it has to be 0.
    EXPECT_EQ(zemGetXMLTagSubTag(root.get(), 0, 1), nullptr);  // reserved flags
    ASSERT_EQ(zemGetXMLTagAttrCount(root.get()), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(str(zemGetXMLTagAttrName(root.get(), i)), "a" + std::to_string(i));

    olvane::Value v;
    v.fromText(xml, olvane::Xml);
    // Equal names in a row become one list under that name, and its items follow the document
    // order.
    const olvane::Value& list = v.member("r").member("c");
    ASSERT_EQ(list.itemCount(), n);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(list.item(i).asInt(), int32_t(i));
}

TEST(ZemXmlBuild, CreatedTreesPrint) {
    Tag root(zemCreateXMLTag("r"));
    EXPECT_EQ(zemGetXMLTagValue(root.get()), nullptr);
    zemXMLTag b = zemCreateXMLTag("b");
    zemSetXMLTagValue(b, "2");
    zemAddXMLTagSubTag(root.get(), 0, b);
    zemXMLTag a = zemCreateXMLTag("a");
    zemAddXMLTagSubTag(root.get(), 0, a);  // inserted before b
    zemXMLTag c = zemCreateXMLTag("c");
    zemAddXMLTagSubTag(root.get(), 99, c);  // past the end: appended
    zemSetXMLTagValue(a, "x<y");
    // An empty text is kept apart from no text on a created tag: the value is "" and not null,
    // though the print shows no trace of it.
    zemSetXMLTagValue(c, "");
    EXPECT_STREQ(zemGetXMLTagValue(c), "");
    // c already belongs to root when it gets d. A tag can be filled before or after it is added.
    zemXMLTag d = zemCreateXMLTag("d");
    zemAddXMLTagSubTag(c, zemGetXMLTagSubTagCount(c), d);

    ASSERT_EQ(zemGetXMLTagSubTagCount(root.get()), 3u);
    EXPECT_EQ(zemGetXMLTagSubTag(root.get(), 0, 0), a);
    const char* text = zemXMLToString(root.get());
    ASSERT_NE(text, nullptr);
    // The order comes from the positions: b first, a put in front of it, and c given 99 and so
    // placed last.
    EXPECT_EQ(xmlShape(text), "r[a=x<y b=2 c[d]]");
    EXPECT_EQ(std::string(text).find('\n'), std::string::npos);
    EXPECT_EQ(xmlShape(zemXMLToString(c)), "c[d]");  // any tag prints its subtree

    // Owned tags cannot be added twice or deleted on their own.
    zemAddXMLTagSubTag(c, 0, a);
    zemAddXMLTagSubTag(root.get(), 0, root.get());
    // b belongs to root, which will delete it, so deleting it here must do nothing. Otherwise root
    // would keep a pointer to a freed tag.
    zemDeleteXMLTag(b);
    // Still only d: a was not taken from root, where the next check finds it in its old place.
    EXPECT_EQ(zemGetXMLTagSubTagCount(c), 1u);
    EXPECT_EQ(xmlShape(zemXMLToString(root.get())), "r[a=x<y b=2 c[d]]");

    // Null takes the text away again, unlike "", which sets an empty one.
    zemSetXMLTagValue(a, nullptr);
    EXPECT_EQ(zemGetXMLTagValue(a), nullptr);
    EXPECT_EQ(zemCreateXMLTag(nullptr), nullptr);
    EXPECT_STREQ(zemGetXMLTagName(nullptr), "");
}

// Sub-tags of a made tag, added at each position of three, read by index
// before and after (the index is rebuilt), printed, and deleted with it.
TEST(ZemXmlBuild, AddedAtEachPosition) {
    // The x goes in front of the tag now at that position. Positions 3 and 7 give the same result,
    // since anything past the end counts as the end.
    const struct {
        uint32_t position;
        const char* names;
        const char* shape;
    } cases[] = {{0, "xabc", "r[x a b c]"},
                 {1, "axbc", "r[a x b c]"},
                 {2, "abxc", "r[a b x c]"},
                 {3, "abcx", "r[a b c x]"},
                 {7, "abcx", "r[a b c x]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        Tag root(zemCreateXMLTag("r"));
        for (const char* name : {"a", "b", "c"}) {
            zemAddXMLTagSubTag(root.get(), zemGetXMLTagSubTagCount(root.get()),
                               zemCreateXMLTag(name));
        }
        // Reads by index before the insertion, so that an index kept from here and not renewed
        // would give wrong tags below.
        EXPECT_STREQ(zemGetXMLTagName(zemGetXMLTagSubTag(root.get(), 2, 0)), "c");
        zemAddXMLTagSubTag(root.get(), c.position, zemCreateXMLTag("x"));
        ASSERT_EQ(zemGetXMLTagSubTagCount(root.get()), 4u);
        std::string names;
        for (uint32_t i = 0; i < 4; ++i)
            names += zemGetXMLTagName(zemGetXMLTagSubTag(root.get(), i, 0));
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(zemGetXMLTagSubTag(root.get(), 4, 0), nullptr);
        EXPECT_EQ(xmlShape(zemXMLToString(root.get())), c.shape);
        // One more at the end goes after the new tail.
        zemAddXMLTagSubTag(root.get(), 4, zemCreateXMLTag("z"));
        EXPECT_STREQ(zemGetXMLTagName(zemGetXMLTagSubTag(root.get(), 4, 0)), "z");
    }
}

TEST(ZemXmlBuild, ParsedAndCreatedTreesJoin) {
    Tag root(zemXMLFromString("<r x='1'><a>1</a><b/></r>"));
    ASSERT_TRUE(root);
    // b is fetched by index before p goes in at position 1. The pointer stays valid after that,
    // while the index of b becomes 2.
    zemXMLTag b = zemGetXMLTagSubTag(root.get(), 1, 0);
    zemXMLTag made = zemCreateXMLTag("m");
    zemSetXMLTagValue(made, "new");
    zemAddXMLTagSubTag(b, 0, made);
    // The parsed root goes straight to its new owner, so no Tag may hold it.
    zemAddXMLTagSubTag(root.get(), 1, zemXMLFromString("<p><q>2</q></p>"));
    zemXMLTag a = zemGetXMLTagSubTag(root.get(), 0, 0);
    zemSetXMLTagValue(a, "one");
    // The argument points into the tag's own storage, so the setter must not give up the old text
    // before it has taken the new one.
    zemSetXMLTagValue(a, zemGetXMLTagValue(a));  // its own text again
    EXPECT_STREQ(zemGetXMLTagValue(a), "one");
    // Adding an ancestor would close a circle, which printing and deleting could never finish.
    zemAddXMLTagSubTag(b, 0, root.get());  // its own root: ignored
    EXPECT_EQ(zemGetXMLTagSubTagCount(root.get()), 3u);
    EXPECT_EQ(xmlShape(zemXMLToString(root.get())), "r[@x=1 a=one p[q=2] b[m=new]]");

    // A parsed root inside a created tree is deleted with it.
    Tag top(zemCreateXMLTag("top"));
    // release() is needed because top now owns the tree. top is declared later and so destroyed
    // first; a root still holding the pointer would then delete a freed tag.
    zemAddXMLTagSubTag(top.get(), 0, root.release());
    EXPECT_EQ(xmlShape(zemXMLToString(top.get())), "top[r[@x=1 a=one p[q=2] b[m=new]]]");
}

// Nothing recurses per level, and the printed size stays linear in depth.
TEST(ZemXmlBuild, DeepCreatedTree) {
    const int depth = 100000;
    Tag root(zemCreateXMLTag("a"));
    zemXMLTag at = root.get();
    // The root is the first level, so the loop adds depth - 1 tags, each inside the one before.
    for (int i = 1; i < depth; ++i) {
        zemXMLTag child = zemCreateXMLTag("a");
        zemAddXMLTagSubTag(at, 0, child);
        at = child;
    }
    zemSetXMLTagValue(at, "end");
    const char* text = zemXMLToString(root.get());
    ASSERT_NE(text, nullptr);
    std::string printed(text);
    // Each level takes 7 bytes for its two tags, and the text takes 3: 700003 bytes in all for
    // 100000 levels. Indentation would grow with the square of the depth.
    EXPECT_LE(printed.size(), std::size_t(depth) * 7 + 3);
    EXPECT_EQ(printed.compare(0, 6, "<a><a>"), 0);
    EXPECT_NE(printed.find("end"), std::string::npos);
}

// Printing writes what pugixml's raw printer writes for the same tree, and
// every text comes back byte for byte.
TEST(ZemXmlPrint, AsPugixmlPrints) {
    // Covers what the two printers could write differently: empty tags, quotes in texts and in
    // attributes, characters kept as references, repeated names, bytes beyond ASCII and prefixed
    // names.
    const char* documents[] = {
        "<r/>",
        "<r>x</r>",
        "<r a=\"1\" b=\"x &amp; &lt;y&gt; &quot;q&quot; 'z'\"><c/><d>1 &lt; 2 &amp;&amp; 3 &gt; "
        "2</d></r>",
        "<r a=\"tab&#9;nl&#10;cr&#13;\">\"quoted\" 'single' ]]&gt; \t</r>",
        "<r><a><b><c>deep</c></b></a><a/><a>\xc3\xa9\xe2\x82\xac</a></r>",
        "<ns:r xmlns:ns=\"urn:x\"><ns:a ns:b=\"1\">t</ns:a></ns:r>",
    };
    for (const char* xml : documents) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml)) << xml;
        Tag root(zemXMLFromString(xml));
        ASSERT_TRUE(root) << xml;
        // Compared byte for byte and not by shape, so the choice of what to escape must match
        // pugixml's too.
        EXPECT_EQ(str(zemXMLToString(root.get())), pugiPrint(doc.document_element())) << xml;
    }

    // "&amp; &lt;" is meant literally. A printer that took it for ready markup would leave the &
    // alone, and "& <" would come back.
    const char* texts[] = {"a<b>c",
                           "&amp; &lt;",
                           "\"'",
                           "]]>",
                           "tab\there\nnew line",
                           "  spaced  ",
                           "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                           "\x7f"};
    for (const char* text : texts) {
        Tag tag(zemCreateXMLTag("t"));
        zemSetXMLTagValue(tag.get(), text);
        Tag back(zemXMLFromString(zemXMLToString(tag.get())));
        ASSERT_TRUE(back) << text;
        // The white space at the edges of "  spaced  " must survive too; only texts made of
        // nothing else are dropped on reading.
        EXPECT_EQ(str(zemGetXMLTagValue(back.get())), text);

        // Attributes arise from parsing only: have pugixml write one to read.
        pugi::xml_document doc;
        pugi::xml_node t = doc.append_child("t");
        t.append_attribute("a").set_value(text);
        Tag parsed(zemXMLFromString(pugiPrint(t).c_str()));
        ASSERT_TRUE(parsed) << text;
        // The first reading takes pugixml's escaping and the second takes zemXML's own, so the
        // value must survive both before it is compared with the original.
        Tag again(zemXMLFromString(zemXMLToString(parsed.get())));
        ASSERT_TRUE(again) << text;
        EXPECT_EQ(str(zemGetXMLTagAttrValue(again.get(), 0)), text);
    }
}
