#pragma once
// Conversion of a Value into a Lua value: the one direction there is.
//
//     Null -> nil          Boolean -> boolean     Integer -> integer
//     Number -> float (3.0 stays a float)         String -> string, cut at
//     its first zero byte                         Array -> a new table
//
// An Array's items go under the integer keys 1 to n and its members under
// their names (cut at a zero byte) as string keys, so a Null item leaves a
// hole and a Null member no key, and the member "1" and item 0 are two fields.

#include <cstdint>
#include <lua.hpp>

#include "OlvaneExport.h"
#include "value/Value.h"

namespace olvane {

class OLVANE_API ValuePusher {
  public:
    // Pushes onto L, which must be a valid state.
    explicit ValuePusher(lua_State* L) noexcept : L_(L) {}

    // Pushes value, unchanged, as one Lua value and returns 1. The walk
    // takes no C stack per level, so any depth is safe on a small thread
    // stack. Before each table it asks Lua for stack room; when Lua refuses
    // (a tree nested close to Lua's stack limit, about a million levels) it
    // raises a Lua error instead of writing past the stack, and the state
    // stays usable. Lack of memory raises too. Either leaves the tables built
    // so far to Lua's error path.
    int32_t push(const Value& value) const;

  private:
    lua_State* L_;
};

// ValuePusher(L).push(value).
OLVANE_API int32_t pushValue(lua_State* L, const Value& value);

}  // namespace olvane
