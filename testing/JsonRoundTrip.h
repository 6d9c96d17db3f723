#pragma once
// What reading back the JSON text of a Value gives, worked out from the
// mapping alone: Null and empty Arrays read as Null; an Array with members
// reads as members only, its items becoming members "0", "1", ... that win
// over members of those names; names and strings end at their first zero byte
// (a later name that ends the same way wins); a Number within 0.000001 of its
// int32 truncation reads as that Integer; NaN and the infinities, written as
// null, read as Null. Only for Values nested no deeper
// than json-c's reading limit.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "value/Value.h"

namespace olvane::testing {

inline std::string cutAtZero(const std::string& bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

inline int32_t truncated(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int32_t(std::trunc(d));
}

inline Value jsonRoundTrip(const Value& v) {
    switch (v.type()) {
        case Null:
        case Boolean:
        case Integer:
            return v;
        case Number: {
            double d = v.asNumber();
            if (!std::isfinite(d)) return Value();
            int32_t t = truncated(d);
            if (std::fabs(d - double(t)) < 0.000001) return Value(t);
            return v;
        }
        case String:
            return Value(cutAtZero(v.asString()));
        case Array:
            break;
    }
    Value result;
    if (v.memberCount() > 0) {
        for (auto it = v.memberBegin(); it != v.memberEnd(); ++it)
            result.member(cutAtZero(it->first)) = jsonRoundTrip(it->second);
        for (uint32_t i = 0; i < v.itemCount(); ++i)
            result.member(std::to_string(i)) = jsonRoundTrip(v.item(i));
    } else {
        for (uint32_t i = 0; i < v.itemCount(); ++i) result.item(i) = jsonRoundTrip(v.item(i));
    }
    return result;
}

}  // namespace olvane::testing
