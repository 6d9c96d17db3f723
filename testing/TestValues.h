#pragma once
// What the tests and fuzz targets share about Values beyond the library's own
// == and <<. Free of GoogleTest, so that fuzz targets include it too.

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "value/Value.h"

namespace olvane::testing {

// The same double, where == is lenient or strict by design: NaN equals NaN
// and 0.0 differs from -0.0.
inline bool sameNumber(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y && std::signbit(x) == std::signbit(y);
}

// The same tree to the bit: as ==, but with Numbers compared by sameNumber.
// For round trips that must keep every Number as it was.
inline bool identical(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    if (a.type() == Number) return sameNumber(a.asNumber(), b.asNumber());
    if (a.type() != Array) return a == b;
    if (a.itemCount() != b.itemCount() || a.memberCount() != b.memberCount()) return false;
    auto bItem = b.items().begin();
    for (const Value& item : a.items())
        if (!identical(item, *bItem++)) return false;
    auto bMember = b.memberBegin();
    for (const auto& [name, member] : a.members()) {
        if (name != bMember->first || !identical(member, bMember->second)) return false;
        ++bMember;
    }
    return true;
}

// v as the docs write it; cut after budget bytes where a message about a tree
// that may be large wants only its start.
inline std::string printed(const Value& v, std::size_t budget = std::string::npos) {
    std::ostringstream out;
    out << v;
    std::string text = out.str();
    if (text.size() > budget) text = text.substr(0, budget) + "...";
    return text;
}

inline std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// text as a GoogleTest case name: letters and digits kept, any other byte '_'.
inline std::string testName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text;
}

// A row of the tables of texts that do not read: where the reader stops and a
// word of its reason.
struct TextFault {
    const char* name;
    std::string text;
    uint32_t line;
    uint32_t column;
    const char* reason;
};

// GoogleTest names a failing row by this rather than by its bytes.
inline void PrintTo(const TextFault& fault, std::ostream* out) {
    *out << fault.name;
}

// What fromText makes of text.
inline Value readText(const std::string& text, SerialFormat format) {
    Value v;
    v.fromText(text, format);
    return v;
}

// Takes a tree apart with a work list, for tests where only the code under
// test may walk the whole depth.
inline void takeApart(Value& root) {
    std::vector<Value> pending;
    pending.push_back(std::move(root));
    while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        for (Value& item : v.items()) pending.push_back(std::move(item));
        for (auto& [name, member] : v.members()) pending.push_back(std::move(member));
    }
}

// The stored byte of a Boolean lives right after the 4-byte tag.
inline void pokePayloadByte(Value& v, unsigned char byte) {
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + 4, &byte, 1);
}

inline unsigned char payloadByte(const Value& v) {
    unsigned char byte;
    std::memcpy(&byte, reinterpret_cast<const unsigned char*>(&v) + 4, 1);
    return byte;
}

}  // namespace olvane::testing
