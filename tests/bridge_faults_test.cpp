// The bridge under faults and load: every kind of script error, errors in
// host callbacks, a module table that changes between calls, deep host ->
// script -> host recursion, a Lua allocator that runs out, and a long soak.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "LuaFacts.h"
#include "LuaFixture.h"

using olvane::Value;

namespace {

// A small event as a host would send it: items and members, a nested table.
Value sampleEvent(int i) {
    Value v;
    v.member("id") = i;
    v.member("name") = "event";
    v.member("price") = 2.5 * i;
    v.member("tags").item(0) = "a";
    v.member("tags").item(1) = "b";
    v.item(0) = true;
    return v;
}

}  // namespace

class BridgeFaults : public LuaFixture {};

TEST_F(BridgeFaults, EveryKindOfScriptErrorIsReportedAndTheCallStillCounts) {
    struct Case {
        const char* raise;  // body of Olvane.f
        bool hasText;
        const char* text;  // expected text, or a part of it
    } cases[] = {
        {"error('plain', 0)", true, "plain"},
        {"error('with position')", true, ":1: with position"},
        {"error(42)", true, "42"},
        {"error(4.5)", true, "4.5"},
        {"error({})", false, ""},
        {"error(nil)", kNilErrorText != nullptr, kNilErrorText ? kNilErrorText : ""},
        {"error(true)", false, ""},
        // lua_tolstring calls no metamethod: the failing __tostring never runs.
        {"error(setmetatable({}, {__tostring = function() error('inner') end}))", false, ""},
        {"local t = nil; return t.x", true, "attempt to index"},
        {"Olvane.fail('from the host')", true, "from the host"},
    };
    scriptRegisterCallback(
        "fail", [](lua_State* L) -> int { return luaL_error(L, "%s", luaL_checkstring(L, 1)); });
    const int top = lua_gettop(L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raise);
        errors.clear();
        run(std::string("function Olvane.f() ") + c.raise + " end");
        EXPECT_TRUE(scriptCallFunction("f", Value()));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].has_value(), c.hasText);
        if (c.hasText) {
            EXPECT_NE(errors[0]->find(c.text), std::string::npos) << *errors[0];
        }
        EXPECT_EQ(lua_gettop(L), top);
    }
}

TEST_F(BridgeFaults, AModuleTableThatChangesBetweenCallsIsFollowed) {
    run("function Olvane.f() end");
    EXPECT_TRUE(scriptCallFunction("f", Value(1)));
    run("saved = Olvane; Olvane = nil");
    EXPECT_FALSE(scriptCallFunction("f", Value(1)));
    run("Olvane = {f = function() replaced = true end}");
    EXPECT_TRUE(scriptCallFunction("f", Value(1)));
    EXPECT_TRUE(check("return replaced"));
    run("Olvane = 'a string'");
    EXPECT_FALSE(scriptCallFunction("f", Value(1)));
    run("Olvane = saved");
    EXPECT_TRUE(scriptCallFunction("f", Value(1)));
    EXPECT_TRUE(errors.empty());
}

TEST_F(BridgeFaults, HostToScriptRecursionAHundredLevelsDeep) {
    // Olvane.down(n) calls back into the host, which calls Olvane.down(n - 1).
    scriptRegisterCallback("again", [](lua_State* L) -> int {
        const lua_Integer n = luaL_checkinteger(L, 1);
        lua_pushboolean(L, scriptCallFunction("down", Value(int32_t(n))));
        return 1;
    });
    run("deepest = nil\n"
        "function Olvane.down(n)\n"
        "  if n == 0 then deepest = 0 return end\n"
        "  assert(Olvane.again(n - 1))\n"
        "end");
    const int top = lua_gettop(L), functions = registryFunctionsOf(L);
    EXPECT_TRUE(scriptCallFunction("down", Value(100)));
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].value_or("(no text)"));
    EXPECT_TRUE(check("return deepest == 0"));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(registryFunctionsOf(L), functions);
}

namespace {

// An allocator that refuses once the bytes in use would pass a limit.
struct Budget {
    std::size_t used = 0;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
};

void* limitedAlloc(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
    Budget* budget = static_cast<Budget*>(data);
    const std::size_t old = block != nullptr ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        budget->used -= old;
        return nullptr;
    }
    if (newSize > old && budget->used + (newSize - old) > budget->limit) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr) budget->used = budget->used - old + newSize;
    return grown;
}

// The host frame: a protected call around scriptCallFunction, as a host's
// own error handling would have it.
int callFromHost(lua_State* L) {
    const Value* event = static_cast<const Value*>(lua_touserdata(L, 1));
    lua_pushboolean(L, scriptCallFunction("f", *event));
    return 1;
}

// The same host frame around the call that hands a Value back: the script
// returns a table made of its argument.
int callFromHostForResult(lua_State* L) {
    const Value* event = static_cast<const Value*>(lua_touserdata(L, 1));
    bool ok = false, wrong = false;
    {
        Value result("unchanged");
        ok = scriptCallFunctionResult("f", *event, &result);
        // On failure the result is Null; on success it is what the script built.
        wrong = ok ? result.member("n").asInt() != 5 || result.member("e").member("id").asInt() != 7
                   : !result.isNull();
    }
    if (wrong) return luaL_error(L, "wrong result");
    lua_pushboolean(L, ok);
    return 1;
}

