#pragma once
// The Lua module Olvane.xml: decode and encode between text and Lua values,
// through Values as the host reads and writes them, needing no host.
// (Olvane.json reads and writes JSON itself: JsonModule.h.) Library-internal;
// the open functions are in Exports.h.

#include <lua.hpp>

#include "value/SerialFormat.h"

namespace olvane {

// Pushes a new table with decode and encode for format; creates no global
// and leaves the module state alone.
int openTextModule(lua_State* L, SerialFormat format);

}  // namespace olvane
