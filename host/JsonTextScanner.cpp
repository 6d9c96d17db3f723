#include "host/JsonTextScanner.h"

#include <cstddef>
#include <cstring>

namespace host {
namespace {

// What a byte is where white space may stand.
enum Class : uint8_t {
    Other,  // no JSON text has it there
    White,  // json-c's white space: no form feed, no vertical tab
    Quote,
    OpenObject,
    OpenArray,
    CloseObject,
    CloseArray,
    Colon,
    Comma,
    Slash,
    TokenStart,  // begins a number or a word (true, NaN, Infinity in any case)
    TokenRest,   // goes on in one only: + and .
};

struct Classes {
    uint8_t of[256] = {};
    bool token[256] = {};    // the bytes of numbers and words
    bool bracing[256] = {};  // brackets, quotes and the / of a comment
    constexpr Classes() {
        of[' '] = of['\n'] = of['\r'] = of['\t'] = White;
        of['"'] = of['\''] = Quote;
        of['{'] = OpenObject;
        of['['] = OpenArray;
        of['}'] = CloseObject;
        of[']'] = CloseArray;
        of[':'] = Colon;
        of[','] = Comma;
        of['/'] = Slash;
        for (int c = '0'; c <= '9'; ++c) of[c] = TokenStart;
        for (int c = 'a'; c <= 'z'; ++c) of[c] = of[c - 'a' + 'A'] = TokenStart;
        of['-'] = TokenStart;
        of['+'] = of['.'] = TokenRest;
        for (int c = 0; c < 256; ++c) {
            token[c] = of[c] == TokenStart || of[c] == TokenRest;
            bracing[c] = of[c] == Quote || of[c] == OpenObject || of[c] == OpenArray ||
                         of[c] == CloseObject || of[c] == CloseArray || of[c] == Slash;
        }
    }
};
constexpr Classes classes;

}  // namespace

void JsonTextScanner::reset() {
    expect_ = Expect::Text;
    lexeme_ = Lexeme::Space;
    told_ = false;
    key_ = false;
    open_.clear();
}

bool JsonTextScanner::completed() {
    if (open_.empty()) {
        reset();
        return true;
    }
    expect_ = Expect::CommaOrClose;
    return false;
}

void JsonTextScanner::commentEnded() {
    lexeme_ = Lexeme::Space;
    // A comment between texts is white space: the value after it is told anew.
    if (expect_ == Expect::Text) told_ = false;
}

// The common road, white space, brackets, strings and tokens, in one loop
// with its state in locals: it stops at the first byte that needs more (a
// comment, an escape, the end of a text) and leaves that to scan.
JsonTextScanner::Stop JsonTextScanner::structure(const unsigned char* data, std::size_t size,
                                                 std::size_t& at) {
    std::size_t i = at;
    Expect expect = expect_;
    Stop stop = Stop::More;
    while (i < size) {
        const unsigned char c = data[i];
        const uint8_t kind = classes.of[c];
        if (kind == White) {
            ++i;
            continue;
        }
        if (expect == Expect::Text && !told_) {
            told_ = true;
            stop = Stop::Start;
            break;
        }
        const bool value =
            expect == Expect::Value || expect == Expect::ItemOrClose || expect == Expect::Text;
        if (kind == Quote && (value || expect == Expect::KeyOrClose)) {
            // The bulk of most texts: a tight loop to the next quote or escape.
            std::size_t j = i + 1;
            while (j < size && data[j] != c && data[j] != '\\') ++j;
            if (j == size || data[j] == '\\') {
                // Finished by scan, byte by byte.
                key_ = expect == Expect::KeyOrClose;
                quote_ = char(c);
                lexeme_ = j == size ? Lexeme::String : Lexeme::Escape;
                i = j == size ? j : j + 1;
                break;
            }
            i = j + 1;
            if (expect == Expect::KeyOrClose) {
                expect = Expect::Colon;
                continue;
            }
        } else if (kind == TokenStart && value) {
            std::size_t j = i + 1;
            while (j < size && classes.token[data[j]]) ++j;
            i = j;
            if (j == size) {
                lexeme_ = Lexeme::Token;
                break;
            }
        } else if ((kind == OpenObject || kind == OpenArray) && value) {
            open_.push_back(char(c));
            expect = kind == OpenObject ? Expect::KeyOrClose : Expect::ItemOrClose;
            ++i;
            continue;
        } else if (kind == Colon && expect == Expect::Colon) {
            expect = Expect::Value;
            ++i;
            continue;
        } else if (kind == Comma && expect == Expect::CommaOrClose) {
            expect = open_.back() == '{' ? Expect::KeyOrClose : Expect::ItemOrClose;
            ++i;
            continue;
        } else if ((kind == CloseObject &&
                    (expect == Expect::KeyOrClose ||
                     (expect == Expect::CommaOrClose && open_.back() == '{'))) ||
                   (kind == CloseArray &&
                    // An empty array, or a trailing comma as json-c allows.
                    (expect == Expect::ItemOrClose ||
                     (expect == Expect::CommaOrClose && open_.back() == '[')))) {
            open_.pop_back();
            ++i;
        } else if (kind == Slash) {
            lexeme_ = Lexeme::Slash;
            ++i;
            break;
        } else {
            stop = Stop::Fault;
            break;
        }
        // A value ended here: a string, a token or a container.
        if (open_.empty()) {
            expect_ = expect;
            reset();
            at = i;
            return Stop::End;
        }
        expect = Expect::CommaOrClose;
    }
    expect_ = expect;
    at = i;
    return stop;
}

JsonTextScanner::Stop JsonTextScanner::scan(const char* text, std::size_t size, std::size_t& at) {
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    while (at < size) {
        switch (lexeme_) {
            case Lexeme::Space: {
                const Stop stop = structure(data, size, at);
                if (stop != Stop::More) return stop;
                continue;
            }
            case Lexeme::String: {
                const unsigned char quote = static_cast<unsigned char>(quote_);
                std::size_t i = at;
                while (i < size && data[i] != quote && data[i] != '\\') ++i;
                if (i == size) {
                    at = i;
                    return Stop::More;
                }
                at = i + 1;
                if (data[i] == '\\') {
                    lexeme_ = Lexeme::Escape;
                    continue;
                }
                lexeme_ = Lexeme::Space;
                if (key_)
                    expect_ = Expect::Colon;
                else if (completed())
                    return Stop::End;
                continue;
            }
            case Lexeme::Escape:
                lexeme_ = Lexeme::String;
                ++at;
                continue;
            case Lexeme::Token: {
                std::size_t i = at;
                while (i < size && classes.token[data[i]]) ++i;
                at = i;
                if (i == size) return Stop::More;
                // The byte after the token is looked at anew, not taken.
                lexeme_ = Lexeme::Space;
                if (completed()) return Stop::End;
                continue;
            }
            case Lexeme::Slash:
                if (data[at] != '*' && data[at] != '/') return Stop::Fault;
                lexeme_ = data[at] == '*' ? Lexeme::Block : Lexeme::Line;
                ++at;
                continue;
            case Lexeme::Block:
            case Lexeme::BlockStar:
                if (data[at] == '/' && lexeme_ == Lexeme::BlockStar)
                    commentEnded();
                else
                    lexeme_ = data[at] == '*' ? Lexeme::BlockStar : Lexeme::Block;
                ++at;
                continue;
            case Lexeme::Line:
                if (data[at] == '\n') commentEnded();
                ++at;
                continue;
        }
    }
    return Stop::More;
}

const char* JsonTextScanner::aloneOnLine(const char* begin, const char* lineEnd) noexcept {
    const char* p = begin;
    std::size_t depth = 0;
    while (p < lineEnd) {
        // Numbers, words, colons and commas are json-c's to read.
        while (p < lineEnd && !classes.bracing[static_cast<unsigned char>(*p)]) ++p;
        if (p == lineEnd) break;
        const char c = *p++;
        if (c == '"' || c == '\'') {
            // To the quote that no odd run of backslashes escapes.
            for (;;) {
                const void* found = std::memchr(p, c, std::size_t(lineEnd - p));
                if (found == nullptr) return nullptr;
                const char* quote = static_cast<const char*>(found);
                std::size_t escapes = 0;
                while (quote - escapes > p && quote[-1 - std::ptrdiff_t(escapes)] == '\\')
                    ++escapes;
                p = quote + 1;
                if (escapes % 2 == 0) break;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth != 0) continue;
            for (const char* q = p; q < lineEnd; ++q)
                if (classes.of[static_cast<unsigned char>(*q)] != White) return nullptr;
            return p;
        } else {
            return nullptr;  // a comment
        }
    }
    return nullptr;
}

JsonTextScanner::Finish JsonTextScanner::finish() {
    Finish finish = Finish::Cut;
    if (expect_ == Expect::Text && (lexeme_ == Lexeme::Space || lexeme_ == Lexeme::Line))
        finish = Finish::None;
    else if (lexeme_ == Lexeme::Token && open_.empty())
        finish = Finish::Ended;
    reset();
    return finish;
}

}  // namespace host
