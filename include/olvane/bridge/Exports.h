#pragma once
// The functions that the module exports under plain C names: Lua's open
// function, and the four that a host calls on the module.
//
// Opening: luaopen_Olvane creates an empty table, publishes it as the global
// Olvane and returns 0, so it hands nothing back to Lua. Open it with
//     require "Olvane"                               -- yields true
// or, from a host,
//     luaL_requiref(L, "Olvane", luaopen_Olvane, 0);  // pushes nil
//     lua_pop(L, 1);
// Do not pass 1 as the last argument of luaL_requiref: it would set the
// global Olvane to that nil, over the new table. luaL_requiref also records
// nil in package.loaded, so a later require "Olvane" opens the module again,
// with a fresh empty table; a host that wants scripts to require the module
// sets package.loaded.Olvane to true after opening it.
//
// The module keeps the state of its latest opening and finds the table through
// that state's global Olvane on every call. Once that state is closed, these
// return false until the module is opened in a live state.
// All of them run on the thread that owns the Lua state.

#include <lua.hpp>

#include "OlvaneExport.h"
#include "value/Value.h"

extern "C" {

// Lua's open function for require "Olvane". Returns 0. The state it is given
// becomes the module state that the functions below use, until the module is
// opened in another state or this one is closed (lua_close): from then on
// they return false, as before the first opening.
OLVANE_API int luaopen_Olvane(lua_State* L);

// Lua's open functions for require "Olvane.json" and require "Olvane.xml",
// which Lua finds in Olvane.so. Each returns a new table and needs no host:
// no global is set and the module state above is not touched. Olvane.json
// has decode, encode, lines, null, array, object, array_mt and object_mt
// (docs/lua-modules.md); Olvane.xml decode(text) and
// encode(value [, {pretty = true}]).
OLVANE_API int luaopen_Olvane_json(lua_State* L);
OLVANE_API int luaopen_Olvane_xml(lua_State* L);

// Stores fn, a native function without upvalues, in the field name of the
// module table (through __newindex if the table has one and the field is
// absent). A null fn clears the field. False, touching nothing, before the
// module was opened, for a null name, or when the global Olvane is no table;
// false too when a finalizer raised during the write (reported through
// zemDoError). The stack of the opening state is left as found. Other Lua
// errors (a raising __newindex) take Lua's own error path.
OLVANE_API bool scriptRegisterCallback(const char* name, lua_CFunction fn);

// Sets the field name of the module table to nil, whatever it held; true also
// when it was absent. False in the cases where scriptRegisterCallback is.
OLVANE_API bool scriptUnRegisterCallback(const char* name);

// Calls the function in the field name of the module table with argument as
// its one parameter (converted into a Lua value), under protection, on the
// state that zemGetScriptContext reports. Results are discarded; a script
// error goes to zemDoError and still counts as a call.
//
// True when a function was called; false, calling nothing, before the module
// was opened, for a null name, with no script context, when the global Olvane
// is no table, or when the field holds no function (a callable table counts as
// none). False too when a finalizer raised before the call, while the
// function was looked up and anchored or the argument converted: its error is
// the script's and goes to zemDoError. The argument belongs to the call: it is
// destroyed before the call returns, on every path. Both stacks end as they
// were found. Other Lua errors outside the protected call (a raising __index,
// lack of memory, a Value nested too deeply for the Lua stack) take Lua's own
// error path.
OLVANE_API bool scriptCallFunction(const char* name, olvane::Value argument);

// As scriptCallFunction, but the function's first result (nil when it returns
// nothing) is read with olvane::toValue into *result, on the state the
// function ran on (the context state when the call began):
//
//     olvane::Value reply;
//     if (scriptCallFunctionResult("onEvent", event, &reply)) use(reply);
//
// True when the function ran without error and its result was read. False
// when no function was called (as for scriptCallFunction, with nothing
// reported unless a finalizer raised), when it raised an error (reported
// through zemDoError), or when
// its result cannot be read (reported as "cannot read the result of NAME: "
// and toValue's text, for example "a function at handlers[2].run"); *result
// is then Null. With a null result the function's results are dropped
// unread: true when it ran without error. Both stacks end as they were.
OLVANE_API bool scriptCallFunctionResult(const char* name, olvane::Value argument,
                                         olvane::Value* result);

}  // extern "C"
