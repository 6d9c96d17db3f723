#pragma once
// The module's host functions with the Lua state named, for hosts that run
// several states: a state per worker thread, per player, per document.
//
//     lua_State* L = luaL_newstate();
//     luaL_openlibs(L);
//     olvane::openModule(L);                    // the global Olvane of L
//     olvane::registerCallback(L, "log", log);  // Olvane.log, in L only
//     luaL_dostring(L, "function Olvane.onEvent(e) return e.id end");
//     olvane::Value reply;
//     std::string error;
//     if (!olvane::callFunction(L, "onEvent", event, &reply, &error)) report(error);
//
// Each works on the state it is given and nothing else: the module state of
// luaopen_Olvane and the script host library (zemGetScriptContext,
// zemDoError) are neither read nor changed, and the module table is found
// through the global Olvane of L on every call, as the unnamed functions
// find it. Every Lua error is caught: the result says what happened, and the
// stack of L ends as it was found, on every path.
//
// Threads: any number of threads may each run their own states through these
// functions and the Value library at the same time; a state is used by one
// thread at a time. luaopen_Olvane, require "Olvane" and the unnamed host
// functions stay on one thread: a threaded host opens its states with
// openModule, after which require "Olvane" in that state gives its table and
// opens nothing.

#include <lua.hpp>
#include <string>

#include "OlvaneExport.h"
#include "value/Value.h"

namespace olvane {

// Opens the module in L as luaopen_Olvane does: a new empty table, published
// as the global Olvane and recorded as package.loaded["Olvane"] (so require
// gives the table). A table opened before in L is replaced, with whatever was
// registered in it. False, with L unchanged, when L is null or has no room
// (no stack or no memory left, or a raising __newindex on the globals).
OLVANE_API bool openModule(lua_State* L);

// Stores fn, a native function without upvalues, in the field name of the
// module table of L (through __newindex when the table has one and the field
// is absent); a null fn clears the field. False when L or name is null, when
// the global Olvane of L is no table, or when Lua raised an error on the way.
OLVANE_API bool registerCallback(lua_State* L, const char* name, lua_CFunction fn);

// Sets the field name of the module table of L to nil; true also when it was
// absent. False in the cases where registerCallback is.
OLVANE_API bool unregisterCallback(lua_State* L, const char* name);

// Calls Olvane[name](argument) on L under protection. The argument is read,
// never copied or changed: it is converted into a Lua value straight from
// the caller's Value, and may be used again afterwards.
//
// With result, the function's first result (nil when it returns nothing) is
// read as toValue reads it, into *result; without, results are dropped. True
// when the function ran without error and its result, if asked for, was read.
// False, with *result Null and *error (when given) saying why, when:
// - there is nothing to call: L or name is null, the global Olvane is no
//   table, or the field holds no function (a callable table counts as none);
//   *error is then empty;
// - the call failed: the script raised an error, a finalizer raised during
//   the call, the argument did not fit on the Lua stack, or memory ran out;
//   *error holds the message, with the script's traceback for an error that
//   the script raised, as the stock interpreter shows it;
// - the result cannot be read: "cannot read the result of NAME: " and
//   toValue's text ("a function at [2].run").
// result may be the argument itself: it is set once the call has returned.
// Never throws; should memory run out for the text of *error, it is left
// empty.
OLVANE_API bool callFunction(lua_State* L, const char* name, const Value& argument,
                             Value* result = nullptr, std::string* error = nullptr);

}  // namespace olvane
