#pragma once
// Anchoring a function for a LuaFunctionRef so that giving it back later
// cannot raise. Library-internal.

#include <lua.hpp>

#include "bridge/LuaFunctionRef.h"

namespace olvane {

// Pops the function on top of L into the registry and gives its reference to
// fn. Its release, later and perhaps where nothing protects it, then
// allocates nothing. Raises Lua's memory error itself: run it protected.
void anchorFunction(lua_State* L, LuaFunctionRef& fn);

}  // namespace olvane
