#pragma once
// Native work run under Lua's protection, so that a Lua error inside it (lack
// of memory, a metamethod, a finalizer that raises in a collection step)
// comes back as a status instead of jumping over the caller's frames.
// Library-internal.

#include <lua.hpp>
#include <string>

namespace olvane {

using ProtectedWork = int (*)(lua_State* L, void* data);

// Runs work(L, data) under protection, with the top args values of L as its
// stack; work returns how many values on top it hands back, and results of
// them are kept. Returns Lua's status: LUA_OK with the results in place of
// the args, or else the error value alone in their place. Nothing outside
// the protection allocates, so no collection step runs there. L must have
// room for two more values. work must not throw. handler, when not 0, is the
// absolute index of a message handler below the args, as lua_pcall takes it.
int callProtected(lua_State* L, int args, int results, ProtectedWork work, void* data,
                  int handler = 0);

// Makes, in L's Lua universe, what callProtected would otherwise make on its
// first call there (under LuaJIT a closure, kept in the registry; nothing
// under 5.3 and 5.4). For open functions, which Lua calls protected.
void prepareProtectedCalls(lua_State* L);

// Where protected work stood, for telling a finalizer's error from others.
enum class WorkPhase {
    NotStarted,  // Lua was entering it (C stack overflow, say)
    Own,         // our own Lua calls: only a collection step runs script code
    Script,      // a call that may run script code (a metamethod)
};

// True when the failed status of protected work, with its error value on top
// of L, is a finalizer's error: the script's, to be reported rather than
// raised. Lua 5.3 says so by its status; LuaJIT raises it as any run-time
// error, which from our own calls only a finalizer (or pushValue's refusal of
// a tree too deep, told apart by its text) can raise. Lua 5.4 turns a
// finalizer's error into a warning and never raises it.
bool isFinalizerError(lua_State* L, int status, WorkPhase phase);

// The text of the error value at index as Lua gives it: a string's bytes up
// to its first zero byte, a number's text (made under protection, on a
// copy). False, with text untouched, for a value that has none.
bool errorText(lua_State* L, int index, std::string& text);

}  // namespace olvane
