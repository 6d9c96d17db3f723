// Scalar readings of a Value. None fails and none changes the Value; a String
// is parsed anew at every numeric reading (nothing is cached beside the text).

#include <cstring>

#include "value/NumberText.h"
#include "value/Value.h"

namespace olvane {

bool Value::asBool() const noexcept {
    // A Boolean is kept in the first payload byte; every other kind reads as false, even an
    // Integer 1 or the String "true".
    return tag_ == Boolean && payload_[0] != 0;
}

bool Value::asBool(const bool& def) const noexcept {
    return tag_ == Boolean ? payload_[0] != 0 : def;
}

int32_t Value::asInt() const noexcept {
    return asInt(0);
}

int32_t Value::asInt(const int32_t& def) const noexcept {
    switch (tag_) {
        case Integer: {
            int32_t i;
            // The payload is raw bytes, so the int is copied out rather than read through a cast
            // pointer.
            std::memcpy(&i, payload_, sizeof i);
            return i;
        }
        case Number:
            return truncateToInt(number());
        case String: {
            double parsed;
            // def stands in only for a text that does not parse; a number out of range saturates
            // instead, so "3.9" gives 3 and "1e10" gives 2147483647.
            return parseNumber(str()->c_str(), parsed) ? truncateToInt(parsed) : def;
        }
        default:
            return def;
    }
}

double Value::asNumber() const noexcept {
    return asNumber(0.0);
}

double Value::asNumber(const double& def) const noexcept {
    switch (tag_) {
        case Integer:
            return double(asInt());
        case Number:
            return number();
        case String: {
            double parsed;
            return parseNumber(str()->c_str(), parsed) ? parsed : def;
        }
        default:
            return def;
    }
}

float Value::asFloat() const noexcept {
    return float(asNumber());
}

int8_t Value::asChar() const noexcept {
    // Keeps the low eight bits and reads them as signed, so 200 gives -56; asInt() saturates
    // first, so a Number 1e10 gives -1.
    return int8_t(uint8_t(asInt()));
}

uint8_t Value::asByte() const noexcept {
    return uint8_t(asInt());
}

std::string Value::asString() const {
    return asString(std::string());
}

std::string Value::asString(const std::string& def) const {
    switch (tag_) {
        case Boolean:
            return payload_[0] != 0 ? "true" : "false";
        case Integer:
        case Number:
            // An Integer goes through double as well; its ten digits at most fit the 14 that
            // formatNumber keeps, so it prints exactly.
            return formatNumber(asNumber());
        case String:
            return *str();
        default:
            return def;
    }
}

bool Value::isNumeric() const noexcept {
    if (tag_ == Integer || tag_ == Number) return true;
    double parsed;
    return tag_ == String && parseNumber(str()->c_str(), parsed);
}

}  // namespace olvane
