// olvane-host's input stream: the same texts, places and problems however
// the bytes arrive (whole from a file, or through a pipe in pieces of any
// size), texts that cross the reader's 64 KiB reads, and the length limit
// at its edge.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/EventStream.h"

namespace {

// What the stream handed out, one line per item.
std::vector<std::string> itemsOf(const std::string& path, std::size_t maxEventBytes) {
    host::EventStream stream({path}, std::nullopt, maxEventBytes);
    host::EventText text;
    std::vector<std::string> items;
    while (stream.next(text)) {
        std::string where = text.where();
        const std::size_t cut = where.find(':');
        where = cut == std::string::npos ? "" : where.substr(cut);
        items.push_back(where +
                        (text.problem.empty() ? " text " + text.text : " problem " + text.problem));
    }
    return items;
}

class Input {
  public:
    explicit Input(const std::string& bytes) : bytes_(bytes) {
        char name[] = "/tmp/olvane-stream-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    }
    ~Input() { std::remove(path_.c_str()); }

    std::vector<std::string> whole(std::size_t maxEventBytes) const {
        return itemsOf(path_, maxEventBytes);
    }

    // Through a pipe, written in pieces of piece bytes.
    std::vector<std::string> inPieces(std::size_t piece, std::size_t maxEventBytes) const {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes_.size(); at += piece) {
                const std::size_t n = std::min(piece, bytes_.size() - at);
                if (write(ends[1], bytes_.data() + at, n) != ssize_t(n)) break;
            }
            close(ends[1]);
        });
        auto items = itemsOf("/dev/fd/" + std::to_string(ends[0]), maxEventBytes);
        writer.join();
        close(ends[0]);
        return items;
    }

  private:
    std::string bytes_;
    std::string path_;
};

const std::size_t noLimit = std::size_t(1) << 30;

// Every shape of text, malformed ones and their resumption included.
const char* const streams[] = {
    "{\"a\":1} {\"b\":[1,2,{\"c\":\"x]}\"}]}\n[3]\n",
    "{\n  \"a\": [1,\n    2],\n  'b': 'it''s'\n}\n",
    "1 -2.5e3 true NaN \"s\\\"q\" 'x'\n",
    "// one\n{\"a\":1} /* two */ {\"b\":2}\n/* three */",
    "{\"a\":\"esc \\\\\\\" \\\\\"}\n{\"b\":\"\\u0041\"}",
    "{\"a\":1,,} {\"b\":2}\n{\"c\":3}\n",
    "{\"n\":1,\n{\"n\":2}\n[1,\n[2]\n",
    "{\"a\":1}]\n}{\n12ab 7\n",
    "/x\n{\"a\":1}\n/* open",
    "{\"a\":\"cut",
    "  \n\t",
    "",
};

TEST(EventStream, SameItemsHoweverTheBytesArrive) {
    for (const char* bytes : streams) {
        SCOPED_TRACE(bytes);
        const Input input(bytes);
        const auto expected = input.whole(noLimit);
        for (std::size_t piece : {1, 2, 3, 5, 64})
            EXPECT_EQ(input.inPieces(piece, noLimit), expected) << "pieces of " << piece;
    }
}

TEST(EventStream, TextsAndPlaces) {
    const Input input("{\"a\":1} {\"b\":2}\n\n  [3,\n4]\n{\"a\":1,,} {\"skipped\":1}\n5\n");
    const std::vector<std::string> expected = {
        ":1 text {\"a\":1}",  ":1:9 text {\"b\":2}", ":3 text [3,\n4]",
        ":5 text {\"a\":1,,", ":6 text 5",
    };
    EXPECT_EQ(input.whole(noLimit), expected);
}

// A text cut short ends where the next line begins a text in its first
// column; an indented { is a fault in the text, which ends with it.
TEST(EventStream, CutTextEndsWhereTheNextLineBeginsOne) {
    const Input input("{\"n\":1,\n{\"n\":2}\n  {\"n\":3,\n  {\"n\":4}\n[5]\n");
    const std::vector<std::string> expected = {
        ":1 text {\"n\":1,",
        ":2 text {\"n\":2}",
        ":3 text {\"n\":3,\n  {",
        ":5 text [5]",
    };
    EXPECT_EQ(input.whole(noLimit), expected);
}

// Texts and white space longer than the reader's reads, with quotes and
// escapes where the reads end.
TEST(EventStream, TextsAcrossReads) {
    std::string bytes;
    std::vector<std::string> expected;
    uint64_t line = 1;
    for (std::size_t length : {65535, 65536, 65537, 131071, 200000}) {
        std::string text = "{\"s\":\"";
        for (std::size_t i = 0; i < length; ++i) text += i % 1000 == 999 ? "\\\"" : "a";
        text += "\",\"t\":'}'}";
        bytes += text + "\n" + std::string(length / 3, ' ') + "\n";
        expected.push_back(":" + std::to_string(line) + " text " + text);
        line += 2;
    }
    const Input input(bytes);
    EXPECT_EQ(input.whole(noLimit), expected);
    EXPECT_EQ(input.inPieces(4093, noLimit), expected);
}

TEST(EventStream, LengthLimitAtItsEdge) {
    // 16 bytes pass, 17 do not; the text after a long one is still read.
    const Input input("{\"a\":\"12345678\"}\n{\"a\":\"123456789\"}\n[1]\n");
    const std::vector<std::string> expected = {
        ":1 text {\"a\":\"12345678\"}",
        ":2 problem the event is longer than 16 bytes (--max-event-bytes)",
        ":3 text [1]",
    };
    EXPECT_EQ(input.whole(16), expected);
    EXPECT_EQ(input.inPieces(1, 16), expected);
    EXPECT_EQ(input.inPieces(7, 16), expected);
}

}  // namespace
