// The exported host functions once the module's state is closed: false, with
// no use of the freed state, and a new state that works as the first did.

#include <Olvane.h>
#include <gtest/gtest.h>

#include "zemScript.h"

using olvane::Value;

namespace {

// A new state in which require "Olvane" finds the module without a search.
lua_State* openState() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_Olvane);
    lua_setfield(L, -2, "Olvane");
    lua_pop(L, 2);
    EXPECT_EQ(luaL_dostring(L, "require 'Olvane'"), LUA_OK);
    return L;
}

// Opens the module once more in L, as a script that reloads it would.
void reopen(lua_State* L) {
    ASSERT_EQ(luaL_dostring(L, "package.loaded.Olvane = nil require 'Olvane'"), LUA_OK)
        << lua_tostring(L, -1);
}

int answer(lua_State* L) {
    lua_pushinteger(L, 42);
    return 1;
}

// Every exported function through the module state, as a host uses them.
void expectWorking(lua_State* L) {
    zemSetScriptContext(L);
    ASSERT_EQ(
        luaL_dostring(L, "function Olvane.twice(n) calls = (calls or 0) + 1 return 2 * n end"),
        LUA_OK);
    EXPECT_TRUE(scriptRegisterCallback("answer", answer));
    ASSERT_EQ(luaL_dostring(L, "return Olvane.answer()"), LUA_OK);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_pop(L, 1);
    EXPECT_TRUE(scriptCallFunction("twice", Value(int32_t(1))));
    Value result;
    EXPECT_TRUE(scriptCallFunctionResult("twice", Value(int32_t(4)), &result));
    EXPECT_EQ(result.asInt(), 8);
    EXPECT_TRUE(scriptUnRegisterCallback("answer"));
}

// Every exported function refuses, without touching a state.
void expectRefused() {
    EXPECT_FALSE(scriptRegisterCallback("answer", answer));
    EXPECT_FALSE(scriptUnRegisterCallback("answer"));
    EXPECT_FALSE(scriptCallFunction("twice", Value("argument")));
    Value result(int32_t(5));
    EXPECT_FALSE(scriptCallFunctionResult("twice", Value(int32_t(4)), &result));
    EXPECT_TRUE(result.isNull());
}

TEST(ClosedState, ExportedFunctionsRefuseAfterLuaCloseAndANewStateWorks) {
    lua_State* L = openState();
    expectWorking(L);
    EXPECT_TRUE(scriptRegisterCallback("answer", answer));
    lua_close(L);
    // As a careless host leaves it: the context still names the closed state.
    expectRefused();
    zemSetScriptContext(nullptr);

    lua_State* next = openState();
    expectWorking(next);
    lua_close(next);
    expectRefused();
}

TEST(ClosedState, ClosingAnEarlierStateLeavesTheLatestOneWorking) {
    lua_State* A = openState();
    lua_State* B = openState();
    lua_close(A);
    expectWorking(B);

    // Opened in A again, then B closed: A's module state stands.
    lua_State* C = openState();
    reopen(B);
    reopen(C);
    lua_close(B);
    expectWorking(C);
    lua_close(C);
    expectRefused();
    zemSetScriptContext(nullptr);
}

TEST(ClosedState, ACollectionAfterASecondOpeningChangesNothing) {
    lua_State* L = openState();
    reopen(L);
    reopen(L);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    expectWorking(L);

    // Opened in a coroutine that ends: it stays the module state, and the
    // closing of its main state counts.
    ASSERT_EQ(luaL_dostring(L,
                            "opener = setmetatable({}, {__mode = 'k'})\n"
                            "coroutine.wrap(function() opener[coroutine.running()] = true\n"
                            "  package.loaded.Olvane = nil require 'Olvane' end)()"),
              LUA_OK);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    ASSERT_EQ(luaL_dostring(L, "return next(opener) ~= nil"), LUA_OK);
    EXPECT_TRUE(lua_toboolean(L, -1)) << "the opening coroutine was collected";
    lua_pop(L, 1);
    expectWorking(L);
    lua_close(L);
    expectRefused();
    zemSetScriptContext(nullptr);
}

}  // namespace
