#pragma once
// The Lua C API as Lua 5.3 has it, for every Lua that Olvane builds for
// (5.3, 5.4, 5.5, LuaJIT), so that the code is written once against 5.3.
//
// Under 5.3 and 5.4 this header adds nothing: the same calls reach Lua.
// (5.4's lua_newuserdata is a macro over lua_newuserdatauv with one user
// value, which callers of lua_newuserdata get without help.) Under LuaJIT,
// whose API is that of 5.1 with a few 5.2 additions, and under 5.5, which
// changes a few calls of 5.3 (at the end), each shim below stands in for one
// 5.3 function or macro and says what it stands for.
//
// Library-internal: the module, the host program, the tests and benchmarks
// include it; it is not installed with the public headers. The programs reach
// it through the target olvane_lua_compat, which shows them this header alone.

#include <lua.hpp>

#if LUA_VERSION_NUM == 502
#error "Olvane builds for Lua 5.3, Lua 5.4, Lua 5.5 and LuaJIT (5.1), not for Lua 5.2"
#endif

#if LUA_VERSION_NUM == 501

#include <cmath>
#include <cstddef>

// 5.3: the status of a call that succeeded (LuaJIT has it, plain 5.1 not).
#ifndef LUA_OK
#define LUA_OK 0
#endif

// 5.3: the key of package.loaded in the registry.
#ifndef LUA_LOADED_TABLE
#define LUA_LOADED_TABLE "_LOADED"
#endif

// 5.3: lua_absindex, an index that stays valid while the stack changes.
inline int lua_absindex(lua_State* L, int index) {
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// 5.3: lua_rawlen, the raw length; 5.1 calls it lua_objlen.
inline size_t lua_rawlen(lua_State* L, int index) {
    return lua_objlen(L, index);
}

// 5.3: lua_getfield, lua_gettable, lua_rawget and lua_rawgeti return the type
// of the value they push; in 5.1 they return nothing. lua_getglobal is a
// macro over lua_getfield in 5.1, so it returns the type as well.
inline int olvaneCompatGetfield(lua_State* L, int index, const char* key) {
    lua_getfield(L, index, key);
    return lua_type(L, -1);
}
inline int olvaneCompatGettable(lua_State* L, int index) {
    lua_gettable(L, index);
    return lua_type(L, -1);
}
inline int olvaneCompatRawget(lua_State* L, int index) {
    lua_rawget(L, index);
    return lua_type(L, -1);
}
inline int olvaneCompatRawgeti(lua_State* L, int index, lua_Integer n) {
    lua_rawgeti(L, index, int(n));
    return lua_type(L, -1);
}
#define lua_getfield(L, index, key) olvaneCompatGetfield(L, index, key)
#define lua_gettable(L, index) olvaneCompatGettable(L, index)
#define lua_rawget(L, index) olvaneCompatRawget(L, index)
#define lua_rawgeti(L, index, n) olvaneCompatRawgeti(L, index, n)

// 5.3: lua_rotate, which turns the values from index to the top n places
// towards the top (back for a negative n); 5.1 has lua_insert for n = 1.
inline void lua_rotate(lua_State* L, int index, int n) {
    index = lua_absindex(L, index);
    const int size = lua_gettop(L) - index + 1;
    if (size <= 0) return;
    n %= size;
    if (n < 0) n += size;
    for (int i = 0; i < n; ++i) lua_insert(L, index);
}

// 5.3: lua_isinteger. 5.1 numbers have no integer subtype: the nearest
// sound reading is a number that a lua_Integer holds exactly, so 3.0 counts
// as an integer here and 0.5, 2^63 or -0.0 (whose sign 0 would lose) do not.
inline int lua_isinteger(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return 0;
    const lua_Number n = lua_tonumber(L, index);
    return n >= -9223372036854775808.0 && n < 9223372036854775808.0 && std::floor(n) == n &&
           !(n == 0 && std::signbit(n));
}

#if !defined(LUAJIT_VERSION_NUM)
// 5.3: lua_copy, which puts a copy of the value at from in the slot to.
inline void lua_copy(lua_State* L, int from, int to) {
    to = lua_absindex(L, to);
    lua_pushvalue(L, from);
    lua_replace(L, to);
}

// 5.3: luaL_setfuncs, which sets each function of list in the table below
// nup upvalues, each closure sharing those upvalues, and pops the upvalues.
inline void luaL_setfuncs(lua_State* L, const luaL_Reg* list, int nup) {
    luaL_checkstack(L, nup, "too many upvalues");
    for (; list->name != nullptr; ++list) {
        for (int i = 0; i < nup; ++i) lua_pushvalue(L, -nup);
        lua_pushcclosure(L, list->func, nup);
        lua_setfield(L, -(nup + 2), list->name);
    }
    lua_pop(L, nup);
}
#endif

// 5.3: luaL_getsubtable, which pushes the table in the field name of the
// table at index, creating it when absent; true when it was there.
inline int luaL_getsubtable(lua_State* L, int index, const char* name) {
    if (lua_getfield(L, index, name) == LUA_TTABLE) return 1;
    lua_pop(L, 1);
    index = lua_absindex(L, index);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, index, name);
    return 0;
}

