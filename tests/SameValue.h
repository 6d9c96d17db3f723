/*
 * Checks whether two Values hold the same tree and gives one a printable form. sameValue first
 * demands equal types, then compares scalars directly and walks arrays in step, calling itself for
 * nested Values. describe splits by type in the same way to build its text, and neither keeps
 * state between calls.
 */
#pragma once
// Deep comparison of two Values, for tests and fuzz targets. Reads only
// below the counts, so neither Value grows.

#include <cmath>
#include <string>

#include "value/Value.h"

namespace olvane::testing {

inline bool sameNumber(double a, double b) {
    // NaN is unequal even to itself under ==, so a pair of NaNs is matched here.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // == takes 0.0 and -0.0 as equal; the sign bit tells them apart.
    return a == b && std::signbit(a) == std::signbit(b);
}

inline bool sameValue(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Null:
            return true;
        case Boolean:
            return a.asBool() == b.asBool();
        case Integer:
            return a.asInt() == b.asInt();
        case Number:
            return sameNumber(a.asNumber(), b.asNumber());
        case String:
            return a.asString() == b.asString();
        case Array:
            break;
    }
    // Equal counts keep b.item(i) in range and let the member loop test only ia against its end.
    if (a.itemCount() != b.itemCount() || a.memberCount() != b.memberCount()) return false;
    for (uint32_t i = 0; i < a.itemCount(); ++i)
        if (!sameValue(a.item(i), b.item(i))) return false;
    for (auto ia = a.memberBegin(), ib = b.memberBegin(); ia != a.memberEnd(); ++ia, ++ib)
        if (ia->first != ib->first || !sameValue(ia->second, ib->second)) return false;
    return true;
}

// A short readable form for failure messages (not JSON: it shows every kind).
inline std::string describe(const Value& v, int budget = 400) {
    std::string out;
    switch (v.type()) {
        case Null:
            return "null";
        case Boolean:
            return v.asBool() ? "true" : "false";
        case Integer:
            return "i:" + v.asString();
        case Number:
            return "n:" + v.asString();
        case String:
            return "s:\"" + v.asString().substr(0, std::size_t(budget)) + "\"";
        case Array:
            break;
    }
    out = "[";
    // The budget is checked before each element, so the last one may overrun it. It halves per
    // level (400, 200, 100 and so on down to 1), where a nested array prints as "[]".
    for (uint32_t i = 0; i < v.itemCount() && int(out.size()) < budget; ++i)
        out += describe(v.item(i), budget / 2) + ",";
    for (auto it = v.memberBegin(); it != v.memberEnd() && int(out.size()) < budget; ++it)
        out += it->first + "=" + describe(it->second, budget / 2) + ",";
    return out + "]";
}

}  // namespace olvane::testing
