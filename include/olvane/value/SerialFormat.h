#pragma once
// The format codes and text styles of a Value's text forms.
#include <cstdint>

namespace olvane {

// Text form of a Value. Any other int32 value selects no format: reading with
// it gives Null and writing gives the empty string.
enum SerialFormat : int32_t { Xml = 0, Json = 1 };

// The format's name as messages give it: "XML", "JSON"; "no format" for any
// other value.
constexpr const char* formatName(SerialFormat format) noexcept {
    return format == Xml ? "XML" : format == Json ? "JSON" : "no format";
}

// How text is laid out. Compact is the plain form; Pretty indents nested
// structure for people to read and reads back to the same Value. What Compact
// cannot express, Pretty cannot either.
enum class TextStyle : int32_t { Compact = 0, Pretty = 1 };

}  // namespace olvane