// 5.3: luaL_requiref, which calls openf with modname unless
// package.loaded[modname] is true already, records the result there, pushes
// it, and with glb also sets the global modname to it.
inline void luaL_requiref(lua_State* L, const char* modname, lua_CFunction openf, int glb) {
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_getfield(L, -1, modname);
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, openf);
        lua_pushstring(L, modname);
        lua_call(L, 1, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, modname);
    }
    lua_remove(L, -2);
    if (glb) {
        lua_pushvalue(L, -1);
        lua_setglobal(L, modname);
    }
}

// 5.3: luaL_tolstring, which pushes the text that tostring gives for the
// value at index (through __tostring when there is one) and returns it.
inline const char* luaL_tolstring(lua_State* L, int index, size_t* len) {
    if (luaL_callmeta(L, index, "__tostring")) {
        if (!lua_isstring(L, -1)) luaL_error(L, "'__tostring' must return a string");
    } else {
        switch (lua_type(L, index)) {
            case LUA_TNUMBER:
            case LUA_TSTRING:
                lua_pushvalue(L, index);
                break;
            case LUA_TBOOLEAN:
                lua_pushstring(L, lua_toboolean(L, index) ? "true" : "false");
                break;
            case LUA_TNIL:
                lua_pushliteral(L, "nil");
                break;
            default:
                lua_pushfstring(L, "%s: %p", luaL_typename(L, index), lua_topointer(L, index));
                break;
        }
    }
    return lua_tolstring(L, -1, len);
}

#endif  // LUA_VERSION_NUM == 501

#if LUA_VERSION_NUM >= 505

#include <cstdarg>
#include <cstddef>

// What 5.5 changes and needs nothing here: luaL_openlibs is a macro over
// luaL_openselectedlibs, which a call (all we make) reaches unchanged;
// LUA_RIDX_MAINTHREAD is registry slot 3, no longer 1, and slot 1 heads
// luaL_ref's free list, so code that names the slot gets it and none here
// hard-codes it; the LUA_COMPAT_5_3 macros (lua_pushunsigned, luaL_checkint,
// ...) and 5.3's mathematical compatibility functions are gone, and none is
// used; LUAI_MAXSTACK moved out of luaconf.h (the tests' LuaFacts.h knows it).

// 5.3: lua_newstate(f, ud). 5.5 also takes the seed of its string hashes,
// which luaL_makeseed gives as luaL_newstate takes it.
inline lua_State* olvaneCompatNewstate(lua_Alloc f, void* ud) {
    return (lua_newstate)(f, ud, luaL_makeseed(nullptr));
}
#define lua_newstate(f, ud) olvaneCompatNewstate(f, ud)

