#pragma once
// What a Value becomes on its way through pushValue and back through toValue,
// for tests and fuzz targets.

#include <Olvane.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace olvane::testing {

// What pushValue then toValue make of v: Strings and names cut at a zero byte
// (the later name wins, a Null one too), no Null members, no trailing Null
// items, and items too sparse for the rule as members. False when those
// members' names collide with others, which toValue must then refuse.
inline bool expectedRoundTrip(const Value& v, Value& out) {
    switch (v.type()) {
        case olvane::String:
            out = std::string(v.asString().c_str());
            return true;
        case olvane::Array:
            break;
#if LUA_VERSION_NUM == 501
        case olvane::Number: {
            // LuaJIT has one number type: a whole one within int32 reads as Integer.
            const double d = v.asNumber();
            if (d >= INT32_MIN && d <= INT32_MAX && d == double(int32_t(d)) &&
                !(d == 0 && std::signbit(d)))
                out = int32_t(d);
            else
                out = v;
            return true;
        }
#endif
        default:
            out = v;
            return true;
    }
    // The member that comes last in name order wins its cut name.
    std::map<std::string, const Value*> winners;
    for (auto m = v.memberBegin(); m != v.memberEnd(); ++m) winners[m->first.c_str()] = &m->second;
    Value members;
    members.makeArray();
    for (const auto& [name, value] : winners)
        if (!expectedRoundTrip(*value, members.member(name))) return false;
    Value items;
    items.makeArray();
    uint32_t count = 0, last = 0;
    for (uint32_t i = 0; i < v.itemCount(); ++i) {
        Value read;
        if (!expectedRoundTrip(v.item(i), read)) return false;
        if (!read.isNull()) ++count, last = i + 1;
        items.item(i) = read;
    }
    out.makeArray();
    const bool dense = last <= std::max<uint32_t>(16, 2 * count);
    for (uint32_t i = 0; i < last; ++i) {
        if (dense) {
            out.item(i) = items.item(i);
        } else if (!items.item(i).isNull()) {
            out.member(std::to_string(i + 1)) = items.item(i);
        }
    }
    for (auto m = members.memberBegin(); m != members.memberEnd(); ++m) {
        if (m->second.isNull()) continue;
        Value& slot = out.member(m->first);
        if (!slot.isNull()) return false;
        slot = m->second;
    }
    return true;
}

}  // namespace olvane::testing
