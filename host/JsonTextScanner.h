#pragma once
// Finds where each JSON text of a stream begins and ends, as json-c reads
// JSON (comments, single quotes and trailing commas included), without
// reading any value: it follows brackets, strings and the order of names,
// colons, values and commas, and leaves numbers and words to json-c. Its
// state lives across calls, so that a text may come in any number of pieces.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class JsonTextScanner {
  public:
    enum class Stop {
        More,   // every byte given was taken; the text goes on, or none began
        Start,  // a text begins at the byte at (not yet taken): its first byte,
                // or the / of a comment before it, told again for the value after it
        End,    // the text ended just before the byte at
        Fault,  // the byte at cannot stand where it is: the text is malformed
    };
    enum class Finish {
        None,   // no text began, or only whole comments stood there
        Ended,  // the text that began ended with the stream (a number or a word)
        Cut,    // the text that began was cut short
    };

    // Scans data[at, size) and sets at to where it stopped; the next call
    // goes on from there. After End and Fault the scanner stands between
    // texts again.
    Stop scan(const char* data, std::size_t size, std::size_t& at);

    // At the end of the stream. The scanner stands between texts again.
    Finish finish();

    // Starts afresh between texts, forgetting any text begun.
    void reset();

    // Where the text that begins at begin with { or [ ends, when it ends
    // before lineEnd (its line's line feed) and only white space follows it
    // there; else null. Follows strings and brackets alone: what lies
    // between them is json-c's to read. A comment on the line gives null.
    // The bytes from lineEnd to readEnd may be read too, whatever they hold
    // (up to 63 of them are, when there are as many).
    static const char* aloneOnLine(const char* begin, const char* lineEnd,
                                   const char* readEnd) noexcept;

  private:
    enum class Expect : uint8_t { Text, Value, ItemOrClose, KeyOrClose, Colon, CommaOrClose };
    enum class Lexeme : uint8_t { Space, Slash, Block, BlockStar, Line, String, Escape, Token };

    // A value ended; true when it was the whole text.
    bool completed();
    Stop structure(const unsigned char* data, std::size_t size, std::size_t& at);
    void commentEnded();

    Expect expect_ = Expect::Text;
    Lexeme lexeme_ = Lexeme::Space;
    bool told_ = false;       // Start was told for what now stands between texts
    bool key_ = false;        // the string being read is a member name
    char quote_ = '"';        // the string's quote
    std::vector<char> open_;  // the open brackets, innermost last
};

}  // namespace host
