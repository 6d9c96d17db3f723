#pragma once
// The Lua state in which the module was last opened. Library-internal.

#include <lua.hpp>

namespace olvane {

// Null until the first opening, then the state of the latest one; null
// again once that state is closed. Read by the unnamed exported host
// functions only, and like them, and luaopen_Olvane and the close watch that
// write it, used on one thread: no lock, no atomic. The functions that name a
// state never touch it.
extern lua_State* moduleState;

}  // namespace olvane
