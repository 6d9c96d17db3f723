/*
 * Turns the docs' Value notation into a Value and back. Reading is a recursive descent over one
 * string: document calls value, which picks string, number or array by the first character, and
 * array calls value again for its entries. The methods share pos_, which moves forward except
 * where a word has to be read again. Errors throw std::runtime_error with the offset. Printing is
 * left to the library's stream operator, so the tests compare its own output with the pages.
 */
#include "ValueNotation.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace docs {
namespace {

class Reader {
  public:
    // Keeps a reference, so the text must outlive the Reader; parseValue finishes with it in one
    // expression.
    explicit Reader(const std::string& text) : text_(text) {}

    olvane::Value document() {
        olvane::Value v = value();
        skipSpace();
        if (pos_ != text_.size()) fail("text after the value");
        return v;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(what + " at offset " + std::to_string(pos_) + " of: " + text_);
    }

    // Only the space character is skipped; a tab or line break between values is an error.
    void skipSpace() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }

    bool take(char c) {
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Returns an empty string without moving when no letter, digit or underscore is next.
    std::string word() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // Expects pos_ on the opening quote and leaves it after the closing one.
    std::string string() {
        std::string bytes;
        ++pos_;  // the opening quote
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c != '\\') {
                bytes += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("a lone backslash");
            switch (char e = text_[pos_++]) {
                case 'n':
                    bytes += '\n';
                    break;
                case 't':
                    bytes += '\t';
                    break;
                case '0':
                    bytes += '\0';
                    break;
                case 'x':
                    if (pos_ + 2 > text_.size()) fail("a short \\x escape");
                    // \x41 takes exactly two characters and adds the single byte 0x41, an A.
                    bytes += static_cast<char>(std::stoi(text_.substr(pos_, 2), nullptr, 16));
                    pos_ += 2;
                    break;
                default:
                    // Covers the escaped quote and backslash, which stand for themselves.
                    bytes += e;
                    break;
            }
        }
        if (pos_ >= text_.size()) fail("an unterminated string");
        ++pos_;
        return bytes;
    }

    olvane::Value number() {
        const std::size_t start = pos_;
        if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // A sign belongs to the number only right after e or E: 1e-5 is one token, while 1-5
            // stops after the 1.
            const bool exponentSign =
                (c == '+' || c == '-') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E');
            // Letters are taken in so that inf and nan are read here, and so that 12abc fails as a
            // whole instead of leaving abc behind.
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && !exponentSign) break;
            ++pos_;
        }
        const std::size_t sign = text_[start] == '-' || text_[start] == '+' ? 1 : 0;
        const std::string rest = text_.substr(start + sign, pos_ - start - sign);
        const std::string token = text_.substr(start, pos_ - start);
        const bool negative = token[0] == '-';
        if (rest == "inf") return olvane::Value(negative ? -HUGE_VAL : HUGE_VAL);
        if (rest == "nan") return olvane::Value(std::numeric_limits<double>::quiet_NaN());
        char* end = nullptr;
        // The spelling decides the type: 3 is an int32, while 3.0 and 3e0 are doubles.
        if (token.find_first_of(".eE") == std::string::npos) {
            const long long n = std::strtoll(token.c_str(), &end, 10);
            // 2147483648 is one too many and fails; as a double it is written 2147483648.0. Input
            // too long for strtoll comes back as its limit, which fails here as well.
            if (*end != '\0' || n < INT32_MIN || n > INT32_MAX) fail("no int32: " + token);
            return olvane::Value(static_cast<int32_t>(n));
        }
        const double d = std::strtod(token.c_str(), &end);
        if (*end != '\0') fail("no number: " + token);
        return olvane::Value(d);
    }

    olvane::Value array() {
        olvane::Value v;
        // Done first so that [] gives an empty array and not a null Value.
        v.makeArray();
        if (take(']')) return v;
        do {
            skipSpace();
            // "name: value" is a member; anything else is the next item.
            const std::size_t mark = pos_;
            std::string name;
            bool named = false;
            if (pos_ < text_.size() && text_[pos_] == '"') {
                name = string();
                named = take(':');
            } else if (pos_ < text_.size() &&
                       (std::isalpha(static_cast<unsigned char>(text_[pos_])) ||
                        text_[pos_] == '_')) {
                name = word();
                named = take(':');
            }
            if (named) {
                v.member(name) = value();
            } else {
                pos_ = mark;
                v.append(value());
            }
        } while (take(','));
        if (!take(']')) fail("expected , or ]");
        return v;
    }

    olvane::Value value() {
        skipSpace();
        if (pos_ >= text_.size()) fail("no value");
        const char c = text_[pos_];
        if (c == '"') return olvane::Value(string());
        if (c == '[') {
            ++pos_;
            return array();
        }
        if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) || c == '.')
            return number();
        const std::size_t start = pos_;
        const std::string w = word();
        if (w == "null") return olvane::Value();
        if (w == "true") return olvane::Value(true);
        if (w == "false") return olvane::Value(false);
        if (w == "inf" || w == "nan") {
            // Goes back so that number can read the word itself. The signed forms, such as -inf,
            // reach number by their sign above.
            pos_ = start;
            return number();
        }
        fail("unknown word '" + w + "'");
    }

    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Empty text throws; a null Value has to be written as null.
olvane::Value parseValue(const std::string& text) {
    return Reader(text).document();
}

// The library prints in this notation; the docs tests hold it to the pages.
std::string printValue(const olvane::Value& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string printNumber(double d) {
    // Going through a double Value gives Lua floats and asNumber results the same spelling as
    // doubles inside a printed Value.
    return printValue(olvane::Value(d));
}

std::string quote(const std::string& bytes) {
    return printValue(olvane::Value(bytes));
}

}  // namespace docs
