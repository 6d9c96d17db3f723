// XML text that holds no document: the reason and the place the TextError
// forms tell, and the same Value as the plain forms on every input.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/TestValues.h"
#include "tests/XmlSamples.h"

using namespace olvane;
using olvane::testing::identical;
using olvane::testing::noBenchData;
using olvane::testing::printed;
using olvane::testing::readFile;
using olvane::testing::repeat;
using olvane::testing::testName;
using olvane::testing::TextFault;
using olvane::testing::xmlBenchFiles;
using olvane::testing::xmlSeedFiles;

namespace {

// A start tag takes three bytes, so the tag that opens level n stands at column 3 * (n - 1) + 1.
// In nested(1001) the 1001st start tag is at column 3001, the place both depth rows of faults
// expect; nested(5000) fails at that same tag.
std::string nested(int levels) {
    return repeat("<a>", levels) + repeat("</a>", levels);
}

const TextFault faults[] = {
    {"first byte", "<", 1, 1, "tag type"},
    {"text first", "x", 1, 1, "outside the root"},
    {"a name starting with a digit", "<1a/>", 1, 2, "tag type"},
    {"after a CRLF", "<a>\r\n<b></c></a>", 2, 6, "mismatch"},
    {"on a later line", "<r>\n  <a>1</a>\n  <b>2</c>\n</r>", 3, 9, "mismatch"},
    {"at the last byte", "<a></a", 1, 6, "end element"},
    {"truncated in a text", "<a>x", 1, 4, "mismatch"},
    {"truncated after a start tag", "<a><b>", 1, 6, "mismatch"},
    {"unquoted attribute", "<a x=1/>", 1, 6, "attribute"},
    {"open CDATA section", "<a><![CDATA[x</a>", 1, 13, "CDATA"},
    {"open comment", "<a><!-- x</a>", 1, 8, "comment"},
    {"empty text", "", 1, 1, "no root"},
    {"white space only", "  \n ", 2, 2, "no root"},
    {"a comment only", "<!-- only -->", 1, 14, "no root"},
    {"two roots", "<a/><b/>", 1, 5, "two root"},
    {"two roots on lines", "<a>\n</a>\n<b/>", 3, 1, "two root"},
    {"text after the root", "<a/>\n  text", 2, 3, "outside the root"},
    {"CDATA after the root", "<a/><![CDATA[x]]>", 1, 5, "outside the root"},
    {"one level too deep for zemXML", nested(1001), 1, 3001, "deeper than 1000"},
    {"far too deep", nested(5000), 1, 3001, "deeper than 1000"},
    {"a zero byte ends the text", std::string("<a>x\0</a>", 9), 1, 5, "mismatch"},
    {"unknown encoding", "<?xml version='1.0' encoding='x-bogus'?><a/>", 1, 31, "unknown encoding"},
    {"an encoding name with iconv options",
     "<?xml version=\"1.0\" encoding=\"UTF-8//TRANSLIT\"?><a/>", 1, 31, "unknown encoding"},
    {"bytes not in the encoding", "<?xml version='1.0' encoding='EUC-JP'?>\n<a>\xa4</a>", 2, 4,
     "not EUC-JP"},
    {"an undefined windows-1251 byte",
     "<?xml version='1.0' encoding='windows-1251'?>\n<a>\xcf\x98</a>", 2, 5, "not windows-1251"},
    // The places below count the caller's bytes, not the decoded ones.
    {"after two-byte EUC-JP characters",
     "<?xml version='1.0' encoding='EUC-JP'?>\n<a>\xc6\xfc\xcb\xdc</b>", 2, 10, "mismatch"},
    {"after windows-1251 letters", "<?xml version='1.0' encoding='windows-1251'?>\n<a>\xcf\xf0</b>",
     2, 8, "mismatch"},
    {"UTF-16 with a byte order mark", std::string("\xff\xfe<\0a\0>\0x\0<\0/\0b\0>\0", 18), 1, 15,
     "mismatch"},
    // Bytes that windows-1251 letters would be, read as UTF-8, are no text.
    {"a UTF-8 byte order mark against the declaration",
     "\xef\xbb\xbf<?xml version='1.0' encoding='windows-1251'?><a>\xcf\xf0</a>", 1, 34,
     "the byte order mark says UTF-8, the declaration windows-1251"},
    {"a UTF-8 byte order mark against UTF-16",
     "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 1, 34,
     "the byte order mark says UTF-8, the declaration UTF-16"},
};

class XmlFaultTest : public ::testing::TestWithParam<TextFault> {};

// One test runs per row of faults, and the three forms must agree on line, column and reason. A
// new row therefore has to hold for all of them, unless its text has a zero byte, which leaves
// only the counted form.
TEST_P(XmlFaultTest, TellsReasonAndPlaceThroughEveryForm) {
    const TextFault& f = GetParam();
    enum Form { Counted, Terminated, Text };
    for (Form form : {Counted, Terminated, Text}) {
        // The terminated forms read up to the first zero byte, a UTF-16 text
        // would end after one byte.
        if (form != Counted && f.text.find('\0') != std::string::npos) continue;
        SCOPED_TRACE(form == Counted      ? "fromBuffer"
                     : form == Terminated ? "fromBuffer(-1)"
                                          : "fromText");
        // Starts as 7, so that the isNull check below also proves that a failed read replaces the
        // old content.
        Value value(7);
        TextError error;
        // The counted form passes the real size and so reads past zero bytes; a length of -1 makes
        // fromBuffer look for the terminating zero itself.
        bool read = form == Counted
                        ? value.fromBuffer(f.text.data(), int32_t(f.text.size()), Xml, error)
                    : form == Terminated ? value.fromBuffer(f.text.c_str(), -1, Xml, error)
                                         : value.fromText(f.text, Xml, error);
        EXPECT_FALSE(read);
        EXPECT_TRUE(value.isNull()) << printed(value);
        EXPECT_EQ(error.line, f.line) << error.message();
        EXPECT_EQ(error.column, f.column) << error.message();
        // Only a fragment is looked for, so the wording around it may change; the tests further
        // down that compare whole reasons are stricter.
        EXPECT_NE(error.reason.find(f.reason), std::string::npos) << error.message();
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, XmlFaultTest, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<TextFault>& test) {
                             // gtest takes only letters, digits and underscores in these names and
                             // wants them unique, while the row names hold spaces and hyphens;
                             // testName has to bridge that.
                             return testName(test.param.name);
                         });

TEST(XmlFault, DocumentsThatReadAreNoFault) {
    // Several of these are close neighbours of rows in faults: nested(1000) is the deepest text
    // that reads, one level below the failing nested(1001), and a UTF-8 mark agrees with a
    // us-ascii declaration but not with windows-1251 or UTF-16.
    const std::string texts[] = {
        "<a>\xff\xfe</a>",  // not UTF-8, as pugixml takes it
        "<a>&bogus;</a>",   // an entity that is not replaced
        "<?xml version='1.0'?><!DOCTYPE a SYSTEM 'x'><a/>",
        "<a x='1' x='2'/>",
        nested(1000),
        "\n<a/>\n",
        "<?xml version='1.0' encoding='utf-8'?><a/>",
        "\xef\xbb\xbf<?xml version='1.0' encoding='UTF-8'?><a/>",
        "\xef\xbb\xbf<?xml version='1.0' encoding='us-ascii'?><a/>",
        "\xef\xbb\xbf<a>\xd0\x9f</a>",
    };
    for (const std::string& text : texts) {
        Value value;
        TextError error;
        // A marker no fault would produce: finding it unchanged after the read shows that success
        // leaves the error alone.
        error.reason = "untouched";
        EXPECT_TRUE(value.fromText(text, Xml, error)) << text << ": " << error.message();
        EXPECT_EQ(error.reason, "untouched");
        EXPECT_TRUE(value.isArray()) << text;
    }
}

// A message shows at most 64 bytes of a name, cut where a character starts.
TEST(XmlFault, LongEncodingNamesAreCut) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // The dots come on top of the 64 bytes. In the last row the two-byte character fills bytes 64
    // and 65, so a cut at 64 would split it; the cut moves back to 63 and the whole character
    // goes.
    const Case cases[] = {
        {std::string(64, 'x'), std::string(64, 'x')},
        {std::string(65, 'x'), std::string(64, 'x') + "..."},
        {std::string(5'000'000, 'x'), std::string(64, 'x') + "..."},
        {std::string(63, 'x') + "\xc3\xa9" + "yz", std::string(63, 'x') + "..."},
    };
    for (const Case& c : cases) {
        Value value;
        TextError error;
        std::string text = "<?xml version='1.0' encoding='" + c.name + "'?><a/>";
        EXPECT_FALSE(value.fromText(text, Xml, error));
        EXPECT_EQ(error.reason, "unknown encoding \"" + c.shown + "\"");
        // With the mark in front, the same name is reported as a conflict and no longer as an
        // unknown encoding, so the mark is compared before the name is looked up. Both messages
        // must shorten the name in the same way.
        EXPECT_FALSE(value.fromText("\xef\xbb\xbf" + text, Xml, error));
        EXPECT_EQ(error.reason, "the byte order mark says UTF-8, the declaration " + c.shown);
    }
}

