#include "serial/ValueSerializer.h"

#include <atomic>
#include <utility>

#include "serial/JsonSerializer.h"
#include "serial/TextPlace.h"
#include "serial/XmlSerializer.h"

namespace olvane {
namespace {

// Set once, in the constructor that the first instance() runs (on any
// thread); read by isCreated, on any other.
std::atomic<bool> created{false};

// What reading with a code that names no format yields.
const Value noFormatNull;

}  // namespace

// A function-local static is created on first use, retried if its
// construction throws, and destroyed at unload in reverse order of creation.
ValueSerializer& ValueSerializer::instance() {
    static ValueSerializer serializer;
    return serializer;
}

ValueSerializer::ValueSerializer() {
    created.store(true, std::memory_order_relaxed);
}

bool ValueSerializer::isCreated() noexcept {
    return created.load(std::memory_order_relaxed);
}

// The plain forms are the TextError forms without a report: each serializer
// takes a null error as its plain form.
Value ValueSerializer::parse(const std::string& text, SerialFormat format) const {
    return parse(text, format, nullptr);
}

Value ValueSerializer::parse(const char* data, int32_t length, SerialFormat format) const {
    return parse(data, length, format, nullptr);
}

Value ValueSerializer::parse(const std::string& text, SerialFormat format, TextError* error) const {
    switch (format) {
        case Xml:
            return XmlSerializer::instance().parse(text, error);
        case Json:
            return JsonSerializer::instance().parse(text, error);
        default:
            if (error) detail::placeFault(*error, "no format selected");
            return noFormatNull;
    }
}

Value ValueSerializer::parse(const char* data, int32_t length, SerialFormat format,
                             TextError* error) const {
    switch (format) {
        case Xml:
            return XmlSerializer::instance().parse(data, length, error);
        case Json:
            return JsonSerializer::instance().parse(data, length, error);
        default:
            if (error) detail::placeFault(*error, "no format selected");
            return noFormatNull;
    }
}

std::string ValueSerializer::serialize(const Value& value, SerialFormat format) const {
    return serialize(value, format, TextStyle::Compact);
}

std::string ValueSerializer::serialize(const Value& value, SerialFormat format,
                                       TextStyle style) const {
    switch (format) {
        case Xml:
            return XmlSerializer::instance().serialize(value, style);
        case Json:
            return JsonSerializer::instance().serialize(value, style);
        default:
            return std::string();
    }
}

// The text entry points of Value. The new content is complete before it
// replaces the old, so an exception leaves the Value as it was.

std::string Value::toText(SerialFormat format) const {
    return ValueSerializer::instance().serialize(*this, format);
}

void Value::fromText(std::string text, SerialFormat format) {
    *this = ValueSerializer::instance().parse(text, format);
}

void Value::fromBuffer(const char* data, int32_t length, SerialFormat format) {
    *this = ValueSerializer::instance().parse(data, length, format);
}

std::string Value::toText(SerialFormat format, TextStyle style) const {
    return ValueSerializer::instance().serialize(*this, format, style);
}

// A fault always carries a reason, so an empty one after the parse means the
// text was read.
bool Value::fromText(std::string text, SerialFormat format, TextError& error) {
    TextError fault;
    *this = ValueSerializer::instance().parse(text, format, &fault);
    if (fault.reason.empty()) return true;
    error = std::move(fault);
    return false;
}

bool Value::fromBuffer(const char* data, int32_t length, SerialFormat format, TextError& error) {
    TextError fault;
    *this = ValueSerializer::instance().parse(data, length, format, &fault);
    if (fault.reason.empty()) return true;
    error = std::move(fault);
    return false;
}

}  // namespace olvane
