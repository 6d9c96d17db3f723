#pragma once
// What XML 1.0 allows in names and texts. Internal to zemXML.

#include <cstddef>
#include <cstdint>

namespace zemxml {

// The byte length of name when it is an XML Name in UTF-8, else 0.
std::size_t nameLength(const char* name);

enum class TextKind {
    Plain,      // can be printed as it is
    Markup,     // holds a character that printing may have to escape
    Forbidden,  // holds a character no XML 1.0 document may contain
};

// Reads an element's text, or an attribute's, once: its kind and, unless
// Forbidden, its byte length. Bytes that are not UTF-8 pass, since texts are
// byte strings; encoded surrogates and U+FFFE, U+FFFF do not.
TextKind scanText(const char* text, bool attribute, std::size_t& length);

// scanText of an element's text of size bytes (its length), eight bytes at
// a time where they are ASCII with nothing to escape.
TextKind scanElementText(const char* text, std::size_t size);

// The first character of text that XML 1.0 forbids, or 0 when it has none.
uint32_t forbiddenChar(const char* text);

}  // namespace zemxml
