#include "host/JsonTextScanner.h"

namespace host {
namespace {

// json-c's white space: no form feed, no vertical tab.
bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The bytes of numbers and of words (true, NaN, Infinity in any case): json-c
// reads what they say; the scanner only needs where they end.
bool isTokenByte(char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '-' ||
           c == '+' || c == '.';
}

bool startsToken(char c) {
    return isTokenByte(c) && c != '+' && c != '.';
}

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

JsonTextScanner::Stop JsonTextScanner::significant(char c, std::size_t& at) {
    if (expect_ == Expect::Text && !told_) {
        told_ = true;
        return Stop::Start;
    }
    if (c == '/') {
        lexeme_ = Lexeme::Slash;
        ++at;
        return Stop::More;
    }
    bool closes = false;
    switch (expect_) {
        case Expect::Text:
        case Expect::Value:
        case Expect::ItemOrClose:
            if (c == '{' || c == '[') {
                open_.push_back(c);
                expect_ = c == '{' ? Expect::KeyOrClose : Expect::ItemOrClose;
            } else if (c == '"' || c == '\'') {
                lexeme_ = Lexeme::String;
                quote_ = c;
                key_ = false;
            } else if (startsToken(c)) {
                lexeme_ = Lexeme::Token;
                // Its bytes are read by the token loop, this one included.
                return Stop::More;
            } else if (c == ']' && expect_ == Expect::ItemOrClose) {
                closes = true;  // an empty array, or a trailing comma as json-c allows
            } else {
                return Stop::Fault;
            }
            break;
        case Expect::KeyOrClose:
            if (c == '"' || c == '\'') {
                lexeme_ = Lexeme::String;
                quote_ = c;
                key_ = true;
            } else if (c == '}') {
                closes = true;
            } else {
                return Stop::Fault;
            }
            break;
        case Expect::Colon:
            if (c != ':') return Stop::Fault;
            expect_ = Expect::Value;
            break;
        case Expect::CommaOrClose:
            if (c == ',')
                expect_ = open_.back() == '{' ? Expect::KeyOrClose : Expect::ItemOrClose;
            else if (c == (open_.back() == '{' ? '}' : ']'))
                closes = true;
            else
                return Stop::Fault;
            break;
    }
    ++at;
    if (closes) {
        open_.pop_back();
        if (completed()) return Stop::End;
    }
    return Stop::More;
}

JsonTextScanner::Stop JsonTextScanner::scan(const char* data, std::size_t size, std::size_t& at) {
    while (at < size) {
        const char c = data[at];
        switch (lexeme_) {
            case Lexeme::Space: {
                if (isSpace(c)) {
                    ++at;
                    continue;
                }
                const Stop stop = significant(c, at);
                if (stop != Stop::More) return stop;
                continue;
            }
            case Lexeme::Slash:
                if (c != '*' && c != '/') return Stop::Fault;
                lexeme_ = c == '*' ? Lexeme::Block : Lexeme::Line;
                ++at;
                continue;
            case Lexeme::Block:
            case Lexeme::BlockStar:
                if (c == '/' && lexeme_ == Lexeme::BlockStar)
                    commentEnded();
                else
                    lexeme_ = c == '*' ? Lexeme::BlockStar : Lexeme::Block;
                ++at;
                continue;
            case Lexeme::Line:
                if (c == '\n') commentEnded();
                ++at;
                continue;
            case Lexeme::String: {
                // The bulk of most texts: a tight loop to the next quote or escape.
                const char quote = quote_;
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
                while (i < size && isTokenByte(data[i])) ++i;
                at = i;
                if (i == size) return Stop::More;
                // The byte after the token is looked at anew, not taken.
                lexeme_ = Lexeme::Space;
                if (completed()) return Stop::End;
                continue;
            }
        }
    }
    return Stop::More;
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
