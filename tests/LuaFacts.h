#pragma once
// What the tests state differently for the Lua they run against: Lua 5.3 and
// 5.4 agree on all of it, LuaJIT (the 5.1 language) differs.

#include "bridge/LuaCompat.h"

constexpr bool kLuaJit = LUA_VERSION_NUM == 501;

// The text or check that holds under 5.3 and 5.4, or the one under LuaJIT
// when given.
inline const char* perLua(const char* lua5x, const char* luajit) {
    return kLuaJit && luajit != nullptr ? luajit : lua5x;
}

// The most stack slots that Lua grants one C function: the whole stack in
// 5.3 and 5.4, LUAI_MAXCSTACK of its 65500 in LuaJIT.
#ifdef LUAI_MAXCSTACK
constexpr int kLuaStackLimit = LUAI_MAXCSTACK;
#else
constexpr int kLuaStackLimit = LUAI_MAXSTACK;
#endif
