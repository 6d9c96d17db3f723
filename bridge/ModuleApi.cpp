// The host functions with the Lua state named: no module state, no script
// context, and every Lua error caught.

#include "bridge/ModuleApi.h"

#include <cstring>
#include <exception>

#include "bridge/LuaCompat.h"
#include "bridge/ValuePusher.h"
#include "bridge/ValueReader.h"

namespace olvane {
namespace {

// Runs fn(L) with data as its light userdata argument under protection, so
// that no Lua error (a metamethod, lack of memory, a finalizer) escapes.
// Nothing of ours lives in fn's frame across a Lua call that may raise.
int runProtected(lua_State* L, lua_CFunction fn, void* data) {
#if LUA_VERSION_NUM == 501
    // LuaJIT allocates a closure for a pushed C function: lua_cpcall makes
    // it inside the protection.
    return lua_cpcall(L, fn, data);
#else
    if (!lua_checkstack(L, 2)) return LUA_ERRMEM;
    lua_pushcfunction(L, fn);
    lua_pushlightuserdata(L, data);
    return lua_pcall(L, 1, 0, 0);
#endif
}

// Copies a Lua text into out; true unless memory ran out.
bool copyText(const char* text, std::size_t length, std::string* out) noexcept {
    if (out == nullptr) return true;
    try {
        out->assign(text, length);
        return true;
    } catch (const std::exception&) {
        out->clear();
        return false;
    }
}

bool copyText(const char* text, std::string* out) noexcept {
    return copyText(text, std::strlen(text), out);
}

// The error value on top of L, and what it says; pops it.
void takeError(lua_State* L, std::string* error) noexcept {
    std::size_t length = 0;
    // Only a string is read: converting a number would allocate, unprotected.
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
    if (text != nullptr)
        copyText(text, length, error);
    else
        copyText("error object is not a string", error);
    lua_settop(L, -2);
}

// The message handler of the script's call: its message with a traceback, as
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

// Pushes the module table of L and the field name of it; true when the field
// holds a function. Lookups as the unnamed host functions make them: not raw.
bool pushModuleFunction(lua_State* L, const char* name) {
    return lua_getglobal(L, "Olvane") == LUA_TTABLE && lua_getfield(L, -1, name) == LUA_TFUNCTION;
}

struct Call {
    const char* name;
    const Value* argument;
    Value* result;
    std::string* error;
    bool found = false;
    bool succeeded = false;
};

// Reads the result on top of L into call.result; raises nothing.
void readResult(lua_State* L, Call& call) noexcept {
    std::string why;
    std::string* reason = call.error != nullptr ? &why : nullptr;
    call.succeeded = toValue(L, -1, *call.result, reason);
    if (!call.succeeded && reason != nullptr) {
        try {
            *call.error = std::string("cannot read the result of ") + call.name + ": " + why;
        } catch (const std::exception&) {
            call.error->clear();
        }
    }
}

#if LUA_VERSION_NUM == 501

// LuaJIT: the whole call runs under lua_cpcall, which has no message handler
// and hands no results back, so the script's own call is protected again
// inside, and the result is read there.
int runCall(lua_State* L) {
    Call& call = *static_cast<Call*>(lua_touserdata(L, 1));
    if (!pushModuleFunction(L, call.name)) return 0;
    call.found = true;
    lua_pushcfunction(L, withTraceback);
    lua_insert(L, -2);
    const int handler = lua_gettop(L) - 1;
    pushValue(L, *call.argument);
    const int results = call.result != nullptr ? 1 : 0;
    if (lua_pcall(L, 1, results, handler) != LUA_OK) {
        takeError(L, call.error);
        return 0;
    }
    if (call.result != nullptr)
        readResult(L, call);
    else
        call.succeeded = true;
    return 0;
}

void protectedCall(lua_State* L, Call& call) {
    if (lua_cpcall(L, runCall, &call) != LUA_OK) {
        takeError(L, call.error);
        call.succeeded = false;
    }
}

#else

// 5.3 and 5.4: one protected call for the lookup, the argument and the
// script's own call, with the message handler below it. A C function without
// upvalues is pushed without allocating.
int runCall(lua_State* L) {
    Call& call = *static_cast<Call*>(lua_touserdata(L, 1));
    const int results = call.result != nullptr ? 1 : 0;
    if (!pushModuleFunction(L, call.name)) return 0;
    call.found = true;
    pushValue(L, *call.argument);
    lua_call(L, 1, results);
    return results;
}

void protectedCall(lua_State* L, Call& call) {
    if (!lua_checkstack(L, 3)) {
        copyText("no Lua stack room for the call", call.error);
        return;
    }
    lua_pushcfunction(L, withTraceback);
    lua_pushcfunction(L, runCall);
    lua_pushlightuserdata(L, &call);
    if (lua_pcall(L, 1, call.result != nullptr ? 1 : 0, -3) != LUA_OK) {
        takeError(L, call.error);
        return;
    }
    if (!call.found) return;
    if (call.result != nullptr)
        readResult(L, call);
    else
        call.succeeded = true;
}

#endif

struct Field {
    const char* name;
    lua_CFunction fn;  // null: clear the field
    bool written = false;
};

int setField(lua_State* L) {
    Field& field = *static_cast<Field*>(lua_touserdata(L, 1));
    lua_getglobal(L, "Olvane");
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    if (field.fn != nullptr) {
        const luaL_Reg entry[] = {{field.name, field.fn}, {nullptr, nullptr}};
        luaL_setfuncs(L, entry, 0);
    } else {
        lua_pushnil(L);
        lua_setfield(L, -2, field.name);
    }
    field.written = true;
    return 0;
}

bool setModuleField(lua_State* L, const char* name, lua_CFunction fn) {
    if (L == nullptr || name == nullptr) return false;
    const int top = lua_gettop(L);
    Field field{name, fn};
    if (runProtected(L, setField, &field) != LUA_OK) field.written = false;
    lua_settop(L, top);
    return field.written;
}

int open(lua_State* L) {
    lua_createtable(L, 0, 0);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Olvane");
    // What require finds: the table, so that it opens nothing.
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "Olvane");
    return 0;
}

}  // namespace

bool openModule(lua_State* L) {
    if (L == nullptr) return false;
    const int top = lua_gettop(L);
    const bool opened = runProtected(L, open, nullptr) == LUA_OK;
    lua_settop(L, top);
    return opened;
}

bool registerCallback(lua_State* L, const char* name, lua_CFunction fn) {
    return setModuleField(L, name, fn);
}

bool unregisterCallback(lua_State* L, const char* name) {
    return setModuleField(L, name, nullptr);
}

bool callFunction(lua_State* L, const char* name, const Value& argument, Value* result,
                  std::string* error) {
    if (error != nullptr) error->clear();
    if (L == nullptr || name == nullptr) {
        if (result != nullptr) result->clear();
        return false;
    }
    const int top = lua_gettop(L);
    Call call{name, &argument, result, error};
    protectedCall(L, call);
    lua_settop(L, top);
    if (!call.succeeded && result != nullptr) result->clear();
    return call.succeeded;
}

}  // namespace olvane
