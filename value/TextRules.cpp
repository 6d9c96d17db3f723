/*
 * Writes text in escaped, quoted form and tests whether a name can stand without quotes. The
 * quoting functions put the quotes around one shared escaper, so full and shortened forms escape
 * alike, and they append to out without clearing it.
 */
#include "value/TextRules.h"

#include <cstdio>

namespace olvane::text {
namespace {

void appendEscaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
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
                // Where char is signed, bytes from 128 up are negative; without the cast they
                // would pass as below 0x20 and be escaped.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    // Room for the backslash, the x, two digits and the terminating zero.
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
}

}  // namespace

bool isIdentifier(std::string_view name) noexcept {
    if (name.empty() || isDigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !isDigit(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

void appendQuoted(std::string& out, std::string_view bytes) {
    out += '"';
    appendEscaped(out, bytes);
    out += '"';
}

void appendQuotedName(std::string& out, std::string_view name) {
    out += '"';
    // The cut counts bytes before escaping, so 40 newlines still fit and come out as 80
    // characters.
    appendEscaped(out, name.substr(0, quotedNameBytes));
    if (name.size() > quotedNameBytes) out += "...";
    out += '"';
}

std::string quotedName(std::string_view name) {
    std::string out;
    appendQuotedName(out, name);
    return out;
}

}  // namespace olvane::text