// Raise the allocation budget step by step until the call goes through:
// every step either succeeds or takes Lua's error path, and afterwards the
// registry and the stack are as they were.
void sweepBudgets(lua_CFunction callFromHost) {
    Budget budget;
    lua_State* L = lua_newstate(limitedAlloc, &budget);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    luaL_requiref(L, "Olvane", luaopen_Olvane, 0);
    lua_pop(L, 1);
    zemSetScriptContext(L);
    int reported = 0;
    zemSetErrorHandler([](const char*, void* count) { ++*static_cast<int*>(count); }, &reported);
    ASSERT_EQ(luaL_dostring(L,
                            "function Olvane.f(e) local n = 0\n"
                            "  for k, v in pairs(e) do n = n + 1 end\n"
                            "  calls = (calls or 0) + 1 return {n = n, e = e} end"),
              LUA_OK);
    const Value event = sampleEvent(7);
    // One full call first, so that the registry's free list exists.
    lua_pushcfunction(L, callFromHost);
    lua_pushlightuserdata(L, const_cast<Value*>(&event));
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), LUA_OK);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int top = lua_gettop(L), functions = registryFunctionsOf(L);

    int failedSteps = 0;
    bool succeeded = false;
    for (std::size_t extra = 0; extra < 64 * 1024 && !succeeded; extra += 16) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCSTOP, 0);  // a collection inside the step would blur the budget
        reported = 0;
        // Pushed first: LuaJIT allocates a closure for a C function.
        lua_pushcfunction(L, callFromHost);
        lua_pushlightuserdata(L, const_cast<Value*>(&event));
        budget.limit = budget.used + extra;
        const int status = lua_pcall(L, 1, 1, 0);
        budget.limit = std::numeric_limits<std::size_t>::max();
        lua_gc(L, LUA_GCRESTART, 0);
        if (status == LUA_OK) {
            // The script may still have run out of memory inside its own call,
            // which scriptCallFunction counts as a call and the result form not.
            succeeded = reported == 0;
            if (callFromHost == callFromHostForResult)
                EXPECT_EQ(lua_toboolean(L, -1), succeeded);
            else
                EXPECT_TRUE(lua_toboolean(L, -1));
        } else {
            // Raised again after the bridge cleaned up, as a run-time error
            // that carries Lua's own memory message.
            EXPECT_STREQ(lua_tostring(L, -1), "not enough memory") << "status " << status;
            ++failedSteps;
        }
        lua_settop(L, top);
        lua_gc(L, LUA_GCCOLLECT, 0);
        ASSERT_EQ(registryFunctionsOf(L), functions) << "budget +" << extra;
        ASSERT_EQ(lua_gettop(L), top);
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failedSteps, 0) << "the sweep never made the call run out of memory";
    std::printf(
        "out-of-memory sweep: %d steps took Lua's error path before the call went through\n",
        failedSteps);
    zemSetErrorHandler(nullptr, nullptr);
    zemSetScriptContext(nullptr);
    lua_close(L);
}

}  // namespace

TEST(BridgeOutOfMemory, EveryBudgetSucceedsOrTakesLuasErrorPath) {
    sweepBudgets(callFromHost);
}

TEST(BridgeOutOfMemory, EveryBudgetSucceedsOrTakesLuasErrorPathForAResult) {
    sweepBudgets(callFromHostForResult);
}

namespace {

long residentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// A million calls with varied arguments leave the registry and both stack
// tops as they were; resident memory is printed, not asserted.
TEST_F(BridgeFaults, AMillionCallsLeaveNothingBehind) {
    run("count = 0 function Olvane.f(e) count = count + 1 if e == 13 then error('thirteen') end "
        "end");
    ASSERT_TRUE(scriptCallFunction("f", Value()));  // creates the registry's free list
    const int top = lua_gettop(L), functions = registryFunctionsOf(L);
    const long before = residentKilobytes();
    const int calls = 1000000;
    for (int i = 0; i < calls; ++i) {
        switch (i % 4) {
            case 0:
                scriptCallFunction("f", Value(i % 100 + 1));
                break;
            case 1:
                scriptCallFunction("f", sampleEvent(i));
                break;
            case 2:
                scriptCallFunction("f", Value("text"));
                break;
            default:
                scriptCallFunction("f", Value());
                break;
        }
        if (i % 100000 == 0) {
            ASSERT_EQ(lua_gettop(L), top);
            ASSERT_EQ(registryFunctionsOf(L), functions);
        }
    }
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(registryFunctionsOf(L), functions);
    EXPECT_TRUE(check("return count == 1000001"));
    std::printf("soak: %d calls, %zu script errors, peak resident %ld kB before, %ld kB after\n",
                calls, errors.size(), before, residentKilobytes());
}
