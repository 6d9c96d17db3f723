#pragma once
// The one place where a format code is looked at: forwards each request to the
// serializer of that format, each created on its first use.

#include <cstdint>
#include <string>

#include "value/SerialFormat.h"
#include "value/TextError.h"
#include "value/Value.h"

namespace olvane {

class ValueSerializer {
  public:
    // The one ValueSerializer, created on the first call.
    static ValueSerializer& instance();
    static bool isCreated() noexcept;  // for tests: has instance() run yet?

    // A format other than Xml or Json reads as Null and writes "", creating
    // neither format serializer.
    // A new Value read from text in that format; Null for text it cannot read.
    Value parse(const std::string& text, SerialFormat format) const;
    // The same from length bytes of data, handed to the format unchanged;
    // data stays the caller's.
    Value parse(const char* data, int32_t length, SerialFormat format) const;
    // The same, and when the text cannot be read (the result is then Null)
    // fills *error with the reason and the place; a format that names none is
    // placed at 1:1. error may be null; it is left untouched on success.
    Value parse(const std::string& text, SerialFormat format, TextError* error) const;
    Value parse(const char* data, int32_t length, SerialFormat format, TextError* error) const;
    // value as text in that format; "" for what the format cannot express.
    std::string serialize(const Value& value, SerialFormat format) const;
    // The same in a style; Compact is the text above.
    std::string serialize(const Value& value, SerialFormat format, TextStyle style) const;

  private:
    ValueSerializer();
};

}  // namespace olvane
