#pragma once
// The JSON text form of a Value, through json-c's tokenizer and printer.
//
// Reading: objects become Arrays of members, arrays Arrays of items (both Null
// when empty), int and double become Integer and Number (an int outside int32
// becomes the Number nearest json-c's 64-bit value), strings end at their
// first zero byte. Text json-c cannot read, and the text null, give Null, and
// so does a parse during which json-c ran out of memory ("out of memory").
// json-c's tree is released piece by piece as the Value is built.
// Writing: an Array with members is an object (members, then items under the
// keys "0", "1", ...), one with items only an array, an empty one {}; a Number
// within 0.000001 of its int32 truncation is written as that integer, NaN and
// the infinities as null; a Null Value (and a NaN alone) is written as the
// empty string. Running out of memory throws std::bad_alloc.

#include <cstdint>
#include <string>

#include "value/SerialFormat.h"
#include "value/TextError.h"
#include "value/Value.h"

struct json_object;

namespace olvane {

// The deepest nesting of Arrays that JSON writing takes (an Array of scalars
// is 1 level); deeper Values write as "". json-c prints and releases its tree
// with one C stack frame per level, and this many fit a 1 MiB thread stack
// with room to spare.
constexpr int32_t kJsonDepthLimit = 4000;

class JsonSerializer {
  public:
    // The one JsonSerializer, created on the first call.
    static JsonSerializer& instance();
    static bool isCreated() noexcept;  // for tests: has instance() run yet?

    // Reads text up to its first zero byte; Null for what json-c cannot read.
    Value parse(const std::string& text) const;
    // Reads length bytes of data (-1: up to the first zero byte). A null data
    // pointer or a length below -1 gives Null.
    Value parse(const char* data, int32_t length) const;
    // The same, and when the text cannot be read (the result is then Null)
    // fills *error with json-c's reason and the place where its tokenizer
    // stopped. error may be null; it is left untouched on success.
    Value parse(const std::string& text, TextError* error) const;
    Value parse(const char* data, int32_t length, TextError* error) const;
    // The JSON text of value; "" for a Null Value and for one nested deeper
    // than kJsonDepthLimit.
    std::string serialize(const Value& value) const;
    // Pretty is json-c's pretty form, two spaces a level.
    std::string serialize(const Value& value, TextStyle style) const;

    // object is borrowed, may be null; the result is the caller's.
    Value readJson(json_object* object) const;
    // The result's one reference belongs to the caller; null for a Null Value
    // and for one nested deeper than kJsonDepthLimit.
    json_object* buildJson(const Value& value) const;

  private:
    JsonSerializer();
};

}  // namespace olvane
