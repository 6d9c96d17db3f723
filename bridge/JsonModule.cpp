// require "Olvane.json": JSON text to Lua values and back.

#include "bridge/Exports.h"
#include "bridge/TextModule.h"

extern "C" int luaopen_Olvane_json(lua_State* L) {
    return olvane::openTextModule(L, olvane::Json);
}
