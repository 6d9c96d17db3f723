#pragma once
// A Lua state for the bridge families, and the steady state they measure in:
// each iteration leaves the stack empty, and every few iterations a full
// collection (timed, on every side alike) frees the tables made before.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "bridge/LuaCompat.h"

namespace olvane::bench {

class LuaBench {
  public:
    LuaBench() : L_(luaL_newstate()) { luaL_openlibs(L_); }
    ~LuaBench() { lua_close(L_); }
    LuaBench(const LuaBench&) = delete;
    LuaBench& operator=(const LuaBench&) = delete;

    lua_State* state() const { return L_; }

    // Call at the end of each iteration, with the iteration's number.
    void settle(uint64_t iteration, uint64_t collectEvery) {
        lua_settop(L_, 0);
        if (iteration % collectEvery == collectEvery - 1) lua_gc(L_, LUA_GCCOLLECT, 0);
    }

  private:
    lua_State* L_;
};

}  // namespace olvane::bench
