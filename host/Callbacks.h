#pragma once
// The native functions that olvane-host puts into the module table.

#include <Olvane.h>

namespace host {

// Registers Olvane.log and Olvane.warn in L; false if the module refused them.
bool registerCallbacks(lua_State* L);

}  // namespace host
