// Construction, copy, assignment and release of a Value.

#include "value/Value.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "value/TreeWalk.h"
#include "value/ValueAccess.h"

namespace olvane {

// The record that host and module share: a 4-byte tag, then payload storage
// the size of an ArrayData at 4-byte alignment.
static_assert(sizeof(ValueType) == 4, "the tag is a signed 32-bit integer");
static_assert(std::is_standard_layout_v<Value>, "Value is a plain record");
static_assert(detail::ValueAccess::payloadOffset() == 4, "payload follows the tag");
static_assert(sizeof(Value) == 4 + sizeof(ArrayData), "payload is as large as an ArrayData");
static_assert(alignof(Value) == 4, "payload is aligned to 4 bytes only");
static_assert(sizeof(std::string) <= sizeof(ArrayData), "a String fits the payload");

// Zero-filled at load and constant-initialized: no constructor runs.
const Value nullValue;

namespace {

// The copy and the release in progress on this thread (value/TreeWalk.h).
thread_local detail::CopyWalk copyWalk;
thread_local detail::ReleaseWalk releaseWalk;

}  // namespace

Value::Value(const bool& flag) noexcept : tag_(Boolean) {
    payload_[0] = flag ? 1 : 0;
}

Value::Value(const int32_t& number) noexcept : tag_(Integer) {
    std::memcpy(payload_, &number, sizeof number);
}

Value::Value(const int8_t& number) noexcept : Value(int32_t(number)) {}

Value::Value(const uint8_t& number) noexcept : Value(int32_t(number)) {}

Value::Value(const double& number) noexcept : tag_(Number) {
    setNumber(number);
}

Value::Value(const float& number) noexcept : Value(double(number)) {}

Value::Value(const std::string& bytes) : tag_(Null) {
    new (payload_) std::string(bytes);
    tag_ = String;
}

// In place: a temporary string would be copied, not moved, into the payload.
Value::Value(const char* text) : tag_(Null) {
    new (payload_) std::string(text);
    tag_ = String;
}

Value::Value(const ArrayData& data) : tag_(Null) {
    detail::copyArrayData(payload_, data, copyWalk);
    tag_ = Array;
}

Value::Value(const Value& other) : tag_(Null) {
    switch (other.tag_) {
        case String:
            new (payload_) std::string(*other.str());
            break;
        case Array:
            // An Array of scalars needs no walk, nor the thread-local it reads.
            if (detail::holdsNoArrays(*other.arr()))
                new (payload_) ArrayData(*other.arr());
            else
                detail::copyArrayData(payload_, *other.arr(), copyWalk);
            break;
        default:
            std::memcpy(payload_, other.payload_, sizeof(double));
            break;
    }
    tag_ = other.tag_;
}

Value::Value(Value&& other) noexcept : tag_(Null) {
    takeFrom(other);
}

void Value::takeFrom(Value& other) noexcept {
    switch (other.tag_) {
        case String:
            new (payload_) std::string(std::move(*other.str()));
            other.str()->~basic_string();
            break;
        case Array:
            new (payload_) ArrayData(std::move(*other.arr()));
            other.arr()->~ArrayData();
            break;
        default:
            std::memcpy(payload_, other.payload_, sizeof(double));
            break;
    }
    tag_ = other.tag_;
    other.tag_ = Null;
}

void Value::release() noexcept {
    if (tag_ == String) {
        str()->~basic_string();
    } else if (detail::holdsNoArrays(*arr())) {
        arr()->~ArrayData();
    } else {
        detail::releaseArrayData(arr(), releaseWalk);
    }
}

// Every assignment builds the new content first, so a source that lives
// inside this Value (an item, a member, a member's name) is read before the
// old content goes.
Value& Value::operator=(const Value& other) {
    Value copy(other);
    clear();
    takeFrom(copy);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        Value moved(std::move(other));
        clear();
        takeFrom(moved);
    }
    return *this;
}

Value& Value::operator=(const bool& flag) {
    return *this = Value(flag);
}
Value& Value::operator=(const int32_t& number) {
    return *this = Value(number);
}
Value& Value::operator=(const int8_t& number) {
    return *this = Value(number);
}
Value& Value::operator=(const uint8_t& number) {
    return *this = Value(number);
}
Value& Value::operator=(const double& number) {
    return *this = Value(number);
}
Value& Value::operator=(const float& number) {
    return *this = Value(number);
}
Value& Value::operator=(const std::string& bytes) {
    return *this = Value(bytes);
}
Value& Value::operator=(const char* text) {
    return *this = Value(text);
}

const char* Value::typeName() const noexcept {
    static const char* const names[] = {"null", "boolean", "integer", "number", "string", "array"};
    return names[tag_];
}

double Value::number() const noexcept {
    double d;
    std::memcpy(&d, payload_, sizeof d);
    return d;
}

void Value::setNumber(double d) noexcept {
    std::memcpy(payload_, &d, sizeof d);
}

}  // namespace olvane
