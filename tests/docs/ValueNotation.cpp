#include "ValueNotation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace docs {
namespace {

bool isIdentifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

class Reader {
  public:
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

    std::string word() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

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
                    bytes += static_cast<char>(std::stoi(text_.substr(pos_, 2), nullptr, 16));
                    pos_ += 2;
                    break;
                default:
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
            const bool exponentSign =
                (c == '+' || c == '-') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E');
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
        if (token.find_first_of(".eE") == std::string::npos) {
            const long long n = std::strtoll(token.c_str(), &end, 10);
            if (*end != '\0' || n < INT32_MIN || n > INT32_MAX) fail("no int32: " + token);
            return olvane::Value(static_cast<int32_t>(n));
        }
        const double d = std::strtod(token.c_str(), &end);
        if (*end != '\0') fail("no number: " + token);
        return olvane::Value(d);
    }

    olvane::Value array() {
        olvane::Value v;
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
                v.item(v.itemCount()) = value();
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
            pos_ = start;
            return number();
        }
        fail("unknown word '" + w + "'");
    }

    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace

olvane::Value parseValue(const std::string& text) {
    return Reader(text).document();
}

std::string printNumber(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buffer[400];
    // Whole numbers in plain digits: 100.0, not 1e+02.
    if (d == std::floor(d) && std::fabs(d) < 1e16) {
        std::snprintf(buffer, sizeof buffer, "%.0f", d);
        return std::string(buffer) + ".0";
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, d);
        if (std::strtod(buffer, nullptr) == d) break;
    }
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string quote(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string printValue(const olvane::Value& value) {
    switch (value.type()) {
        case olvane::Null:
            return "null";
        case olvane::Boolean:
            return value.asBool() ? "true" : "false";
        case olvane::Integer:
            return std::to_string(value.asInt());
        case olvane::Number:
            return printNumber(value.asNumber());
        case olvane::String:
            return quote(value.asString());
        case olvane::Array:
            break;
    }
    std::string out = "[";
    const char* separator = "";
    for (uint32_t i = 0; i < value.itemCount(); ++i) {
        out += separator + printValue(value.item(i));
        separator = ", ";
    }
    for (auto m = value.memberBegin(); m != value.memberEnd(); ++m) {
        out += separator + (isIdentifier(m->first) ? m->first : quote(m->first)) + ": " +
               printValue(m->second);
        separator = ", ";
    }
    return out + "]";
}

}  // namespace docs