// There is no text to count lines in, so the place is 1:1 and the message has nothing but the
// reason to tell the two cases apart.
TEST(XmlFault, ArgumentsThatHoldNoTextArePlacedAtTheStart) {
    Value value(1);
    TextError error;
    EXPECT_FALSE(value.fromBuffer(nullptr, 5, Xml, error));
    EXPECT_EQ(error.message(), "1:1: no data (a null pointer)");
    // The text itself would read; -2 is refused because -1 is the length that stands for a
    // zero-terminated text.
    EXPECT_FALSE(value.fromBuffer("<a/>", -2, Xml, error));
    EXPECT_EQ(error.message(), "1:1: a negative length");
}

// The documents, whole and cut short at a few places, so that both
// documents and faults are met.
std::vector<std::pair<std::string, std::string>> sampleTexts(
    const std::vector<std::filesystem::path>& files) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& path : files) {
        std::string text = readFile(path);
        std::string name = path.filename().string();
        texts.emplace_back(name, text);
        // A text of 9 bytes is cut at 1, 3 and 8. For an empty text size() - 1 wraps to the
        // largest size_t, and the test below drops every cut. Very short texts can give the same
        // cut twice, which only repeats a check, as the names serve as trace labels.
        for (std::size_t cut : {std::size_t(1), text.size() / 3, text.size() - 1})
            if (cut < text.size())
                texts.emplace_back(name + " cut at " + std::to_string(cut), text.substr(0, cut));
    }
    return texts;
}

