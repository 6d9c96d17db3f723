#pragma once
// Building and comparing Value trees in tests, without going through any text
// form (the text forms are what some of the tests check).

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace olvane::testing {

// An Array holding these items, no members.
inline Value list(std::initializer_list<Value> items) {
    Value v;
    v.makeArray();
    for (const Value& item : items) v.item(v.itemCount()) = item;
    return v;
}

// An Array holding these members, no items.
inline Value object(std::initializer_list<std::pair<std::string, Value>> members) {
    Value v;
    v.makeArray();
    for (const auto& [name, value] : members) v.member(name) = value;
    return v;
}

// A short readable form for failure messages.
inline std::string describe(const Value& v) {
    switch (v.type()) {
        case Null:
            return "null";
        case Boolean:
            return v.asBool() ? "true" : "false";
        case Integer:
            return "int " + v.asString();
        case Number: {
            char text[40];
            std::snprintf(text, sizeof text, "num %.17g", v.asNumber());
            return text;
        }
        case String:
            return "str \"" + v.asString() + "\" (" + std::to_string(v.asString().size()) + ")";
        case Array: {
            std::string text = "[";
            for (uint32_t i = 0; i < v.itemCount(); ++i) text += describe(v.item(i)) + ", ";
            for (auto it = v.memberBegin(); it != v.memberEnd(); ++it)
                text += "\"" + it->first + "\": " + describe(it->second) + ", ";
            return text + "]";
        }
    }
    return "?";
}

// Same kind and payload at every depth. Numbers compare by value, NaN equal
// to NaN, and the sign of zero counts. Only reads below the counts are made,
// so neither tree grows.
inline ::testing::AssertionResult sameValue(const Value& actual, const Value& expected,
                                            const std::string& path = "value") {
    auto differ = [&](const std::string& what) {
        return ::testing::AssertionFailure() << path << ": " << what << "; got " << describe(actual)
                                             << ", expected " << describe(expected);
    };
    if (actual.type() != expected.type()) return differ("kind differs");
    switch (actual.type()) {
        case Null:
            break;
        case Boolean:
            if (actual.asBool() != expected.asBool()) return differ("flag differs");
            break;
        case Integer:
            if (actual.asInt() != expected.asInt()) return differ("integer differs");
            break;
        case Number: {
            double a = actual.asNumber(), e = expected.asNumber();
            bool same =
                std::isnan(a) ? std::isnan(e) : a == e && std::signbit(a) == std::signbit(e);
            if (!same) return differ("number differs");
            break;
        }
        case String:
            if (actual.asString() != expected.asString()) return differ("bytes differ");
            break;
        case Array: {
            if (actual.itemCount() != expected.itemCount()) return differ("item count differs");
            if (actual.memberCount() != expected.memberCount())
                return differ("member count differs");
            for (uint32_t i = 0; i < actual.itemCount(); ++i) {
                auto r = sameValue(actual.item(i), expected.item(i),
                                   path + "[" + std::to_string(i) + "]");
                if (!r) return r;
            }
            auto a = actual.memberBegin();
            for (auto e = expected.memberBegin(); e != expected.memberEnd(); ++e, ++a) {
                if (a->first != e->first) return differ("member name \"" + a->first + "\" differs");
                auto r = sameValue(a->second, e->second, path + "." + e->first);
                if (!r) return r;
            }
            break;
        }
    }
    return ::testing::AssertionSuccess();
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
