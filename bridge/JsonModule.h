#pragma once
// The Lua module Olvane.json: JSON text straight to Lua values and back,
// with no Value in between. Library-internal; the open function is in
// Exports.h.

#include <cstddef>
#include <lua.hpp>

#include "serial/JsonWriter.h"

namespace olvane::detail {

// The upvalues that every function of the module shares, one set per Lua
// state (kept in the registry, so that opening the module again gives the
// same ones).
enum JsonUpvalue : int {
    kArrayMt = 1,  // json.array_mt
    kObjectMt,     // json.object_mt
    kBuffer,       // the state's one buffer, a full userdata (StateBuffer)
    kLinesMt,      // the metatable of a lines iterator's state
    kJsonUpvalues = kLinesMt
};

// The one buffer a Lua state keeps (kBuffer): encode writes its text in it,
// decode reads its copy of the text in it. A call that finds it lent out
// (a call from a finalizer, within another) uses memory of its own.
struct StateBuffer {
    JsonWriter writer;
    bool lent = false;

    // Kept for the next call up to this size, given back beyond it.
    static constexpr std::size_t kKept = 4 * 1024 * 1024;
    void giveBack() noexcept {
        lent = false;
        if (writer.capacity() > kKept) writer.release();
    }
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
