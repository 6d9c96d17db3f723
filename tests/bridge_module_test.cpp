// Opening the module, and the host functions that add native functions to
// the module table and take them out again.

#include "LuaFixture.h"

namespace {

// Counts runs of countCall; otherCall leaves it alone, so a count that stands still shows the
// replaced function did not run.
int calls = 0;

int countCall(lua_State* L) {
    ++calls;
    lua_pushstring(L, "g");
    return 1;
}

int otherCall(lua_State* L) {
    lua_pushstring(L, "h");
    return 1;
}

class BridgeModule : public LuaFixture {
  protected:
    // The base runs first because it provides L. The counter is global to the process, so it has
    // to be reset or one test would see another's calls.
    void SetUp() override {
        LuaFixture::SetUp();
        calls = 0;
    }
};

TEST_F(BridgeModule, OpeningPublishesAnEmptyTableAndRequireYieldsTrue) {
    EXPECT_TRUE(
        check("return type(Olvane) == 'table' and next(Olvane) == nil "
              "and getmetatable(Olvane) == nil"));

    // Through require, as a script loads it: the open function hands back
    // nothing, so Lua records true.
    lua_getglobal(L, "package");
    // The function goes on top of preload, hence index -2 for the store; the final pop removes
    // preload and package together.
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_Olvane);
    lua_setfield(L, -2, "Olvane");
    lua_pop(L, 2);
    // The mark makes the old table non-empty, so the next(Olvane) == nil check further down can
    // pass only if require put a fresh table in place.
    run("first = Olvane; Olvane.mark = 1");
    EXPECT_TRUE(check("return require('Olvane') == true and package.loaded.Olvane == true"));
    EXPECT_TRUE(check("return Olvane ~= first and next(Olvane) == nil"));
    // A second require finds it loaded and opens nothing.
    run("second = Olvane");
    EXPECT_TRUE(check("return require('Olvane') == true and Olvane == second"));
}

TEST_F(BridgeModule, RequirefWithGlobalFlagOverwritesTheTableWithNil) {
    // Why hosts pass 0 as the last argument: the open function leaves nil.
    luaL_requiref(L, "Olvane", luaopen_Olvane, 1);
    // luaL_requiref leaves its copy of the module on the stack, here the nil that it also stored
    // in the global after the open function had set the table.
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_TRUE(check("return Olvane == nil"));
    EXPECT_FALSE(scriptRegisterCallback("f", countCall));
}

TEST_F(BridgeModule, SecondOpenReplacesTheTableAndDropsRegistrations) {
    ASSERT_TRUE(scriptRegisterCallback("f", countCall));
    // A second reference keeps the first table reachable, so the test can show that reopening
    // swaps the global and leaves the old table's fields alone.
    run("old = Olvane");
    lua_pushcfunction(L, luaopen_Olvane);
    lua_call(L, 0, 0);
    EXPECT_TRUE(
        check("return Olvane ~= old and next(Olvane) == nil and type(old.f) == 'function'"));

    // Opened in another state, the module works on that state from then on.
    lua_State* other = luaL_newstate();
    luaL_openlibs(other);
    luaL_requiref(other, "Olvane", luaopen_Olvane, 0);
    lua_pop(other, 1);
    // The call takes no state argument, so the only way to see where the function went is to look
    // in both: other has f, L does not.
    EXPECT_TRUE(scriptRegisterCallback("f", countCall));
    EXPECT_EQ(lua_getglobal(other, "Olvane"), LUA_TTABLE);
    EXPECT_EQ(lua_getfield(other, -1, "f"), LUA_TFUNCTION);
    lua_pop(other, 2);
    EXPECT_TRUE(check("return Olvane.f == nil"));
    lua_close(other);
    // Back to the fixture's state before it closes.
    lua_pushcfunction(L, luaopen_Olvane);
    lua_call(L, 0, 0);
}

TEST_F(BridgeModule, RegisteredFunctionIsAFieldThatScriptsCall) {
    ASSERT_TRUE(scriptRegisterCallback("f", countCall));
    EXPECT_TRUE(check("return type(Olvane.f) == 'function' and Olvane.f() == 'g'"));
    EXPECT_EQ(calls, 1);
    // Registering a taken name succeeds and replaces the function; calls staying at 1 proves that
    // countCall is out.
    ASSERT_TRUE(scriptRegisterCallback("f", otherCall));
    EXPECT_TRUE(check("return Olvane.f() == 'h'"));
    EXPECT_EQ(calls, 1);

    ASSERT_TRUE(scriptUnRegisterCallback("f"));
    EXPECT_TRUE(check("return Olvane.f == nil"));
    EXPECT_TRUE(
        check("local ok, e = pcall(function() return Olvane.f() end) "
              "return not ok and e:find('attempt to call', 1, true) ~= nil "
              "and e:find('a nil value', 1, true) ~= nil"));
    // True here means the module table could be reached, not that something was removed.
    EXPECT_TRUE(scriptUnRegisterCallback("neverRegistered"));

    ASSERT_TRUE(scriptRegisterCallback("f", countCall));
    // A null function acts as removal: the call still returns true and the field becomes nil.
    EXPECT_TRUE(scriptRegisterCallback("f", nullptr));
    EXPECT_TRUE(check("return Olvane.f == nil"));
}