// 5.3: lua_call and lua_pcall take any number of results that the stack has
// room for. 5.5 keeps the number in eight bits of the call's state and takes
// at most 250 (more corrupts that state): a call for more asks for all of
// them and then cuts or pads the stack with nil to the number asked, as 5.3
// leaves it. With no room for the padding, lua_pcall fails as on a stack
// overflow ("stack overflow", LUA_ERRRUN) and lua_call raises that error.
// (lua_callk and lua_pcallk, whose continuations see the results as they
// come, are left as 5.5 has them.)
constexpr int kOlvaneLuaMaxResults = 250;
inline int olvaneCompatFitResults(lua_State* L, int base, int nresults) {
    const int got = lua_gettop(L) - base;
    if (got < nresults && !lua_checkstack(L, nresults - got)) {
        lua_settop(L, base);
        lua_pushliteral(L, "stack overflow");
        return LUA_ERRRUN;
    }
    lua_settop(L, base + nresults);
    return LUA_OK;
}
inline int olvaneCompatPcall(lua_State* L, int nargs, int nresults, int errfunc) {
    if (nresults <= kOlvaneLuaMaxResults)
        return lua_pcallk(L, nargs, nresults, errfunc, 0, nullptr);
    const int base = lua_gettop(L) - nargs - 1;
    const int status = lua_pcallk(L, nargs, LUA_MULTRET, errfunc, 0, nullptr);
    return status == LUA_OK ? olvaneCompatFitResults(L, base, nresults) : status;
}
inline void olvaneCompatCall(lua_State* L, int nargs, int nresults) {
    if (nresults <= kOlvaneLuaMaxResults) return lua_callk(L, nargs, nresults, 0, nullptr);
    const int base = lua_gettop(L) - nargs - 1;
    lua_callk(L, nargs, LUA_MULTRET, 0, nullptr);
    if (olvaneCompatFitResults(L, base, nresults) != LUA_OK) lua_error(L);
}
#undef lua_pcall
#undef lua_call
#define lua_pcall(L, nargs, nresults, errfunc) olvaneCompatPcall(L, nargs, nresults, errfunc)
#define lua_call(L, nargs, nresults) olvaneCompatCall(L, nargs, nresults)

// 5.3: lua_gc with 5.3's options. 5.5 sets the collector's pause and step
// multiplier through LUA_GCPARAM (LUA_GCSETPAUSE and LUA_GCSETSTEPMUL are
// gone: they stand here for those settings, by numbers 5.5 does not use).
// 5.3's LUA_GCSTEP does the work that its argument's kilobytes of allocation
// would bring about; 5.5's takes a size_t and does one basic step of its own
// size whatever it is given, so the shim does as many of those as that many
// kilobytes would, up to the end of the cycle. Each returns what 5.3 returns:
// the previous setting, or 1 at the end of a cycle. The other options mean
// what they meant and take nothing more.
#define LUA_GCSETPAUSE 106
#define LUA_GCSETSTEPMUL 107
inline int olvaneCompatGc(lua_State* L, int what, int data = 0) {
    switch (what) {
        case LUA_GCSETPAUSE:
            return (lua_gc)(L, LUA_GCPARAM, LUA_GCPPAUSE, data);
        case LUA_GCSETSTEPMUL:
            return (lua_gc)(L, LUA_GCPARAM, LUA_GCPSTEPMUL, data);
        case LUA_GCSTEP: {
            const long long stepSize = (lua_gc)(L, LUA_GCPARAM, LUA_GCPSTEPSIZE, -1);
            long long steps =
                data > 0 && stepSize > 0 ? (data * 1024LL + stepSize - 1) / stepSize : 1;
            for (; steps > 0; --steps)
                if ((lua_gc)(L, LUA_GCSTEP, std::size_t(0)) != 0) return 1;
            return 0;
        }
        default:
            return (lua_gc)(L, what);
    }
}
#define lua_gc(L, ...) olvaneCompatGc(L, __VA_ARGS__)

// 5.3: lua_pushvfstring raises an error when it cannot make the text; 5.5
// returns NULL instead, leaving the error's message on the stack, or nothing
// when memory ran out. The shim raises that error, so that no caller meets
// NULL (a lack of memory as a run-time error with Lua's memory message: the
// C API cannot raise LUA_ERRMEM itself).
inline const char* olvaneCompatPushvfstring(lua_State* L, const char* fmt, va_list argp) {
    const int top = lua_gettop(L);
    const char* text = (lua_pushvfstring)(L, fmt, argp);
    if (text == nullptr) {
        if (lua_gettop(L) == top) lua_pushliteral(L, "not enough memory");
        lua_error(L);
    }
    return text;
}
#define lua_pushvfstring(L, fmt, argp) olvaneCompatPushvfstring(L, fmt, argp)

#endif  // LUA_VERSION_NUM >= 505
