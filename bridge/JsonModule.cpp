// require "Olvane.json": the module table and what its functions share.

#include "bridge/JsonModule.h"

#include <new>

#include "bridge/Exports.h"
#include "bridge/LuaCompat.h"

namespace olvane::detail {

int collectBuffer(lua_State* L);
int collectLinesState(lua_State* L);

namespace {

// Registry fields: one of each per Lua state, however often the module is opened.
const char* const kShared[kJsonUpvalues] = {"Olvane.json array_mt", "Olvane.json object_mt",
                                            "Olvane.json buffer", "Olvane.json lines"};

// A marking metatable; __jsontype is the mark dkjson reads.
void makeMark(lua_State* L, const char* type) {
    lua_createtable(L, 0, 1);
    lua_pushstring(L, type);
    lua_setfield(L, -2, "__jsontype");
}

void makeShared(lua_State* L, int which) {
    switch (which) {
        case kArrayMt:
            makeMark(L, "array");
            break;
        case kObjectMt:
            makeMark(L, "object");
            break;
        case kBuffer: {
            void* block = lua_newuserdata(L, sizeof(StateBuffer));
            new (block) StateBuffer();
            lua_createtable(L, 0, 1);
            lua_pushcfunction(L, collectBuffer);
            lua_setfield(L, -2, "__gc");
            lua_setmetatable(L, -2);
            break;
        }
        default:
            lua_createtable(L, 0, 1);
            lua_pushcfunction(L, collectLinesState);
            lua_setfield(L, -2, "__gc");
            break;
    }
}

// Pushes the registry's value for which, made on first use.
void pushShared(lua_State* L, int which) {
    const char* key = kShared[which - 1];
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    makeShared(L, which);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

// json.array(t) and json.object(t): t (a new table when absent) with the mark.
int mark(lua_State* L, int which) {
    if (lua_isnoneornil(L, 1)) {
        lua_settop(L, 0);
        lua_createtable(L, 0, 0);
    } else {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_settop(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(which));
    lua_setmetatable(L, 1);
    return 1;
}

int markArray(lua_State* L) {
    return mark(L, kArrayMt);
}

int markObject(lua_State* L) {
    return mark(L, kObjectMt);
}

const luaL_Reg functions[] = {{"decode", jsonDecode}, {"encode", jsonEncode}, {"lines", jsonLines},
                              {"array", markArray},   {"object", markObject}, {nullptr, nullptr}};

}  // namespace
}  // namespace olvane::detail

extern "C" int luaopen_Olvane_json(lua_State* L) {
    using namespace olvane::detail;
    luaL_checkstack(L, kJsonUpvalues + 4, nullptr);
    lua_createtable(L, 0, 9);
    for (int which = 1; which <= kJsonUpvalues; ++which) pushShared(L, which);
    luaL_setfuncs(L, functions, kJsonUpvalues);
    lua_pushlightuserdata(L, nullptr);
    lua_setfield(L, -2, "null");
    pushShared(L, kArrayMt);
    lua_setfield(L, -2, "array_mt");
    pushShared(L, kObjectMt);
    lua_setfield(L, -2, "object_mt");
    return 1;
}
