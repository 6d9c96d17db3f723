// olvane-host's input stream: the same texts, places and problems however
// the bytes arrive (whole from a file, or through a pipe in pieces of any
// size; a line that a piece cuts takes the whole grammar, one that arrives
// whole the short road), texts that cross the reader's 64 KiB reads, and the
// length limit at its edge.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/EventRead.h"
#include "host/EventStream.h"
#include "host/JsonTextScanner.h"

namespace {

std::string local(const std::string& where) {
    const std::size_t cut = where.find(':');
    return cut == std::string::npos ? std::string() : where.substr(cut);
}

// The stream's items, one line each, without the source's name: each text's
// place and its bytes (read), or the event the host reads from it (!read),
// or the problem.
std::vector<std::string> itemsOf(const std::string& path, std::size_t maxEventBytes, bool read) {
    host::EventStream stream({path}, std::nullopt, maxEventBytes);
    host::EventText text;
    std::vector<std::string> items;
    while (stream.next(text)) {
        std::string item = local(text.where());
        olvane::Value event;
        host::EventProblem problem;
        if (!text.problem.empty())
            item += " problem " + text.problem;
        else if (!read)
            item += " text " + std::string(text.text());
        else if (host::readEvent(text, event, problem))
            item += " event " + event.toText(olvane::Json);
        else
            item += " fault " + local(problem.where) + " " + problem.what;
        items.push_back(item);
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

    std::vector<std::string> whole(std::size_t maxEventBytes, bool read = false) const {
        return itemsOf(path_, maxEventBytes, read);
    }

    // As standard input, in pieces of piece bytes, each read alone: a
    // packet socket gives one packet a read.
    std::vector<std::string> inPieces(std::size_t piece, std::size_t maxEventBytes,
                                      bool read = false) const {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes_.size(); at += piece) {
                const std::size_t n = std::min(piece, bytes_.size() - at);
                if (write(ends[1], bytes_.data() + at, n) != ssize_t(n)) break;
            }
            close(ends[1]);
        });
        const int standardInput = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        auto items = itemsOf("-", maxEventBytes, read);
        dup2(standardInput, STDIN_FILENO);
        close(standardInput);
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
    // Lines that the short road takes, or must leave to the grammar.
    "{\"a\":\"x\\\"}\"}\r\n['\"]', \"\\\\\"]  \t\n{\"b\":1} // c\n{\"c\":[1,]}\n",
    "{\"a\":1,,}\n{\"a\":1]\n[{\"a\":{}}]{\"b\":2}\n{\"a\":\"\\\\\\\"]\"}\n",
};

// What the host reads: a malformed text's bytes may end at its fault or at
// its last bracket, but json-c stops at its first fault either way.
TEST(EventStream, SameEventsHoweverTheBytesArrive) {
    for (const char* bytes : streams) {
        SCOPED_TRACE(bytes);
        const Input input(bytes);
        const auto expected = input.whole(noLimit, true);
        for (std::size_t piece : {1, 2, 3, 5, 64})
            EXPECT_EQ(input.inPieces(piece, noLimit, true), expected) << "pieces of " << piece;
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

namespace {

// Where the scanner ends the text that begins line, when it is alone on its
// line (only white space after it); else null.
const char* scannerEnd(const std::string& line) {
    const std::string bytes = line + "\n";
    host::JsonTextScanner scanner;
    std::size_t at = 0;
    if (scanner.scan(bytes.data(), bytes.size(), at) != host::JsonTextScanner::Stop::Start ||
        at != 0)
        return nullptr;
    if (scanner.scan(bytes.data(), bytes.size(), at) != host::JsonTextScanner::Stop::End)
        return nullptr;
    if (bytes.find_first_not_of(" \t\r", at) != line.size()) return nullptr;
    return line.data() + at;
}

// Texts of strings with escapes, quotes and brackets inside, of any length,
// so that every kind of byte falls on the edges of a 64-byte block.
class Texts {
  public:
    explicit Texts(unsigned seed) : random_(seed) {}

    std::string value(int depth = 0) {
        switch (random_() % (depth > 5 ? 3 : 6)) {
            case 0:
                return string();
            case 1:
                return "-12.5e3";
            case 2:
                return "null";
            case 3:
            case 4: {
                std::string object = "{";
                for (unsigned n = random_() % 5, i = 0; i < n; ++i)
                    object += (i ? ", " : "") + string() + ":" + value(depth + 1);
                return object + "}";
            }
            default: {
                std::string array = "[";
                for (unsigned n = random_() % 5, i = 0; i < n; ++i)
                    array += (i ? "," : "") + value(depth + 1);
                return array + "]";
            }
        }
    }

    std::string container() {
        for (;;) {
            std::string text = value();
            if (text[0] == '{' || text[0] == '[') return text;
        }
    }

  private:
    std::string string() {
        static const char* const pieces[] = {"a",   "a", "a",  "a",  "\\\"",   "\\\\",
                                             "\\/", "'", "]}", "{[", "\\u00e9"};
        std::string text = "\"";
        for (unsigned n = random_() % 100, i = 0; i < n; ++i) text += pieces[random_() % 11];
        return text + "\"";
    }

    std::mt19937 random_;
};

}  // namespace

// The short road ends a text where the whole grammar does, and finds no end
// in a line with two texts or a cut one, wherever its 64-byte blocks fall and
// whatever lies past the line.
TEST(JsonTextScanner, AloneOnLineAgreesWithTheGrammar) {
    Texts texts(2026);
    std::string past = "\"]}\\";
    past += std::string(64, '}');
    for (int i = 0; i < 20000; ++i) {
        std::string line = texts.container();
        switch (i % 4) {
            case 1:
                line += " " + texts.value();  // two texts
                break;
            case 2:
                line.pop_back();  // cut short
                break;
            case 3:
                line += " \t\r";
                break;
        }
        SCOPED_TRACE(line);
        const char* expected = scannerEnd(line);
        // The texts made are sound: the grammar's answer is known.
        ASSERT_EQ(expected != nullptr, i % 4 == 0 || i % 4 == 3);
        const std::size_t size = line.size();
        const char* end =
            host::JsonTextScanner::aloneOnLine(line.data(), line.data() + size, line.data() + size);
        EXPECT_EQ(end, expected);
        // With bytes past the line that may be read.
        const std::string longer = line + past;
        const char* far = host::JsonTextScanner::aloneOnLine(longer.data(), longer.data() + size,
                                                             longer.data() + longer.size());
        EXPECT_EQ(far == nullptr ? -1 : far - longer.data(),
                  end == nullptr ? -1 : end - line.data());
    }
}
