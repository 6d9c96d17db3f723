#pragma once
// How the readers of Lua values see numbers and keys: which numbers are
// integers, the member names that number keys become, and keys and kinds of
// value written into the error texts. Library-internal.

#include <lua.hpp>
#include <string>

namespace olvane::detail {

// The one integer test: true, with the integer in out, when the number at
// index counts as an integer: lua_isinteger says so (LuaCompat.h's under
// LuaJIT, which has no integer subtype: an integral number in the 64-bit
// range, not -0.0, whose sign would be lost). Not for other kinds.
bool luaInteger(lua_State* L, int index, lua_Integer& out) noexcept;

// The member name of the number key at index: the decimal text of an integer,
// the "%.14g" text of a float, in the "C" locale.
std::string numberKeyName(lua_State* L, int index);
std::string integerKeyName(lua_Integer key);

// Appends the key at index to place in Lua's notation: .name for a name Lua
// writes after a dot (name alone when first), [2], [0.5] and ["a b"]
// otherwise, the string quoted as messages quote names (value/TextRules.h).
// Reads the key raw, never converting it on the stack.
void appendKey(lua_State* L, int index, std::string& place, bool first);
inline void appendKey(lua_State* L, int index, std::string& place) {
    appendKey(L, index, place, place.empty());
}

// The kind of a Lua value as refusals name it: "a boolean", "a table", "a
// coroutine"... (for the kinds no reader takes as they are).
const char* kindName(int type) noexcept;

}  // namespace olvane::detail
