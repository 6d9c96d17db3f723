#pragma once
// The XML text form of a Value, through the zemXML tag library.
//
// A document is an Array with exactly one member and no items: the member's
// name is the root element, its value the root's content.
// Writing: members become sub-elements in name order; a member holding items
// becomes a run of same-named elements, one per item (its members are not
// written); a scalar becomes its element's text ("true"/"false", "%.14g", a
// String's bytes up to a zero byte); Null an empty element. Items of an Array
// are never written, and nothing becomes an attribute. What is no document,
// or what zemXML cannot print, is written as "".
// Reading: a leaf element's text is an Integer when parseInteger
// (value/NumberText.h) accepts it, a String otherwise, Null when absent or
// empty; attributes and sub-elements become members, a repeated name a list
// (an Array of items), attributes first. A text that holds no document reads as Null.
//
//     <r id="7"><v>1</v><v>x</v></r>   reads as   r = { id = 7, v = [1, "x"] }

#include <cstdint>
#include <string>

#include "platform/zemXML.h"
#include "value/SerialFormat.h"
#include "value/TextError.h"
#include "value/Value.h"

namespace olvane {

class XmlSerializer {
  public:
    // The one XmlSerializer, created on the first call.
    static XmlSerializer& instance();
    static bool isCreated() noexcept;  // for tests: has instance() run yet?

    // Reads text up to its first zero byte; Null when it holds no document.
    Value parse(const std::string& text) const;
    // Reads length bytes of data (-1: up to the first zero byte; other negative
    // lengths and null data read as Null). data stays the caller's.
    Value parse(const char* data, int32_t length) const;
    // The same, and when the text holds no document (the result is then
    // Null) fills *error with the reason and the place. error may be null; it
    // is left untouched on success.
    Value parse(const std::string& text, TextError* error) const;
    Value parse(const char* data, int32_t length, TextError* error) const;
    // The document as XML text; "" when value is no document (an Array with
    // one member and no items) or zemXML cannot print it.
    std::string serialize(const Value& value) const;
    // The same in a style: Compact is the text above; Pretty starts each
    // sub-element of an element without text on a line of its own, indented
    // two spaces a level, and reads back to the same Value.
    std::string serialize(const Value& value, TextStyle style) const;

    // Writes value into tag, appending the sub-tags it creates (they belong to
    // tag); returns tag.
    zemXMLTag writeTag(const Value& value, zemXMLTag tag) const;
    // The Value of tag and its subtree; tag is borrowed, not deleted.
    Value readTag(zemXMLTag tag) const;

  private:
    XmlSerializer();
};

}  // namespace olvane
