#pragma once
// The Lua state in which the module was last opened. Library-internal.

#include <lua.hpp>

namespace olvane {

// Null until the first opening, then the state of the latest one; null
// again once that state is closed. Read by the exported host functions only.
extern lua_State* moduleState;

}  // namespace olvane
