// The module's open function and the host functions that add native
// functions to the module table and take them out again.

#include <string>

#include "bridge/Exports.h"
#include "bridge/LuaCompat.h"
#include "bridge/ModuleState.h"
#include "bridge/ProtectedCall.h"
#include "zemScript.h"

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

struct FieldWrite {
    const char* name;
    lua_CFunction fn;
    bool written = false;
    WorkPhase phase = WorkPhase::NotStarted;
};

int writeField(lua_State* L, void* data) {
    FieldWrite& write = *static_cast<FieldWrite*>(data);
    write.phase = WorkPhase::Script;  // _G's __index, when Olvane is absent
    lua_getglobal(L, "Olvane");
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    write.phase = WorkPhase::Own;
    if (write.fn != nullptr)
        lua_pushcfunction(L, write.fn);
    else
        lua_pushnil(L);
    write.phase = WorkPhase::Script;  // the table's __newindex, when the field is absent
    lua_setfield(L, -2, write.name);
    write.written = true;
    return 0;
}

// Shared by both host functions; a null fn clears the field. The write runs
// protected: a finalizer's error is the script's, and is reported; any other
// Lua error takes Lua's own path once we are out of the protection.
bool setModuleField(const char* name, lua_CFunction fn) {
    lua_State* S = moduleState;
    if (S == nullptr || name == nullptr) return false;
    FieldWrite write{name, fn};
    const int status = callProtected(S, 0, 0, writeField, &write);
    if (status == LUA_OK) return write.written;
    if (!isFinalizerError(S, status, write.phase)) lua_error(S);
    std::string text;
    const bool hasText = errorText(S, -1, text);
    lua_settop(S, -2);
    zemDoError(hasText ? text.c_str() : nullptr);
    return false;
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
    olvane::prepareProtectedCalls(L);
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
