#pragma once
// Conversion of a Lua value into a Value: the way back from pushValue.
//
//     nil -> Null               boolean -> Boolean
//     integer within int32 -> Integer, other integers -> Number (nearest double)
//     float (3.0 too) -> Number string -> String, every byte
//     table -> Array            function, userdata, coroutine -> not readable
//
// A table's positive integer keys 1..N become items 0..N-1 (a missing key is a
// Null item) when N <= max(16, 2 x the number of positive integer keys); in a
// sparser table they become members named by their decimal text, as zero and
// negative integer keys always do. Float keys become members named by their
// "%.14g" text, string keys members of that name. Tables are read raw: no
// metamethod runs. A table reached twice by different paths is copied twice,
// so tables that share subtables level after level copy many times over.
//
// Not readable: a function, userdata or coroutine anywhere in the value, a
// key that is no number or string, two keys that give one member name (1 and
// "1" in a sparse table), a table that contains itself along the path,
// tables nested more than maxReadDepth deep, and a value whose copy would
// hold more than maxTableCopies tables. The error text names the kind and the
// place in Lua's own keys: "a function at handlers[2].run".

#include <cstdint>
#include <lua.hpp>
#include <string>

#include "OlvaneExport.h"
#include "value/Value.h"

namespace olvane {

// Nested tables that toValue reads; one more is not readable.
constexpr int maxReadDepth = 1000;
// Tables that toValue copies for one value, counting a table once for each
// path that reaches it; one more is not readable.
constexpr uint64_t maxTableCopies = 10000000;

// Reads the Lua value at index of L (absolute or relative; an index above the
// top reads as nil) into out. True when it was read. Otherwise out is Null and
// *error, when given, says what and where; the error text is "" only when
// there was no memory left for it. The stack is left as it was. Never throws
// and never raises a Lua error; needs no C stack per nesting level, and only
// two Lua stack slots per level, which it asks Lua for first.
OLVANE_API bool toValue(lua_State* L, int index, Value& out, std::string* error = nullptr);

}  // namespace olvane
