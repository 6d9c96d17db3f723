// Hostile and broken XML: every case reads as Null or as exactly what it
// holds, without a crash, and gives back all the memory it took; no entity
// is expanded and nothing is read from disk; names and texts that would
// inject markup are written as the empty string. Built once the XML mapping
// reads text (see CMakeLists.txt).

#include <Olvane.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/HostileInput.h"

using namespace olvane;
using namespace olvane::testing;

namespace {

// An Array whose one member, named root, is what content accepts.
Expectation isDocument(const std::string& root, Expectation content) {
    // root and content are captured by value, since the returned function outlives this call. The
    // counts are tested first, so memberBegin() is dereferenced only when there is exactly one
    // member.
    return [root, content](const Value& v) {
        if (!v.isArray() || v.itemCount() != 0 || v.memberCount() != 1 ||
            v.memberBegin()->first != root)
            return ::testing::AssertionFailure() << printed(v, 80);
        return content(v.memberBegin()->second);
    };
}

// For input that a reader may either refuse or keep, such as invalid UTF-8: Null passes, and so
// does an Array with exactly one member, whatever its name and content.
Expectation nullOrDocument() {
    return [](const Value& v) {
        if (v.isNull() || (v.isArray() && v.itemCount() == 0 && v.memberCount() == 1))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << printed(v, 80);
    };
}

// Only the length and the fill character are kept, and the string to compare with is built when a
// String is checked. A list of cases with 100 MiB texts therefore does not hold those texts as
// expectations.
Expectation isText(std::size_t length, char fill) {
    return [length, fill](const Value& v) {
        if (v.type() == String && v.asString() == std::string(length, fill))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << printed(v, 40);
    };
}

// A String of count times piece.
Expectation isRepeated(const std::string& piece, std::size_t count) {
    // The size is compared first, so every step of the loop below has a whole piece left to
    // compare. For example, a piece of 3 bytes and a count of 8 MiB need exactly 24 MiB. The
    // pieces are compared in place, without building a second string of that size, and the loop
    // stops at the first difference.
    return [piece, count](const Value& v) {
        std::string text = v.asString();
        bool same = v.type() == String && text.size() == piece.size() * count;
        for (std::size_t i = 0; same && i < text.size(); i += piece.size())
            same = text.compare(i, piece.size(), piece) == 0;
        if (same) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << printed(v, 40);
    };
}

// An Array with one member, name, that lists count Integers 1.
Expectation isList(const std::string& name, uint32_t count) {
    return [name, count](const Value& v) {
        if (v.memberCount() != 1 || v.memberBegin()->first != name)
            return ::testing::AssertionFailure() << printed(v, 80);
        const Value& list = v.memberBegin()->second;
        // A list has items and no named members, so a Value that holds both is refused even when
        // its item count is right.
        if (list.itemCount() != count || list.memberCount() != 0)
            return ::testing::AssertionFailure() << list.itemCount() << " items";
        for (uint32_t i = 0; i < count; ++i)
            if (list.item(i).type() != Integer || list.item(i).asInt() != 1)
                return ::testing::AssertionFailure()
                       << "item " << i << ": " << printed(list.item(i));
        return ::testing::AssertionSuccess();
    };
}

// Every name and String in v, added up.
std::size_t textBytes(const Value& v) {
    // Values that are neither Strings nor containers add nothing. {"r": "abc"} gives 4: one byte
    // for the name and three for the text. The recursion goes as deep as the Value is nested.
    std::size_t total = v.type() == String ? v.asString().size() : 0;
    for (uint32_t i = 0; i < v.itemCount(); ++i) total += textBytes(v.item(i));
    for (auto it = v.memberBegin(); it != v.memberEnd(); ++it)
        total += it->first.size() + textBytes(it->second);
    return total;
}

// Searches member names as well as Strings, at every depth, because file content could end up in
// either. A marker split over two Strings is not found.
bool mentions(const Value& v, const std::string& marker) {
    if (v.type() == String && v.asString().find(marker) != std::string::npos) return true;
    for (uint32_t i = 0; i < v.itemCount(); ++i)
        if (mentions(v.item(i), marker)) return true;
    for (auto it = v.memberBegin(); it != v.memberEnd(); ++it)
        if (it->first.find(marker) != std::string::npos || mentions(it->second, marker))
            return true;
    return false;
}

// Null or a document, holding less text than expansion would make and
// nothing of what the marked file holds.
Expectation unexpanded(std::size_t limit, const std::string& marker) {
    // Three checks in order: the shape, then the amount of text, then the marker. The size check
    // alone would miss a file that was read, because the marker is only 24 bytes and the smallest
    // limit used below is 1024. Null passes, so a reader may refuse such a document outright.
    return [limit, marker](const Value& v) {
        if (!nullOrDocument()(v)) return nullOrDocument()(v);
        if (textBytes(v) >= limit) return ::testing::AssertionFailure() << textBytes(v) << " bytes";
        if (mentions(v, marker)) return ::testing::AssertionFailure() << "read the file";
        return ::testing::AssertionSuccess();
    };
}

const char marker[] = "olvane-file-content-7f3a";

// A file that an external entity names; reading it would show the marker.
std::string markedFile() {
    // The static is initialised once, on the first call, so the file is written once however many
    // cases name it. The temporary stream is destroyed at the end of its statement, which flushes
    // and closes the file before the path is handed out.
    static const std::string path = [] {
        std::string p = ::testing::TempDir() + "olvane_entity_target.txt";
        std::ofstream(p) << marker;
        return p;
    }();
    return path;
}

// Declares the entities l0 to l(levels - 1), each made of ten references to the one before, and
// refers to the last one in the root. laughs(10) is under 1 KB, yet l9 stands for 10^9 times
// "lol", or 3 * 10^9 bytes. levels must be at least 1, or the root would name an entity that does
// not exist.
std::string laughs(int levels) {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < levels; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    return doc + "]>\n<r>&l" + std::to_string(levels - 1) + ";</r>";
}

std::vector<ReadCase> xmlCases() {
    // Each text comes from a function, so the large ones are made only when that function is
    // called. The two expectations differ only in the zero byte cases, where the first fits a text
    // that ends at the zero byte: "<r>a" is unclosed and gives Null, while "<r>1</r>" is complete.
    // Those two strings are built with explicit lengths, 10 and 11, because the constructor
    // without a length would stop at the zero byte.
    std::vector<ReadCase> cases = {
        {"empty", [] { return std::string(); }, isNull(), isNull()},
        {"white space only", [] { return std::string(" \t\r\n "); }, isNull(), isNull()},
        {"no markup", [] { return std::string("abc"); }, isNull(), isNull()},
        {"a leaf integer", [] { return std::string("<r> 12 </r>"); },
         is(Value::object({{"r", 12}})), is(Value::object({{"r", 12}}))},
        {"invalid UTF-8 in a text", [] { return std::string("<r>\xff\xfe\xc0\x80</r>"); },
         nullOrDocument(), nullOrDocument()},
        {"invalid UTF-8 in a name", [] { return std::string("<r\xc3\x28/>"); }, nullOrDocument(),
         nullOrDocument()},
        {"zero byte inside a text", [] { return std::string("<r>a\0b</r>", 10); }, isNull(),
         nullOrDocument()},
        {"zero byte after the document", [] { return std::string("<r>1</r>\0<x", 11); },
         is(Value::object({{"r", 1}})), nullOrDocument()},
        {"100 MB of text", [] { return "<r>" + std::string(100 * MiB, 'x') + "</r>"; },
         isDocument("r", isText(100 * MiB, 'x')), isDocument("r", isText(100 * MiB, 'x'))},
        {"100 MB of white space before the root",
         [] { return std::string(100 * MiB, ' ') + "<r/>"; }, is(Value::object({{"r", Value()}})),
         is(Value::object({{"r", Value()}}))},
        {"100 MB of an unclosed text", [] { return "<r>" + std::string(100 * MiB, 'x'); }, isNull(),
         isNull()},
        {"a million nested elements",
         [] { return repeat("<a>", 1000000) + repeat("</a>", 1000000); }, isNull(), isNull()},
        {"a million unclosed elements", [] { return repeat("<a>", 1000000); }, isNull(), isNull()},
        {"a million members",
         [] {
             // The names k0 to k999999 are all different, so each element becomes a member of its
             // own. In the next case the same number of elements share one name and become a
             // single list instead.
             std::string doc = "<r>";
             for (int i = 0; i < 1000000; ++i)
                 doc += "<k" + std::to_string(i) + ">1</k" + std::to_string(i) + ">";
             return doc + "</r>";
         },
         isDocument("r", hasMembers(1000000)), isDocument("r", hasMembers(1000000))},
        {"a million elements of one name",
         [] { return "<r>" + repeat("<v>1</v>", 1000000) + "</r>"; },
         isDocument("r", isList("v", 1000000)), isDocument("r", isList("v", 1000000))},
        {"100 000 attributes",
         [] {
             // The attributes are numbered because XML forbids the same attribute name twice in
             // one tag. They are expected as members of r, just as child elements are.
             std::string doc = "<r";
             for (int i = 0; i < 100000; ++i) doc += " a" + std::to_string(i) + "=\"x\"";
             return doc + "/>";
         },
         isDocument("r", hasMembers(100000)), isDocument("r", hasMembers(100000))},
        {"a 16 MB name", [] { return "<" + std::string(16 * MiB, 'n') + "/>"; },
         hasMemberNamed(std::string(16 * MiB, 'n')), hasMemberNamed(std::string(16 * MiB, 'n'))},
        {"a 16 MB attribute", [] { return "<r a=\"" + std::string(16 * MiB, 'v') + "\"/>"; },
         isDocument("r", hasMemberNamed("a")), isDocument("r", hasMemberNamed("a"))},
        {"a 16 MB number", [] { return "<r>" + std::string(16 * MiB, '7') + "</r>"; },
         isDocument("r", isText(16 * MiB, '7')), isDocument("r", isText(16 * MiB, '7'))},
        {"billion laughs", [] { return laughs(10); }, unexpanded(64 * 1024, marker),
         unexpanded(64 * 1024, marker)},
        {"one large entity used often",
         [] {
             // A single level of expansion, so a limit on nesting alone would not stop it: 10,000
             // references to 100,000 bytes make 10^9 bytes from a document of about 130 KB. The 1
             // MiB limit leaves room for ten copies (1,000,000 bytes) but not for eleven.
             return "<!DOCTYPE r [<!ENTITY a \"" + std::string(100000, 'a') + "\">]><r>" +
                    repeat("&a;", 10000) + "</r>";
         },
         unexpanded(1 * MiB, marker), unexpanded(1 * MiB, marker)},
        {"external entity",
         [] {
             return "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + markedFile() + "\">]><r>&x;</r>";
         },
         unexpanded(1024, marker), unexpanded(1024, marker)},
        {"external parameter entity",
         [] {
             // The reference %p; stands inside the DTD, so a parser that loads external parameter
             // entities would open the file before it reaches the root, although the body refers
             // to no entity.
             return "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + markedFile() +
                    "\"> %p;]><r>x</r>";
         },
         unexpanded(1024, marker), unexpanded(1024, marker)},
        {"external DTD",
         [] { return "<!DOCTYPE r SYSTEM \"file://" + markedFile() + "\"><r>x</r>"; },
         unexpanded(1024, marker), unexpanded(1024, marker)},
        // Decoding a declared encoding comes before parsing: nothing is loaded either.
        {"external entity in a decoded document",
         [] {
             // The markup is plain ASCII, which KOI8-R encodes with the same bytes, so decoding
             // leaves the entity declaration intact for the parser.
             return "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><!DOCTYPE r [<!ENTITY x SYSTEM "
                    "\"file://" +
                    markedFile() + "\">]><r>&x;</r>";
         },
         unexpanded(1024, marker), unexpanded(1024, marker)},
        {"16 MB in a multibyte encoding",
         [] {
             // Each two-byte EUC-JP character becomes three bytes of UTF-8, so 16 MiB of input
             // turns into 24 MiB of text. An output buffer no larger than the input would not hold
             // it.
             return "<?xml version='1.0' encoding='EUC-JP'?><r>" + repeat("\xc6\xfc", 8 * MiB) +
                    "</r>";
         },
         isDocument("r", isRepeated("\xe6\x97\xa5", 8 * MiB)),
         isDocument("r", isRepeated("\xe6\x97\xa5", 8 * MiB))},
    };
    // The initialisers above leave the format out, and it is set here for every case. The loop
    // needs a reference, because a copy would leave the vector unchanged.
    for (ReadCase& c : cases) c.format = Xml;
    return cases;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Xml, HostileRead, ::testing::ValuesIn(xmlCases()), caseName);

// The document has an attribute, an escaped character, a child element and a repeated element, so
// the cuts fall inside each kind of markup. No proper prefix is well-formed, because the last byte
// closes the root.
TEST(HostileXml, EveryTruncationReadsAsNull) {
    Value expected;
    expected.member("r").member("id") = 7;
    expected.member("r").member("name") = "x & y";
    expected.member("r").member("v").item(0) = 1;
    // The second v stays a String: text that is a whole number reads as an Integer, while "2.5" is
    // kept as written.
    expected.member("r").member("v").item(1) = "2.5";
    everyTruncationReadsNull(Xml, "<r id=\"7\"><name>x &amp; y</name><v>1</v><v>2.5</v></r>",
                             expected);
}

TEST(HostileXml, LengthsAndPointersOutsideTheTextReadAsNull) {
    // The text itself is well-formed, so a Null here comes from the length or pointer handed over
    // and not from the markup.
    lengthsOutsideTheTextReadNull(Xml, "<r>1</r>");
}

TEST(HostileXml, MarkupInNamesAndTextsIsNeverWritten) {
    // A name that is no XML name cannot be written as one: the text is "".
    const char* badNames[] = {"r><x", "a b", "", "0", "r/", "a\"b", "<!--", "a=\"1\""};
    for (const char* name : badNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Value::object({{name, "text"}}).toText(Xml), "");
        // The same name one level down: a bad name there makes the whole output empty, and the
        // outer element is not written without it.
        Value inner;
        inner.member("r").member(name) = 1;
        EXPECT_EQ(inner.toText(Xml), "");
    }
    // A text is written escaped, and reads back as itself; one that XML
    // cannot hold at all is written as "".
    const char* texts[] = {"</r><x>", "]]>", "&lt;", "<!-- c -->", "a\"b'c", "<?pi?>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Value doc = Value::object({{"r", text}});
        std::string written = doc.toText(Xml);
        // An empty result would mean that the text was refused. The assertion ends the whole test
        // at that point, so the remaining texts are not tried.
        ASSERT_FALSE(written.empty());
        Value back;
        back.fromText(written, Xml);
        // Comparing the Value read back catches missing and doubled escaping alike. If "&lt;" were
        // written unchanged, for instance, it would come back as "<".
        EXPECT_EQ(back, doc) << written << " read as " << printed(back);
    }
    // XML 1.0 does not allow the character U+0001 even as a character reference, so no escaped
    // form could be written.
    EXPECT_EQ(Value::object({{"r", "a\x01z"}}).toText(Xml), "");
}
