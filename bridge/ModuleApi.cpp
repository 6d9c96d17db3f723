// The host functions with the Lua state named: no module state, no script
// context, and every Lua error caught.

#include "bridge/ModuleApi.h"

#include <exception>

#include "bridge/LuaCompat.h"
#include "bridge/ProtectedCall.h"
#include "bridge/ValuePusher.h"
#include "bridge/ValueReader.h"

namespace olvane {
namespace {

void setError(std::string* error, const char* text) noexcept {
    if (error == nullptr) return;
    try {
        *error = text;
    } catch (const std::exception&) {
        error->clear();
    }
}

// The text of the error value on top of L into *error, which is left empty
// only when memory ran out for it; pops the value. Raises nothing.
void takeError(lua_State* L, std::string* error) noexcept {
    try {
        std::string text;
        if (!errorText(L, -1, text))
            text = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
        if (error != nullptr) *error = std::move(text);
    } catch (const std::exception&) {
        if (error != nullptr) error->clear();
    }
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

// Room for n more values on L's stack. Lua 5.3 and 5.4 grow the stack under a
// protection of their own; LuaJIT's lua_checkstack raises when memory runs
// out, so there the room that the Lua API grants every caller is taken as
// given.
bool hasRoom(lua_State* L, int n) {
#if LUA_VERSION_NUM == 501
    (void)L;
    (void)n;
    return true;
#else
    return lua_checkstack(L, n) != 0;
#endif
}

#if LUA_VERSION_NUM == 501
struct Entry {
    ProtectedWork work;
    void* data;
};

int enter(lua_State* L) {
    const Entry& entry = *static_cast<const Entry*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    entry.work(L, entry.data);
    return 0;
}
#endif

#if LUA_VERSION_NUM == 501
// Its address keys the message handler in a state's registry.
const char handlerKey = 0;

// Pushes the message handler of L, made on first use. Under protection only:
// the light userdata and the closure may allocate.
void pushHandler(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&handlerKey));
    if (lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TFUNCTION) return;
    lua_settop(L, -2);
    lua_pushcfunction(L, withTraceback);
    lua_pushlightuserdata(L, const_cast<char*>(&handlerKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
#endif

// Runs work under protection with none of L's values as its own, keeping
// results of what it returns above a message handler at handler (0: none).
// Returns Lua's status, the error value on top when it failed.
int protect(lua_State* L, ProtectedWork work, void* data, int results, int handler) {
#if LUA_VERSION_NUM == 501
    // LuaJIT allocates for a pushed C function, and for a light userdata of
    // an address range that the state has not seen yet: lua_cpcall does both
    // inside its protection. It keeps no results and takes no handler.
    (void)results;
    (void)handler;
    Entry entry{work, data};
    return lua_cpcall(L, enter, &entry);
#else
    return callProtected(L, 0, results, work, data, handler);
#endif
}

// Runs work under protection; false, with *error set when given, when Lua
// raised an error on the way. The stack of L ends as it was.
bool runProtected(lua_State* L, ProtectedWork work, void* data, std::string* error = nullptr) {
    const int top = lua_gettop(L);
    bool ran = false;
    if (!hasRoom(L, 2)) {
        setError(error, "no Lua stack room for the call");
    } else if (protect(L, work, data, 0, 0) != LUA_OK) {
        takeError(L, error);
    } else {
        ran = true;
    }
    lua_settop(L, top);
    return ran;
}

int open(lua_State* L, void*) {
#if LUA_VERSION_NUM == 501
    // Made now, so that calls leave the registry as they find it.
    pushHandler(L);
    lua_settop(L, -2);
#endif
    lua_createtable(L, 0, 0);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Olvane");
    // What require finds: the table, so that it opens nothing.
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "Olvane");
    return 0;
}

struct Field {
    const char* name;
    lua_CFunction fn;  // null: clear the field
    bool written = false;
};

int setField(lua_State* L, void* data) {
    Field& field = *static_cast<Field*>(data);
    if (lua_getglobal(L, "Olvane") != LUA_TTABLE) return 0;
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
    Field field{name, fn};
    return runProtected(L, setField, &field) && field.written;
}

struct Call {
    const char* name;
    const Value* argument;
    Value* result;
    std::string* error;
    bool found = false;
    bool succeeded = false;  // LuaJIT: the call ran and its result was read
};

// The function's result on top of L, read into *call.result; raises nothing.
bool readResult(lua_State* L, Call& call) noexcept {
    std::string why;
    std::string* reason = call.error != nullptr ? &why : nullptr;
    if (toValue(L, -1, *call.result, reason)) return true;
    if (reason != nullptr) {
        try {
            *call.error = std::string("cannot read the result of ") + call.name + ": " + why;
        } catch (const std::exception&) {
            call.error->clear();
        }
    }
    return false;
}

// The lookup (not raw, as the unnamed host functions make it), the argument
// pushed from the caller's Value, and the script's own call, all under one
// protection: returns the result, when one is asked for.
int runCall(lua_State* L, void* data) {
    Call& call = *static_cast<Call*>(data);
    const int results = call.result != nullptr ? 1 : 0;
    if (lua_getglobal(L, "Olvane") != LUA_TTABLE || lua_getfield(L, -1, call.name) != LUA_TFUNCTION)
        return 0;
    call.found = true;
#if LUA_VERSION_NUM == 501
    // LuaJIT makes a closure for a pushed C function: the message handler is
    // made once per state and kept in the registry, and the script's call is
    // protected once more with it.
    pushHandler(L);
    lua_insert(L, -2);
    const int handler = lua_gettop(L) - 1;
    pushValue(L, *call.argument);
    if (lua_pcall(L, 1, results, handler) != LUA_OK) {
        takeError(L, call.error);
        return 0;
    }
    // Read here: toValue's lua_checkstack raises under LuaJIT when memory
    // runs out.
    call.succeeded = call.result == nullptr || readResult(L, call);
    return 0;
#else
    // An error goes to the message handler below the protection.
    pushValue(L, *call.argument);
    lua_call(L, 1, results);
#endif
    return results;
}

// True when the call ran without error and its result, if asked for, was
// read. The stack of L ends as it was.
bool protectedCall(lua_State* L, Call& call) {
    const int top = lua_gettop(L);
    bool succeeded = false;
    if (!hasRoom(L, 3)) {
        setError(call.error, "no Lua stack room for the call");
    } else {
#if LUA_VERSION_NUM == 501
        const int handler = 0;
#else
        // A C function without upvalues is pushed without allocating.
        lua_pushcfunction(L, withTraceback);
        const int handler = top + 1;
#endif
        const int results = call.result != nullptr ? 1 : 0;
        if (protect(L, runCall, &call, results, handler) != LUA_OK)
            takeError(L, call.error);
        else if (LUA_VERSION_NUM == 501)
            succeeded = call.succeeded;
        else if (call.found)
            succeeded = call.result == nullptr || readResult(L, call);
    }
    lua_settop(L, top);
    return succeeded;
}

}  // namespace

bool openModule(lua_State* L) {
    return L != nullptr && runProtected(L, open, nullptr);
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
    Call call{name, &argument, result, error};
    const bool succeeded = L != nullptr && name != nullptr && protectedCall(L, call);
    if (!succeeded && result != nullptr) result->clear();
    return succeeded;
}

}  // namespace olvane
