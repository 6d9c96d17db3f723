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

// Its address keys the close watcher in a state's registry.
const char closeWatchKey = 0;
// And the thread that opened the module in that state.
const char openerKey = 0;

// The close watcher's finalizer, run when its state is closed (nothing else
// holds it, and only the registry does): the exported functions must not use
// that state any more.
int forgetClosedState(lua_State* L) {
    auto* watched = static_cast<lua_State**>(lua_touserdata(L, 1));
    if (watched != nullptr && *watched == moduleState) moduleState = nullptr;
    return 0;
}

// Makes sure the registry of L holds a close watcher, and points it at L.
// One per state: a second opening moves the one there is, so that no old
// watcher is left to clear moduleState while the state lives.
void watchForClose(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&closeWatchKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* watched = static_cast<lua_State**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (watched == nullptr) {
        lua_pushlightuserdata(L, const_cast<char*>(&closeWatchKey));
        watched = static_cast<lua_State**>(lua_newuserdata(L, sizeof(lua_State*)));
        *watched = nullptr;
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, forgetClosedState);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    *watched = L;
    // The opening thread may be a coroutine: anchored, so that it lives as
    // long as it may be the module state, not only while a script holds it.
    lua_pushlightuserdata(L, const_cast<char*>(&openerKey));
    lua_pushthread(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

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
    // Before moduleState changes: a Lua error here leaves it as it was.
    olvane::watchForClose(L);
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
