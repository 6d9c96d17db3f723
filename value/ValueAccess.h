#pragma once
// Library-internal construction paths that skip a temporary std::string.
// Not part of the host interface.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "value/Value.h"

namespace olvane::detail {

struct ValueAccess {
    // Replaces v's content by a String of the length bytes at data.
    static void setString(Value& v, const char* data, std::size_t length) {
        std::string bytes(data, length);
        v.clear();
        new (v.payload_) std::string(std::move(bytes));
        v.tag_ = String;
    }

    // The init* forms give a Null Value its content in place: a Null holds
    // nothing to release, so nothing is moved or released on the way.
    static void initBoolean(Value& v, bool flag) noexcept {
        v.payload_[0] = flag ? 1 : 0;
        v.tag_ = Boolean;
    }
    static void initInteger(Value& v, int32_t number) noexcept {
        std::memcpy(v.payload_, &number, sizeof number);
        v.tag_ = Integer;
    }
    static void initNumber(Value& v, double number) noexcept {
        std::memcpy(v.payload_, &number, sizeof number);
        v.tag_ = Number;
    }
    static void initString(Value& v, const char* data, std::size_t length) {
        new (v.payload_) std::string(data, length);
        v.tag_ = String;
    }
    static ArrayData& initArray(Value& v) {
        new (v.payload_) ArrayData();
        v.tag_ = Array;
        return *v.arr();
    }

    // An Array's payload, which the readers fill in place.
    static ArrayData& array(Value& v) noexcept { return *v.arr(); }

    // The payload of a Value of the kind named, read without a call: for
    // the walks that convert every scalar of a tree.
    static const ArrayData& array(const Value& v) noexcept { return *v.arr(); }
    static bool flag(const Value& v) noexcept { return v.payload_[0] != 0; }
    static int32_t integer(const Value& v) noexcept {
        int32_t number;
        std::memcpy(&number, v.payload_, sizeof number);
        return number;
    }
    static double number(const Value& v) noexcept {
        double number;
        std::memcpy(&number, v.payload_, sizeof number);
        return number;
    }

    // A String's bytes without the copy that asString() makes.
    static const std::string& string(const Value& v) { return *v.str(); }

    static constexpr std::size_t payloadOffset() { return offsetof(Value, payload_); }
};

}  // namespace olvane::detail
