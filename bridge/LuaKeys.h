#pragma once
// How the reader sees Lua numbers and keys: which numbers are integers, the
// member names that number keys become, and keys written into the places that
// error texts name. Library-internal.

#include <lua.hpp>
#include <string>

namespace olvane::detail {

// The one integer test: true, with the integer in out, when the number at
// index counts as an integer. Lua 5.3 and 5.4 say so themselves; under LuaJIT,
// which has no integer subtype, an integral number in the 64-bit range does
// (not -0.0, whose sign would be lost). Not for other kinds.
bool luaInteger(lua_State* L, int index, lua_Integer& out) noexcept;

// The member name of the number key at index: the decimal text of an integer,
// the "%.14g" text of a float, in the "C" locale.
std::string numberKeyName(lua_State* L, int index);
std::string integerKeyName(lua_Integer key);

// Appends the key at index to place in Lua's notation: name or .name for an
// identifier, [2], [0.5] and ["a b"] otherwise. Reads the key raw, never
// converting it on the stack.
void appendKey(lua_State* L, int index, std::string& place);

// Appends the bytes of s as a Lua string literal, cut after 40 bytes so that
// a message stays one line.
void appendQuoted(const char* s, std::size_t n, std::string& place);

}  // namespace olvane::detail
