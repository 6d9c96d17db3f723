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
    zemSetErrorHandler(onScriptError, this);
    if (!registerCallbacks()) report_.problem("", "the module refused the host's callbacks");
}

ScriptHost::~ScriptHost() {
    if (L_ == nullptr) return;
    zemSetErrorHandler(nullptr, nullptr);
    zemSetScriptContext(nullptr);
    interruptScriptsOf(nullptr);
    lua_close(L_);
}

void ScriptHost::onScriptError(const char* text, void* self) {
    auto* host = static_cast<ScriptHost*>(self);
    if (stopSignal() != 0) return;  // the interruption, not the script's fault
    ++host->scriptErrors_;
    host->report_.problem(host->current_, text != nullptr
                                              ? std::string("script error: ") + text
                                              : "script error with a value that is no text");
}

bool ScriptHost::runScript(const std::string& path) {
    if (luaL_loadfile(L_, path.c_str()) != LUA_OK) {
        report_.problem(path, "script does not load: " + popError(L_));
        return false;
    }
    const int status = lua_pcall(L_, 0, 0, 0);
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

bool ScriptHost::callIfPresent(const std::string& field, olvane::Value argument,
                               const std::string& where) {
    current_ = where;
    const bool called = scriptCallFunction(field.c_str(), std::move(argument));
    scriptsReturned();
    return called;
}

void ScriptHost::deliver(const std::string& handler, olvane::Value event, const std::string& where,
                         olvane::Value* result) {
    current_ = where;
    const long errorsBefore = scriptErrors_;
    const bool called = result != nullptr
                            ? scriptCallFunctionResult(handler.c_str(), std::move(event), result)
                            : scriptCallFunction(handler.c_str(), std::move(event));
    scriptsReturned();
    // A failure that reported nothing is a call that was never made.
    if (!called && scriptErrors_ == errorsBefore && stopSignal() == 0)
        report_.problem(where, "Olvane." + handler + " is not a function; event not delivered");
}

}  // namespace host
