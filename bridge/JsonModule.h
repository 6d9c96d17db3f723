#pragma once
// The Lua module Olvane.json: JSON text straight to Lua values and back,
// with no Value in between. Library-internal; the open function is in
// Exports.h.

#include <lua.hpp>

namespace olvane::detail {

// The upvalues that every function of the module shares, one set per Lua
// state (kept in the registry, so that opening the module again gives the
// same ones).
enum JsonUpvalue : int {
    kArrayMt = 1,  // json.array_mt
    kObjectMt,     // json.object_mt
    kWriter,       // encode's output buffer, a full userdata
    kLinesMt,      // the metatable of a lines iterator's state
    kJsonUpvalues = kLinesMt
};

// The module's functions, each to be made a closure over those upvalues.
int jsonDecode(lua_State* L);
int jsonLines(lua_State* L);
int jsonEncode(lua_State* L);

// The __gc of a full userdata that holds a T: destroys the T when Lua
// collects the userdata.
template <typename T>
int collectObject(lua_State* L) {
    static_cast<T*>(lua_touserdata(L, 1))->~T();
    return 0;
}

}  // namespace olvane::detail
