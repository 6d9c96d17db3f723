// bridge/LuaCompat.h: the calls that Lua 5.5 (or LuaJIT) changed behave as
// Lua 5.3 has them, on every Lua the suite runs against.

#include <gtest/gtest.h>

#include <cstdarg>
#include <limits>
#include <string>

#include "LuaBudget.h"
#include "bridge/LuaCompat.h"

namespace {

class LuaCompat : public ::testing::Test {
  protected:
    void SetUp() override {
        L = lua_newstate(budgetedAlloc, &budget);
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    void run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), LUA_OK) << lua_tostring(L, -1); }

    LuaBudget budget;
    lua_State* L = nullptr;
};

TEST_F(LuaCompat, NewStateTakesTheAllocatorAndItsData) {
    EXPECT_GT(budget.used, 0u);
    const std::size_t before = budget.used;
    run("t = {} for i = 1, 100 do t[i] = tostring(i) end");
    EXPECT_GT(budget.used, before);
}

// More results than 5.5 takes in one call: the stack holds exactly as many,
// the function's own first and nil after them, and Lua goes on working.
TEST_F(LuaCompat, CallsAskingForMoreThanTwoHundredFiftyResultsGetThemAll) {
    run("function three() return 'a', 'b', 'c' end\n"
        "function many() local t = {} for i = 1, 400 do t[i] = i end return (table.unpack or "
        "unpack)(t) end");
    struct Case {
        const char* function;
        int asked;
        int given;  // results the function returns
    };
    const Case cases[] = {{"three", 251, 3},
                          {"three", 300, 3},
                          {"many", 300, 400},
                          {"many", 250, 400},
                          {"three", 2, 3}};
    for (const Case& c : cases) {
        for (const bool isProtected : {true, false}) {
            SCOPED_TRACE(std::string(c.function) + " asked " + std::to_string(c.asked) +
                         (isProtected ? " through lua_pcall" : " through lua_call"));
            ASSERT_TRUE(lua_checkstack(L, c.asked + 10));
            lua_pushliteral(L, "below");
            const int base = lua_gettop(L);
            lua_getglobal(L, c.function);
            if (isProtected) {
                ASSERT_EQ(lua_pcall(L, 0, c.asked, 0), LUA_OK) << lua_tostring(L, -1);
            } else {
                lua_call(L, 0, c.asked);
            }
            ASSERT_EQ(lua_gettop(L), base + c.asked);
            EXPECT_STREQ(lua_tostring(L, base), "below");
            for (int i = 1; i <= c.asked; ++i) {
                if (i > c.given) {
                    ASSERT_TRUE(lua_isnil(L, base + i)) << "result " << i;
                } else if (c.given == 3) {
                    ASSERT_EQ(std::string(lua_tostring(L, base + i)), std::string(1, 'a' + i - 1));
                } else {
                    ASSERT_EQ(lua_tointeger(L, base + i), i) << "result " << i;
                }
            }
            lua_settop(L, 0);
        }
    }
    run("assert(select('#', many()) == 400)");
}

TEST_F(LuaCompat, AFailingCallForManyResultsGivesItsError) {
    run("function fail() error('no results', 0) end");
    ASSERT_TRUE(lua_checkstack(L, 310));
    lua_getglobal(L, "fail");
    ASSERT_EQ(lua_pcall(L, 0, 300, 0), LUA_ERRRUN);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, -1), "no results");
}

// 5.3's pause and step multiplier: each setting returns the previous one.
TEST_F(LuaCompat, CollectorSettingsReturnThePreviousSetting) {
    for (const int what : {LUA_GCSETPAUSE, LUA_GCSETSTEPMUL}) {
        SCOPED_TRACE(what == LUA_GCSETPAUSE ? "pause" : "step multiplier");
        const int original = lua_gc(L, what, 160);
        EXPECT_GT(original, 0);
        // 5.4 keeps a quarter of the number, 5.5 a few bits of it: near enough.
        EXPECT_NEAR(lua_gc(L, what, 320), 160, 8);
        EXPECT_NEAR(lua_gc(L, what, original), 320, 16);
    }
}

// 5.3 counts LUA_GCSTEP's amount in kilobytes: one step of a gigabyte's
// worth ends the cycle, and the garbage made before it is gone.
TEST_F(LuaCompat, AStepCountedInKilobytesFinishesTheCycle) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCSTOP, 0);
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    // Kept in a table first, so that no compiler sinks the allocations.
    run("garbage = {} for i = 1, 100000 do garbage[i] = {i, tostring(i), {}} end garbage = nil");
    const int grown = lua_gc(L, LUA_GCCOUNT, 0);
    ASSERT_GT(grown - before, 10000);  // kilobytes of garbage
    EXPECT_EQ(lua_gc(L, LUA_GCSTEP, 1 << 20), 1);
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0) - before, (grown - before) / 4);
    lua_gc(L, LUA_GCRESTART, 0);
}

const char* pushFormatted(lua_State* L, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const char* text = lua_pushvfstring(L, format, arguments);
    va_end(arguments);
    return text;
}

// Out of memory, lua_pushvfstring raises Lua's memory error, as in 5.3: the
// caller never goes on with a null text.
TEST_F(LuaCompat, PushingAFormattedTextWithoutMemoryRaises) {
    // Made here: the raise jumps over the C function's own objects.
    struct Attempt {
        LuaBudget* budget;
        std::string text;
        bool wentOn;
    } attempt{&budget, std::string(4000, 'x'), false};
    lua_pushcfunction(L, [](lua_State* S) -> int {
        Attempt* given = static_cast<Attempt*>(lua_touserdata(S, 1));
        given->budget->limit = given->budget->used;  // nothing more
        const char* text = pushFormatted(S, "%s and %d", given->text.c_str(), 7);
        given->wentOn = true;
        lua_pushboolean(S, text != nullptr);
        return 1;
    });
    lua_pushlightuserdata(L, &attempt);
    const int status = lua_pcall(L, 1, 1, 0);
    budget.limit = std::numeric_limits<std::size_t>::max();
    EXPECT_NE(status, LUA_OK);
    EXPECT_FALSE(attempt.wentOn);
    EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
    lua_settop(L, 0);

    // With memory, the text is made.
    ASSERT_STREQ(pushFormatted(L, "%s and %d", "six", 7), "six and 7");
}

}  // namespace
