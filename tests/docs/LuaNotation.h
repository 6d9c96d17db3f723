#pragma once
// How the docs write the Lua value that a Value becomes: Lua syntax with every
// table key explicit and keys sorted (integers ascending, then strings), so a
// hole shows: {[1] = 10, [3] = 30, id = "A-1", ["1"] = 5}. Integers print
// without a point, floats always with one (3.0), as math.type tells them apart.
// Olvane.json's null is json.null, and a table it marks shows the mark:
// json.array {[1] = 1}.

#include <lua.hpp>
#include <string>

namespace docs {

// The value at index of L's stack; the stack is left as found.
std::string printLua(lua_State* L, int index);

}  // namespace docs
