#include "host/ScriptHost.h"

#include <utility>

#include "bridge/LuaCompat.h"
#include "host/Callbacks.h"
#include "host/Signals.h"
#include "zemScript.h"

namespace host {
namespace {

// The message of a failed protected call, removed from the stack.
std::string popError(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    std::string message = text != nullptr ? text : "error value without text";
    lua_pop(L, 1);
    return message;
}

int openModule(lua_State* L) {
    luaL_openlibs(L);
    // Last argument 0: with 1, the nil that the open function leaves would
    // replace the global Olvane.
    luaL_requiref(L, "Olvane", luaopen_Olvane, 0);
    lua_pop(L, 1);
    // What require records, so that a script's require "Olvane" finds the
    // module open instead of opening it anew without the host's callbacks.
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "Olvane");
    lua_pop(L, 1);
    return 0;
}

// The message handler of the main chunk: its message with a traceback, as
// the stock interpreter shows an error.
int withTraceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
        message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

// Olvane[name] is a function: a boolean. A metamethod may raise; the caller
// protects the call.
int isFunctionField(lua_State* L) {
    const char* name = static_cast<const char*>(lua_touserdata(L, 1));
    lua_getglobal(L, "Olvane");
    const bool table = lua_type(L, -1) == LUA_TTABLE;
    if (table) lua_getfield(L, -1, name);
    lua_pushboolean(L, table && lua_type(L, -1) == LUA_TFUNCTION);
    return 1;
}

}  // namespace

ScriptHost::ScriptHost(Report& report) : report_(report) {
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        report_.problem("", "cannot create a Lua state: out of memory");
        return;
    }
    lua_pushcfunction(L, openModule);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        report_.problem("", "cannot open the Lua libraries: " + popError(L));
        lua_close(L);
        return;
    }
    L_ = L;
    interruptScriptsOf(L_);
    zemSetScriptContext(L_);
    if (!registerCallbacks()) report_.problem("", "the module refused the host's callbacks");
}

ScriptHost::~ScriptHost() {
    if (L_ == nullptr) return;
    zemSetScriptContext(nullptr);
    interruptScriptsOf(nullptr);
    lua_close(L_);
}

bool ScriptHost::runScript(const std::string& path) {
    if (luaL_loadfile(L_, path.c_str()) != LUA_OK) {
        report_.problem(path, "script does not load: " + popError(L_));
        return false;
    }
    lua_pushcfunction(L_, withTraceback);
    lua_insert(L_, -2);
    const int status = lua_pcall(L_, 0, 0, -2);
    lua_remove(L_, status == LUA_OK ? -1 : -2);
    scriptsReturned();
    if (status != LUA_OK && stopSignal() != 0) {
        lua_pop(L_, 1);
        return false;
    }
    if (status != LUA_OK) {
        report_.problem(path, "script failed while loading: " + popError(L_));
        return false;
    }
    return true;
}

bool ScriptHost::holdsFunction(const std::string& field) {
    lua_pushcfunction(L_, isFunctionField);
    lua_pushlightuserdata(L_, const_cast<char*>(field.c_str()));
    const bool holds = lua_pcall(L_, 1, 1, 0) == LUA_OK && lua_toboolean(L_, -1);
    lua_pop(L_, 1);
    return holds;
}

bool ScriptHost::call(const std::string& field, const olvane::Value& argument,
                      const std::string& where, olvane::Value* result) {
    std::string error;
    const bool completed = olvane::callFunction(L_, field.c_str(), argument, result, &error);
    scriptsReturned();
    if (completed) return true;
    // Nothing said: there was nothing to call. After a stop signal, the
    // error is the interruption, not the script's fault.
    if (error.empty()) return false;
    if (stopSignal() == 0) report_.problem(where, "script error: " + error);
    return true;
}

bool ScriptHost::callIfPresent(const std::string& field, const olvane::Value& argument,
                               const std::string& where) {
    return call(field, argument, where, nullptr);
}

void ScriptHost::deliver(const std::string& handler, const olvane::Value& event,
                         const std::string& where, olvane::Value* result) {
    if (!call(handler, event, where, result) && stopSignal() == 0)
        report_.problem(where, "Olvane." + handler + " is not a function; event not delivered");
}

}  // namespace host
