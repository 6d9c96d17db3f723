#pragma once
// The Lua modules Olvane.json and Olvane.xml: decode and encode between text
// and Lua values, through Values, needing no host. Library-internal; the open
// functions are in Exports.h.

#include <lua.hpp>

#include "value/SerialFormat.h"

namespace olvane {

// Pushes a new table with decode and encode for format; creates no global
// and leaves the module state alone.
int openTextModule(lua_State* L, SerialFormat format);

}  // namespace olvane
