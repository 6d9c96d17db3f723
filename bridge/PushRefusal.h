#pragma once
// The message with which pushValue refuses a Value nested deeper than the
// Lua stack room it is granted. Library-internal.

namespace olvane::detail {

extern const char pushRefusal[];

}  // namespace olvane::detail
