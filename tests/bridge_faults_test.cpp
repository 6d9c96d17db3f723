// The bridge under faults and load: every kind of script error, errors in
// host callbacks, a module table that changes between calls, deep host ->
// script -> host recursion, a Lua allocator that runs out, and a long soak.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "LuaBudget.h"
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
    scriptRegisterCallback("fail", [](lua_State* state) -> int {
        return luaL_error(state, "%s", luaL_checkstring(state, 1));
    });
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
    scriptRegisterCallback("again", [](lua_State* state) -> int {
        const lua_Integer n = luaL_checkinteger(state, 1);
        lua_pushboolean(state, scriptCallFunction("down", Value(int32_t(n))));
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
    LuaBudget budget;
    lua_State* L = lua_newstate(budgetedAlloc, &budget);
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

namespace {

// doomed(n) leaves an object behind whose finalizer raises "finalizer n"
// (under LuaJIT, which finalizes userdata only, a newproxy).
constexpr const char* kDoomed =
    "function doomed(n)\n"
    "  local gc = function() error('finalizer ' .. n, 0) end\n"
    "  if newproxy then getmetatable(newproxy(true)).__gc = gc\n"
    "  else setmetatable({}, {__gc = gc}) end\n"
    "end\n";

// An event big enough that converting it runs collection steps.
Value bigEvent(int n) {
    Value event;
    event.member("n") = n;
    Value& rows = event.member("rows");
    for (int i = 0; i < 20000; ++i) {
        Value& row = rows.item(uint32_t(i));
        row.member("k") = i;
        row.member("s") = "row";
    }
    return event;
}

// Full collections until no finalizer raises any more, each protected: under
// LuaJIT even loading a chunk may run a collection step unprotected.
void collectUntilQuiet(lua_State* L) {
    const lua_CFunction collect = [](lua_State* state) -> int {
        lua_gc(state, LUA_GCCOLLECT, 0);
        return 0;
    };
    for (int status = LUA_ERRRUN; status != LUA_OK;) {
#if LUA_VERSION_NUM == 501
        status = lua_cpcall(L, collect, nullptr);
#else
        lua_pushcfunction(L, collect);
        status = lua_pcall(L, 0, 0, 0);
#endif
        if (status != LUA_OK) lua_pop(L, 1);
    }
}

bool mentionsAFinalizer(const std::optional<std::string>& text) {
    return text && text->find("finalizer ") != std::string::npos;
}

}  // namespace

// A handler that leaves raising finalizers behind, called from plain C++ as
// an event loop calls it: the finalizers run during later calls, inside the
// script or while the next argument is converted. Each call either runs the
// handler or is stopped with the finalizer's error reported; none takes the
// process down, and nothing stays behind.
TEST_F(BridgeFaults, FinalizersThatRaiseDuringTheHostsCallsAreReported) {
    run(std::string(kDoomed) +
        "handled = 0\n"
        "function Olvane.onEvent(e)\n"
        "  for i = 1, 100 do doomed(e.n) end\n"
        "  handled = handled + 1\n"
        "  return e.n\n"
        "end");
    const int top = lua_gettop(L), functions = registryFunctions();
    for (const bool withResult : {false, true}) {
        SCOPED_TRACE(withResult ? "scriptCallFunctionResult" : "scriptCallFunction");
        run("handled = 0");
        errors.clear();
        int called = 0, stopped = 0;
        for (int n = 1; n <= 40; ++n) {
            Value result;
            const bool ok = withResult ? scriptCallFunctionResult("onEvent", bigEvent(n), &result)
                                       : scriptCallFunction("onEvent", bigEvent(n));
            if (ok) {
                ++called;
                if (withResult) {
                    EXPECT_EQ(result.asInt(), n);
                }
            } else {
                ++stopped;
                EXPECT_TRUE(result.isNull());
            }
            ASSERT_EQ(lua_gettop(L), top);
        }
        collectUntilQuiet(L);
        EXPECT_EQ(registryFunctions(), functions);
        // A call that ran and then failed counts as called without a result.
        EXPECT_TRUE(check("return handled >= " + std::to_string(called)));
        for (const auto& error : errors) {
            EXPECT_TRUE(mentionsAFinalizer(error)) << error.value_or("(null)");
        }
        std::printf("raising finalizers: %d calls ran, %d were stopped, %zu errors reported\n",
                    called, stopped, errors.size());
        if (kFinalizerErrorsWarn) {
            EXPECT_EQ(stopped, 0);
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_GT(stopped, 0) << "no finalizer ran while the bridge worked";
        }
    }
}

namespace {

// Runs call under a protected frame of the host's own; status and what the
// call returned, or the error that left it.
struct Guarded {
    int status = LUA_OK;
    bool returned = false;
    std::string error;
};

Guarded guarded(lua_State* L, bool (*call)()) {
    const lua_CFunction frame = [](lua_State* state) -> int {
        auto guardedCall = reinterpret_cast<bool (*)()>(lua_touserdata(state, 1));
        lua_pushboolean(state, guardedCall());
        return 1;
    };
    Guarded outcome;
    lua_pushcfunction(L, frame);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(call));
    outcome.status = lua_pcall(L, 1, 1, 0);
    if (outcome.status == LUA_OK)
        outcome.returned = lua_toboolean(L, -1);
    else
        outcome.error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return outcome;
}

}  // namespace

// A finalizer that a metamethod of the lookup or of a registration runs.
// Lua 5.3 tells its error by its status: reported, and the call does nothing.
// LuaJIT raises it as the metamethod's own error, which takes Lua's own error
// path as any raising metamethod does; 5.4 and 5.5 make a warning of it.
TEST_F(BridgeFaults, AFinalizerThatRaisesInAMetamethodOfTheLookupOrARegistration) {
    run(std::string(kDoomed) +
        "handlers = {f = function() called = true end}\n"
        "setmetatable(Olvane, {\n"
        "  __index = function(t, k) doomed('in __index') collectgarbage() return handlers[k] end,\n"
        "  __newindex = function(t, k, v) doomed('in __newindex') collectgarbage() rawset(t, k, v) "
        "end})");
    const struct {
        const char* place;
        bool (*call)();
        const char* done;  // true once the call did its work
    } cases[] = {
        {"__index", [] { return scriptCallFunction("f", Value()); }, "return called == true"},
        {"__newindex",
         [] { return scriptRegisterCallback("g", [](lua_State*) -> int { return 0; }); },
         "return rawget(Olvane, 'g') ~= nil"},
    };
    const int top = lua_gettop(L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        errors.clear();
        const Guarded outcome = guarded(L, c.call);
        const std::string finalizer = std::string("finalizer in ") + c.place;
        if (LUA_VERSION_NUM == 503) {
            EXPECT_EQ(outcome.status, LUA_OK);
            EXPECT_FALSE(outcome.returned);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "error in __gc metamethod (" + finalizer + ")");
            EXPECT_FALSE(check(c.done));
        } else if (kFinalizerErrorsWarn) {
            EXPECT_EQ(outcome.status, LUA_OK);
            EXPECT_TRUE(outcome.returned);
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(check(c.done));
        } else {
            EXPECT_NE(outcome.status, LUA_OK);
            EXPECT_EQ(outcome.error, finalizer);
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_EQ(lua_gettop(L), top);
    }
}

namespace {

// Olvane.setContext(thread or nil): the script switches the script context.
int setContext(lua_State* L) {
    zemSetScriptContext(lua_isnoneornil(L, 1) ? nullptr : lua_tothread(L, 1));
    return 0;
}

}  // namespace

// A callback that switches the script context while the function runs: the
// result is read, and the reference released, on states that the call knows,
// not on whatever the context is afterwards.
TEST_F(BridgeFaults, AContextSwitchedInsideTheCallChangesNothingAfterIt) {
    ASSERT_TRUE(scriptRegisterCallback("setContext", setContext));
    run("co = coroutine.create(function() coroutine.yield('yielded', 2) end)\n"
        "assert(coroutine.resume(co))\n"
        "function Olvane.toNothing(e) Olvane.setContext(nil) return {n = e} end\n"
        "function Olvane.toCoroutine(e) Olvane.setContext(co) return {n = e} end");
    lua_getglobal(L, "co");
    lua_State* co = lua_tothread(L, -1);
    lua_pop(L, 1);
    // What a host keeps on a suspended coroutine: values for its next resume.
    lua_pushstring(co, "kept");
    lua_pushinteger(co, 2);
    const int top = lua_gettop(L), coTop = lua_gettop(co), functions = registryFunctions();
    for (const char* name : {"toNothing", "toCoroutine"}) {
        for (const bool withResult : {true, false}) {
            SCOPED_TRACE(std::string(name) + (withResult ? " with a result" : ""));
            Value result;
            if (withResult) {
                EXPECT_TRUE(scriptCallFunctionResult(name, Value(5), &result));
                EXPECT_EQ(result.member("n").asInt(), 5);
                EXPECT_EQ(result.memberCount(), 1u);
            } else {
                EXPECT_TRUE(scriptCallFunction(name, Value(5)));
            }
            zemSetScriptContext(L);
            EXPECT_EQ(lua_gettop(L), top);
            EXPECT_EQ(registryFunctions(), functions);
            ASSERT_EQ(lua_gettop(co), coTop);
            EXPECT_STREQ(lua_tostring(co, -2), "kept");
            EXPECT_EQ(lua_tointeger(co, -1), 2);
        }
    }
    EXPECT_TRUE(errors.empty());
    lua_pop(co, 2);
    EXPECT_TRUE(check("return coroutine.resume(co) and coroutine.status(co) == 'dead'"));
}