// The forms without a TextError are the reference: each text is read four times, and asking for
// the error must change neither the Value nor whether the text reads.
void checkTextErrorForms(const std::vector<std::pair<std::string, std::string>>& texts) {
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        Value plainText, plainBuffer;
        plainText.fromText(text, Xml);
        plainBuffer.fromBuffer(text.data(), int32_t(text.size()), Xml);

        Value fromText, fromBuffer;
        TextError textError, bufferError;
        bool textRead = fromText.fromText(text, Xml, textError);
        bool bufferRead =
            fromBuffer.fromBuffer(text.data(), int32_t(text.size()), Xml, bufferError);
        EXPECT_PRED2(identical, fromText, plainText);
        EXPECT_PRED2(identical, fromBuffer, plainBuffer);
        // A document always reads as an Array: Null means the text did not read.
        EXPECT_EQ(textRead, !plainText.isNull()) << textError.message();
        EXPECT_EQ(bufferRead, !plainBuffer.isNull()) << bufferError.message();
        if (!bufferRead) {
            // The offset may equal the size, for a fault met at the end of the text.
            EXPECT_LE(bufferError.offset, text.size());
            // A text with n line feeds has n + 1 lines, the last of which may be empty, so no
            // fault can lie beyond that.
            auto lines = std::count(text.begin(), text.end(), '\n');
            EXPECT_LE(bufferError.line, uint32_t(lines + 1)) << bufferError.message();
            EXPECT_FALSE(bufferError.reason.empty());
        }
    }
}

TEST(XmlFault, TextErrorFormsGiveThePlainFormsValue) {
    auto texts = sampleTexts(xmlSeedFiles());
    // A file gives at most four texts, itself and three cuts, so more than 8 means that at least
    // three seed files were found. Without this an empty directory would pass.
    ASSERT_GT(texts.size(), 8u);
    checkTextErrorForms(texts);
}

TEST(XmlFault, TextErrorFormsGiveThePlainFormsValueOnTheBenchFiles) {
    auto files = xmlBenchFiles();
    if (files.empty()) GTEST_SKIP() << noBenchData;
    checkTextErrorForms(sampleTexts(files));
}

}  // namespace