TEST_F(BridgeModule, RegistrationReplacesAndClearsScriptFields) {
    // Fields set by a script have no protection: registration overwrites a function and a number
    // alike, and unregistering clears s although the host never registered it.
    run("Olvane.f = function() return 'script' end; Olvane.n = 42");
    ASSERT_TRUE(scriptRegisterCallback("f", countCall));
    EXPECT_TRUE(check("return Olvane.f() == 'g'"));
    ASSERT_TRUE(scriptRegisterCallback("n", countCall));
    EXPECT_TRUE(check("return type(Olvane.n) == 'function'"));
    run("Olvane.s = function() end");
    ASSERT_TRUE(scriptUnRegisterCallback("s"));
    EXPECT_TRUE(check("return Olvane.s == nil"));
    // Names are byte strings: case matters.
    ASSERT_TRUE(scriptRegisterCallback("Case", otherCall));
    EXPECT_TRUE(check("return Olvane.case == nil and Olvane.Case() == 'h'"));
}

TEST_F(BridgeModule, StoreIntoAnAbsentFieldGoesThroughNewindex) {
    // Lua consults __newindex only for absent keys. The handler stores with rawset under seen_f,
    // since a plain assignment to that absent key would call the handler again.
    run("setmetatable(Olvane, {__newindex = function(t, k, v) rawset(t, 'seen_' .. k, v) end})");
    ASSERT_TRUE(scriptRegisterCallback("f", countCall));
    EXPECT_TRUE(check("return rawget(Olvane, 'f') == nil and Olvane.seen_f() == 'g'"));
}

TEST_F(BridgeModule, RefusalsLeaveTheStackAsFound) {
    // One expectation serves all three calls below, because registering, registering null and
    // unregistering refuse under the same conditions.
    struct Case {
        const char* setup;  // what a script did to the global
        const char* name;
        bool expected;
    };
    // The string case matters because Lua strings can be indexed through their metatable, yet the
    // global must still be refused as it is no table.
    const Case cases[] = {
        {"", nullptr, false},
        {"", "f", true},
        {"Olvane = nil", "f", false},
        {"Olvane = 7", "f", false},
        {"Olvane = 'a string'", "f", false},
    };
    for (const Case& c : cases) {
        // The null name needs its own text, since appending a null char pointer to a std::string
        // is undefined.
        SCOPED_TRACE(std::string(c.setup) + " / " + (c.name ? c.name : "null name"));
        run("saved = Olvane");
        run(c.setup);
        // Two values lie below the calls: the height check catches a missing or extra pop, and
        // reading "below" afterwards catches a slot that was replaced at the same height.
        lua_pushinteger(L, 1);
        lua_pushstring(L, "below");
        const int top = lua_gettop(L);
        EXPECT_EQ(scriptRegisterCallback(c.name, countCall), c.expected);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(scriptRegisterCallback(c.name, nullptr), c.expected);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(scriptUnRegisterCallback(c.name), c.expected);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_STREQ(lua_tostring(L, -1), "below");
        lua_settop(L, 0);
        // Puts the table back for the next case. In the accepted case f has been removed again by
        // then, so it returns empty.
        run("Olvane = saved");
    }
}

TEST_F(BridgeModule, AThousandRegistrationsKeepTheStackTop) {
    lua_pushboolean(L, 1);
    const int top = lua_gettop(L);
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "f" + std::to_string(i);
        // Odd numbers get countCall and even ones otherCall, which is why f999 answers 'g' and
        // f998 answers 'h' below.
        ASSERT_TRUE(scriptRegisterCallback(name.c_str(), i % 2 ? countCall : otherCall));
    }
    // One slot leaked per call would show here as 1000 extra.
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(
        check("local n = 0 for k, v in pairs(Olvane) do n = n + 1 end "
              "return n == 1000 and Olvane.f999() == 'g' and Olvane.f998() == 'h'"));
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(scriptUnRegisterCallback(("f" + std::to_string(i)).c_str()));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(check("return next(Olvane) == nil"));
}

}  // namespace
