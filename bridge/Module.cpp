// The module's open function and the host functions that add native
// functions to the module table and take them out again.

#include "bridge/Exports.h"
#include "bridge/LuaCompat.h"
#include "bridge/ModuleState.h"

namespace olvane {

lua_State* moduleState = nullptr;

namespace {

// The module publishes no functions of its own: the host and scripts fill it.
const luaL_Reg moduleFunctions[] = {{nullptr, nullptr}};

// Shared by both host functions; a null fn clears the field.
bool setModuleField(const char* name, lua_CFunction fn) {
    lua_State* S = moduleState;
    if (S == nullptr || name == nullptr) return false;
    lua_getglobal(S, "Olvane");
    if (lua_type(S, -1) != LUA_TTABLE) {
        lua_settop(S, -2);
        return false;
    }
    if (fn != nullptr) {
        const luaL_Reg entry[] = {{name, fn}, {nullptr, nullptr}};
        luaL_setfuncs(S, entry, 0);
    } else {
        lua_pushnil(S);
        lua_setfield(S, -2, name);
    }
    lua_settop(S, -2);
    return true;
}

}  // namespace
}  // namespace olvane

extern "C" {

int luaopen_Olvane(lua_State* L) {
    lua_createtable(L, 0, 0);
    luaL_setfuncs(L, olvane::moduleFunctions, 0);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Olvane");
    olvane::moduleState = L;
    // Nothing handed back: require records true, scripts use the global.
    return 0;
}

bool scriptRegisterCallback(const char* name, lua_CFunction fn) {
    return olvane::setModuleField(name, fn);
}

bool scriptUnRegisterCallback(const char* name) {
    return olvane::setModuleField(name, nullptr);
}

}  // extern "C"
