// The characters of XML texts: every one kept through writing and reading,
// and documents in declared encodings read as UTF-8.

#include <Olvane.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <zemXML.h>

#include <memory>
#include <string>

#include "testing/TestValues.h"
#include "tests/XmlSamples.h"

using namespace olvane;
using olvane::testing::printed;
using olvane::testing::Tag;

namespace {

// Sends texts through Value::toText and fromText, and through the zemXML tag calls, and compares
// the characters that return. The first tests make round trips or check how pieces of text are
// joined. The encoding tests only read: declared() puts a header before a UTF-8 body, encode()
// converts the whole with iconv, and the result must equal the Value read from the UTF-8 form.
// document() wraps content in a single member r, since an XML document has one root.
Value document(const Value& content) {
    Value doc;
    doc.member("r") = content;
    return doc;
}

// Texts with line ends of every kind, tabs and white space at the edges.
const char* const texts[] = {
    "a\rb",         "a\r\nb", "a\n\rb",      "\rx\r",    "x\r\n\r\ny",     "\ta\tb\t",
    " a \r\n\t b ", "line\n", "\r\n\r\nend", "a\r\r\rb", "x\xe2\x80\xa8y",  // U+2028
    "x\xc2\x85y",                                                           // NEL
    "<\r>&\r\n\"'",
};

TEST(XmlCharacters, TextsReadBackByteForByte) {
    for (const char* text : texts) {
        // Pretty output adds layout of its own, which must not leak into the texts, least of all
        // into those with white space at their edges.
        for (TextStyle style : {TextStyle::Compact, TextStyle::Pretty}) {
            Value content;
            content.member("t") = text;
            content.member("u").item(0) = text;  // in a list too
            // A second item gives two u elements, which read back as a list. A lone element reads
            // back as a plain member, as b does in TextPiecesAroundCommentsAreJoined, and item(0)
            // would then not find the text.
            content.member("u").item(1) = 1;
            std::string written = document(content).toText(Xml, style);
            ASSERT_FALSE(written.empty()) << text;
            Value back;
            back.fromText(written, Xml);
            EXPECT_EQ(back.member("r").member("t").asString(), text) << written;
            EXPECT_EQ(back.member("r").member("u").item(0).asString(), text) << written;
        }
    }
}

// A text of white space only is printed as it is, and reads back as no text.
TEST(XmlCharacters, WhiteSpaceOnlyTextsReadBackAsNoText) {
    for (const char* text : {" ", "\r", "\r\n", "\n\r", " \t\r\n ", "\t"}) {
        Tag root(zemCreateXMLTag("r"));
        zemSetXMLTagValue(root.get(), text);
        const char* printed = zemXMLToString(root.get());
        ASSERT_NE(printed, nullptr);
        // An output of <r/> would mean that the printer had dropped the text; the loss is to
        // happen on reading only.
        EXPECT_NE(std::string(printed), "<r/>");
        Tag back(zemXMLFromString(printed));
        ASSERT_TRUE(back) << printed;
        EXPECT_EQ(zemGetXMLTagValue(back.get()), nullptr) << printed;
    }
}

TEST(XmlCharacters, AttributeValuesKeepTabsAndLineEnds) {
    // The reader turns raw tab, LF and CR in attribute values into spaces;
    // references keep them, and printing writes references again.
    Tag root(zemXMLFromString("<r a='x&#9;y&#10;z&#13;w&#13;&#10;' b='p\tq\r\ns'/>"));
    ASSERT_TRUE(root);
    EXPECT_STREQ(zemGetXMLTagAttrValue(root.get(), 0), "x\ty\nz\rw\r\n");
    // The line end \r\n is first reduced to one \n and then becomes one space, so "p\tq\r\ns"
    // gives "p q s" and not two spaces before the s.
    EXPECT_STREQ(zemGetXMLTagAttrValue(root.get(), 1), "p q s");
    const char* printed = zemXMLToString(root.get());
    ASSERT_NE(printed, nullptr);
    Tag again(zemXMLFromString(printed));
    ASSERT_TRUE(again) << printed;
    EXPECT_STREQ(zemGetXMLTagAttrValue(again.get(), 0), "x\ty\nz\rw\r\n") << printed;
}

TEST(XmlCharacters, TextPiecesAroundCommentsAreJoined) {
    struct Case {
        const char* xml;
        const char* text;
    };
    // Raw line ends become \n before the pieces are joined, so the third case is "\n" + " z " +
    // "\n". A &#13; is a reference, not a raw line end, and stays \r, as the fourth case shows.
    const Case cases[] = {
        {"<a>\n<!--c-->\nfoo</a>", "\n\nfoo"},
        {"<a>x <?pi?> y</a>", "x  y"},
        {"<a>\r\n<!--c--><![CDATA[ z ]]>\r\n</a>", "\n z \n"},
        {"<a>&#13;<!--c-->&#13;x</a>", "\r\rx"},
    };
    for (const Case& c : cases) {
        Value value;
        value.fromText(c.xml, Xml);
        EXPECT_EQ(value.member("a").asString(), c.text) << c.xml;
    }
    // Beside sub-elements, white space is layout and no text.
    Value value;
    value.fromText("<a>\n  <!--c-->\n  <b>1</b>\n</a>", Xml);
    // Compares the whole of a, so a leftover white space text beside b would show up as a
    // difference.
    EXPECT_EQ(value.member("a"), [] {
        Value a;
        a.member("b") = 1;
        return a;
    }()) << printed(value);
}

// text in encoding, made by the C library's iconv.
std::string encode(const std::string& text, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << encoding;
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded above
    // and the function leaves by hand before cd is used.
    if (cd == iconv_t(-1)) return std::string();
    // Four bytes of room for each input byte plus 16, so that a single iconv call can convert the
    // whole text.
    std::string out(text.size() * 4 + 16, '\0');
    // iconv takes its input through a non-const pointer, though it only reads the bytes.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = &out[0];
    std::size_t outLeft = out.size();
    std::size_t converted = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    // Checked after iconv_close, so the descriptor is released whether or not the conversion
    // worked.
    EXPECT_NE(converted, std::size_t(-1)) << encoding;
    // iconv lowers outLeft by what it writes. Twelve UTF-8 bytes of Cyrillic get 12 * 4 + 16 = 64
    // bytes of room; windows-1251 uses 6 of them, 58 stay free, and the string is cut to 6.
    out.resize(out.size() - outLeft);
    return out;
}

std::string declared(const char* encoding, const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" + body;
}

// One row of the encodings table: text is the expected result, and bytes is spelled out by hand so
// that it does not depend on encode().
struct Encoded {
    const char* encoding;
    const char* text;   // UTF-8
    const char* bytes;  // the same text in the encoding, as a fixture
};

const Encoded encoded[] = {
    {"windows-1251", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",  // Привет
     "\xcf\xf0\xe8\xe2\xe5\xf2"},
    {"ISO-8859-5", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xbf\xe0\xd8\xd2\xd5\xe2"},
    {"EUC-JP", "\xe6\x97\xa5\xe6\x9c\xac", "\xc6\xfc\xcb\xdc"},  // 日本
    {"Big5", "\xe4\xb8\xad\xe6\x96\x87", "\xa4\xa4\xa4\xe5"},    // 中文
};

TEST(XmlEncodings, DeclaredEncodingsReadAsTheirUtf8Twins) {
    for (const Encoded& e : encoded) {
        SCOPED_TRACE(e.encoding);
        std::string text = e.text;
        // Puts the text where a reader meets characters: in an attribute value, an element text,
        // an element name and a text mixed with digits.
        std::string body = "<doc kind=\"" + text + "\"><name>" + text + "</name><" + text + ">7</" +
                           text + "><n>" + text + " 42</n></doc>";
        Value twin;
        // The comma runs fromText first and then tests its result. Stopping here keeps the
        // comparisons below from being made against a twin that was not read.
        ASSERT_TRUE((twin.fromText(declared("UTF-8", body), Xml), twin.isArray()));
        EXPECT_EQ(twin.member("doc").member("name").asString(), text);

        // The whole document made by iconv, and a fixture of known bytes.
        std::string made = encode(declared(e.encoding, body), e.encoding);
        std::string fixture =
            declared(e.encoding, "<doc><name>" + std::string(e.bytes) + "</name></doc>");
        // The same bytes go in once as a string and once as a pointer with a length, and both ways
        // must decode alike.
        for (bool buffer : {false, true}) {
            Value value;
            TextError error;
            bool read = buffer ? value.fromBuffer(made.data(), int32_t(made.size()), Xml, error)
                               : value.fromText(made, Xml, error);
            EXPECT_TRUE(read) << error.message();
            EXPECT_EQ(value, twin) << printed(value) << "\n" << printed(twin);
        }
        Value fromFixture;
        fromFixture.fromText(fixture, Xml);
        EXPECT_EQ(fromFixture.member("doc").member("name").asString(), text)
            << printed(fromFixture);
    }
}

TEST(XmlEncodings, NamesAreCaseBlindAndQuotedEitherWay) {
    // Besides letter case and quotes, the heads vary the space around the equals sign, the order
    // of the attributes and the white space after <?xml.
    for (const char* head : {"<?xml version='1.0' encoding='KOI8-R'?>",
                             "<?xml version=\"1.0\" encoding = \"koi8-r\" standalone=\"yes\"?>",
                             "<?xml\tencoding='Koi8-R' version='1.0'?>"}) {
        Value value;
        value.fromText(std::string(head) + "<a>\xf0\xd2\xc9\xd7\xc5\xd4</a>", Xml);  // Привет
        EXPECT_EQ(value.member("a").asString(), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82")
            << head;
    }
}

TEST(XmlEncodings, EncodingsReadAsBeforeStaySo) {
    struct Case {
        std::string xml;
        const char* text;
    };
    // The last text is UTF-16 with its byte order mark: 2 bytes for the mark and 8 characters of 2
    // bytes make 18. The length is given because a plain literal would end at its first zero byte.
    const Case cases[] = {
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xe9</a>", "\xc3\xa9"},
        {"<?xml version='1.0' encoding='latin1'?><a>\xe9</a>", "\xc3\xa9"},
        {"<?xml version='1.0' encoding='US-ASCII'?><a>x</a>", "x"},
        {"<?xml version='1.0' encoding='UTF-8'?><a>\xc3\xa9</a>", "\xc3\xa9"},
        // A text readable as ASCII is no UTF-16, whatever it declares.
        {"<?xml version='1.0' encoding='UTF-16'?><a>x</a>", "x"},
        {std::string("\xff\xfe<\0a\0>\0\xe9\0<\0/\0a\0>\0", 18), "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        Value value;
        // Passes the size along, since the UTF-16 text holds zero bytes.
        value.fromBuffer(c.xml.data(), int32_t(c.xml.size()), Xml);
        EXPECT_EQ(value.member("a").asString(), c.text) << printed(value);
    }
}

TEST(XmlEncodings, WhatCannotBeDecodedGivesNoRoot) {
    // The rows fail for different reasons: a name that no converter has, or bytes the encoding
    // does not allow. In the Big5 row \xa4 opens a two-byte character, but the "<" after it cannot
    // be its second byte.
    const std::string undecodable[] = {
        "<?xml version='1.0' encoding='no-such-encoding'?><a>x</a>",
        "<?xml version='1.0' encoding=''?><a>x</a>",
        "<?xml version='1.0' encoding='EUC-JP'?><a>\xff\xff</a>",
        "<?xml version='1.0' encoding='Big5'?><a>\xa4</a>",
    };
    for (const std::string& text : undecodable) {
        // The call without an error argument reports failure only by leaving the Value Null, while
        // the one below also returns false and gives a reason.
        Value plain;
        plain.fromText(text, Xml);
        EXPECT_TRUE(plain.isNull()) << text << ": " << printed(plain);
        Value value;
        TextError error;
        EXPECT_FALSE(value.fromText(text, Xml, error)) << text;
        EXPECT_FALSE(error.reason.empty());
    }
}

}  // namespace
