#pragma once
// What the tests state differently for the Lua they run against: Lua 5.3,
// 5.4 and 5.5 agree on nearly all of it, LuaJIT (the 5.1 language) differs.

#include "bridge/LuaCompat.h"

constexpr bool kLuaJit = LUA_VERSION_NUM == 501;

// The text that a nil error value (error(), error(nil)) reaches a handler as:
// 5.5 turns it into "<no error object>" as it raises it; the others keep nil,
// which has no text.
constexpr const char* kNilErrorText = LUA_VERSION_NUM >= 505 ? "<no error object>" : nullptr;

// The text or check that holds under 5.3, 5.4 and 5.5, or the one under LuaJIT
// when given.
inline const char* perLua(const char* lua5x, const char* luajit) {
    return kLuaJit && luajit != nullptr ? luajit : lua5x;
}

// Lua 5.4 and 5.5 turn an error in a __gc metamethod into a warning (5.5's
// luaL_newstate prints it); 5.3 and LuaJIT raise it where the collector ran.
constexpr bool kFinalizerErrorsWarn = LUA_VERSION_NUM >= 504;

// The most stack slots that Lua grants one C function: the whole stack in
// 5.3, 5.4 and 5.5, LUAI_MAXCSTACK of its 65500 in LuaJIT.
#if defined(LUAI_MAXCSTACK)
constexpr int kLuaStackLimit = LUAI_MAXCSTACK;
#elif defined(LUAI_MAXSTACK)
constexpr int kLuaStackLimit = LUAI_MAXSTACK;
#else
// 5.5 sets it in ldo.c, no longer in luaconf.h: its value there.
constexpr int kLuaStackLimit = 1000000;
#endif
