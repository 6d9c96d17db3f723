#include "bridge/ProtectedCall.h"

#include <cstring>

#include "bridge/LuaCompat.h"
#include "bridge/PushRefusal.h"

namespace olvane {
namespace {

struct Work {
    ProtectedWork run;
    void* data;
};

// The one C function that protected work enters through: the light userdata
// on top says what to run.
int enter(lua_State* L) {
    const Work* work = static_cast<const Work*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    return work->run(L, work->data);
}

#if LUA_VERSION_NUM == 501

// LuaJIT makes a closure for every C function pushed, and the allocation may
// run a collection step, and so a finalizer: the entry's closure is made once
// per universe, under protection, and kept in the registry under this key.
const char entryKey = 0;

int storeEntry(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&entryKey));
    lua_pushcfunction(L, enter);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// Pushes the entry, or returns the error of making it with its value on top.
int pushEntry(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&entryKey));
    if (lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TFUNCTION) return LUA_OK;
    lua_settop(L, -2);
    if (const int status = lua_cpcall(L, storeEntry, nullptr)) return status;
    lua_pushlightuserdata(L, const_cast<char*>(&entryKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    return LUA_OK;
}

#else

// A C function without upvalues is pushed without allocating.
int pushEntry(lua_State* L) {
    lua_pushcfunction(L, enter);
    return LUA_OK;
}

#endif

int numberText(lua_State* L, void*) {
    lua_tolstring(L, 1, nullptr);  // in place, on the copy
    return 1;
}

}  // namespace

int callProtected(lua_State* L, int args, int results, ProtectedWork work, void* data,
                  int handler) {
    Work entry{work, data};
    if (const int status = pushEntry(L)) {
        // The error value takes the place of the args.
        lua_insert(L, -(args + 1));
        lua_settop(L, -(args + 1));
        return status;
    }
    if (args != 0) lua_insert(L, -(args + 1));
    lua_pushlightuserdata(L, &entry);
    return lua_pcall(L, args + 1, results, handler);
}

void prepareProtectedCalls(lua_State* L) {
#if LUA_VERSION_NUM == 501
    storeEntry(L);
#else
    (void)L;
#endif
}

bool isFinalizerError(lua_State* L, int status, WorkPhase phase) {
#if defined(LUA_ERRGCMM)
    (void)L;
    (void)phase;
    return status == LUA_ERRGCMM;
#elif LUA_VERSION_NUM == 501
    if (status != LUA_ERRRUN || phase != WorkPhase::Own) return false;
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    return text == nullptr || std::strcmp(text, detail::pushRefusal) != 0;
#else
    (void)L;
    (void)status;
    (void)phase;
    return false;
#endif
}

bool errorText(lua_State* L, int index, std::string& text) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING:
            text = lua_tostring(L, index);
            return true;
        case LUA_TNUMBER:
            // Lua's text of a number is a new string: made where a collection
            // step it may run cannot raise past us.
            lua_pushvalue(L, index);
            if (callProtected(L, 1, 1, numberText, nullptr) != LUA_OK ||
                lua_type(L, -1) != LUA_TSTRING) {
                lua_settop(L, -2);
                return false;
            }
            text = lua_tostring(L, -1);
            lua_settop(L, -2);
            return true;
        default:
            return false;
    }
}

}  // namespace olvane
