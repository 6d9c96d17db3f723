#pragma once
// Library-internal construction paths that skip a temporary std::string.
// Not part of the host interface.

#include <cstddef>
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

    // A String's bytes without the copy that asString() makes.
    static const std::string& string(const Value& v) { return *v.str(); }

    static constexpr std::size_t payloadOffset() { return offsetof(Value, payload_); }
};

}  // namespace olvane::detail
