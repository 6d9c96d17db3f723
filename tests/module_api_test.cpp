// The host functions with the state named: each works on its own state, never
// on the module state or the script context, and every Lua error comes back
// as a result.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "LuaBudget.h"
#include "LuaFacts.h"
#include "bridge/LuaCompat.h"
#include "docs/ValueNotation.h"
#include "zemScript.h"

using olvane::Value;

namespace {

// Entries of the registry of L, of every kind.
int registryEntries(lua_State* L) {
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        ++count;
        lua_pop(L, 1);
    }
    return count;
}

// A state with the standard libraries, opened with openModule.
lua_State* openedState() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    EXPECT_TRUE(olvane::openModule(L));
    return L;
}

bool runIn(lua_State* L, const std::string& code) {
    const int top = lua_gettop(L);
    const bool ran = luaL_dostring(L, code.c_str()) == LUA_OK;
    EXPECT_TRUE(ran) << code << ": " << lua_tostring(L, -1);
    lua_settop(L, top);
    return ran;
}

bool checkIn(lua_State* L, const std::string& code) {
    const int top = lua_gettop(L);
    const bool ran = luaL_loadstring(L, code.c_str()) == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK;
    EXPECT_TRUE(ran) << code << ": " << lua_tostring(L, -1);
    const bool result = ran && lua_toboolean(L, -1);
    lua_settop(L, top);
    return result;
}

int answerOne(lua_State* L) {
    lua_pushinteger(L, 1);
    return 1;
}

int answerTwo(lua_State* L) {
    lua_pushinteger(L, 2);
    return 1;
}

// zemDoError must not be reached by these functions.
int reported = 0;
void countReport(const char*, void*) {
    ++reported;
}

class ModuleApi : public ::testing::Test {
  protected:
    void SetUp() override {
        L = openedState();
        // No script context: the named functions do not need one.
        zemSetScriptContext(nullptr);
        reported = 0;
        zemSetErrorHandler(countReport, nullptr);
        runIn(L,
              "function Olvane.echo(e) return e end\n"
              "function Olvane.order(e) return {id = e.id, total = e.qty * 2.5, lines = {'a'}} "
              "end\n"
              "function Olvane.nothing() end\n"
              "function Olvane.fails(e)\n"
              "  error('no stock for ' .. tostring(e))\n"
              "end\n"
              "function Olvane.handlers() return {handlers = {{}, {run = print}}} end\n"
              "function Olvane.tostringError() error(setmetatable({}, {__tostring = "
              "function() return 'told by __tostring' end})) end\n"
              "function Olvane.tableError() error({}) end\n"
              "Olvane.callable = setmetatable({}, {__call = function() called = true end})");
        top = lua_gettop(L);
        entries = registryEntries(L);
    }

    void TearDown() override {
        EXPECT_EQ(reported, 0) << "zemDoError was called";
        zemSetErrorHandler(nullptr, nullptr);
        lua_close(L);
    }

    // Calls name on L with the argument in the docs' notation: "false" when
    // the call gives false, otherwise its result in the same notation.
    std::string call(const char* name, const char* argument, std::string* error = nullptr) {
        Value result("unchanged");
        const Value input = docs::parseValue(argument);
        const bool ok = olvane::callFunction(L, name, input, &result, error);
        EXPECT_EQ(lua_gettop(L), top) << name;
        EXPECT_EQ(registryEntries(L), entries) << name << ": a reference was left behind";
        EXPECT_EQ(docs::printValue(input), docs::printValue(docs::parseValue(argument)))
            << "the argument changed";
        if (!ok) {
            EXPECT_TRUE(result.isNull()) << name;
            return "false";
        }
        return docs::printValue(result);
    }

    void run(const std::string& code) { runIn(L, code); }

    lua_State* L = nullptr;
    int top = 0, entries = 0;
};

TEST_F(ModuleApi, CallsWithTheArgumentAsItIsAndReadsTheResult) {
    const struct {
        const char* name;
        const char* argument;
        const char* result;
        const char* luajitResult;  // where it differs: an integral number is an Integer
    } cases[] = {
        {"echo", "7", "7", nullptr},
        {"echo", "null", "null", nullptr},
        {"echo", "[10, null, 30, id: \"A-1\", note: null]", "[10, null, 30, id: \"A-1\"]", nullptr},
        {"order", "[id: \"A-1\", qty: 2]", "[id: \"A-1\", lines: [\"a\"], total: 5.0]",
         "[id: \"A-1\", lines: [\"a\"], total: 5]"},
        {"nothing", "1", "null", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = "stale";
        EXPECT_EQ(call(c.name, c.argument, &error),
                  docs::printValue(docs::parseValue(perLua(c.result, c.luajitResult))));
        EXPECT_EQ(error, "");
    }
}

TEST_F(ModuleApi, TheResultMayBeTheArgumentItself) {
    Value v = docs::parseValue("[id: 3, qty: 4]");
    ASSERT_TRUE(olvane::callFunction(L, "order", v, &v));
    EXPECT_EQ(docs::printValue(v),
              perLua("[id: 3, lines: [\"a\"], total: 10.0]", "[id: 3, lines: [\"a\"], total: 10]"));
}

TEST_F(ModuleApi, NothingToCallIsFalseWithNoError) {
    run("Olvane.number = 5");
    for (const char* name : {"absent", "callable", "number"}) {
        SCOPED_TRACE(name);
        std::string error = "stale";
        EXPECT_EQ(call(name, "1", &error), "false");
        EXPECT_EQ(error, "");
    }
    EXPECT_FALSE(checkIn(L, "return called"));
    Value result(1);
    EXPECT_FALSE(olvane::callFunction(L, nullptr, Value(1), &result));
    EXPECT_TRUE(result.isNull());
    EXPECT_FALSE(olvane::callFunction(nullptr, "echo", Value(1)));
    for (const char* global : {"nil", "'a string'", "{}"}) {
        SCOPED_TRACE(global);
        run(std::string("saved = saved or Olvane; Olvane = ") + global);
        top = lua_gettop(L);
        entries = registryEntries(L);
        EXPECT_EQ(call("echo", "1"), "false");
    }
}

TEST_F(ModuleApi, AScriptErrorComesWithItsTraceback) {
    std::string error;
    EXPECT_EQ(call("fails", "42", &error), "false");
    // The message where the script raised it, then the stack, as lua5.3 shows it.
    EXPECT_EQ(error.find("[string \"function Olvane.echo(e) return e end...\"]:5: no stock for 42\n"
                         "stack traceback:\n"),
              0u)
        << error;
    EXPECT_NE(error.find(":5: in function"), std::string::npos) << error;
    // It ends at the script's function: the host's call enters through no
    // frame of the script's.
    const std::string last = error.substr(error.rfind('\n') + 1);
    EXPECT_NE(last.find(":5: in function"), std::string::npos) << error;

    EXPECT_EQ(call("tostringError", "null", &error), "false");
    EXPECT_EQ(error, "told by __tostring");
    EXPECT_EQ(call("tableError", "null", &error), "false");
    EXPECT_EQ(error.find("(error object is a table value)\nstack traceback:\n"), 0u) << error;
}

TEST_F(ModuleApi, AnUnreadableResultIsFalseUnlessNoResultIsAskedFor) {
    std::string error;
    EXPECT_EQ(call("handlers", "null", &error), "false");
    EXPECT_EQ(error, "cannot read the result of handlers: a function at handlers[2].run");
    // Not asked for, it is not read: the call succeeded.
    EXPECT_TRUE(olvane::callFunction(L, "handlers", Value(), nullptr, &error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(olvane::callFunction(L, "echo", Value(1)));
    EXPECT_FALSE(olvane::callFunction(L, "fails", Value(1)));
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ModuleApi, ALookupThatRaisesIsCaught) {
    run("saved = Olvane; Olvane = setmetatable({}, {__index = function(t, k) error('no ' .. k) "
        "end})");
    top = lua_gettop(L);
    entries = registryEntries(L);
    std::string error;
    EXPECT_EQ(call("echo", "1", &error), "false");
    EXPECT_NE(error.find("no echo"), std::string::npos) << error;
    // The state goes on working.
    run("Olvane = saved");
    EXPECT_EQ(call("echo", "1"), "1");
}

TEST_F(ModuleApi, AFinalizerThatRaisesDuringTheCallIsTheCallsError) {
    // Garbage whose finalizer raises, collected inside the handler.
    // (LuaJIT runs finalizers of userdata only.)
    run("local function raise() error('in gc') end\n"
        "function Olvane.collects()\n"
        "  if newproxy then getmetatable(newproxy(true)).__gc = raise\n"
        "  else setmetatable({}, {__gc = raise}) end\n"
        "  collectgarbage() return 'done' end");
    std::string error;
    const std::string outcome = call("collects", "null", &error);
    if (kFinalizerErrorsWarn) {
        // Lua 5.4 and 5.5 turn a finalizer's error into a warning.
        EXPECT_EQ(outcome, "\"done\"");
    } else {
        EXPECT_EQ(outcome, "false");
        EXPECT_NE(error.find("in gc"), std::string::npos) << error;
    }
    EXPECT_EQ(call("echo", "2"), "2");
}

TEST_F(ModuleApi, AValueTooDeepForTheLuaStackIsAnErrorNotACrash) {
    Value deep;
    Value* level = &deep;
    for (int i = 0; i < kLuaStackLimit; ++i) level = &level->item(0);
    *level = 1;
    std::string error;
    EXPECT_FALSE(olvane::callFunction(L, "echo", deep, nullptr, &error));
    // Lua 5.3 and 5.4 find no room for the message handler either, and tell
    // the overflow itself.
    EXPECT_TRUE(error.find("nested this deeply") != std::string::npos ||
                error.find("stack overflow") != std::string::npos)
        << error;
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(call("echo", "3"), "3");
}

TEST_F(ModuleApi, RegisterAndUnregisterWorkOnTheStateNamedOnly) {
    lua_State* other = openedState();
    ASSERT_TRUE(olvane::registerCallback(L, "answer", answerOne));
    ASSERT_TRUE(olvane::registerCallback(other, "answer", answerTwo));
    EXPECT_TRUE(checkIn(L, "return Olvane.answer() == 1"));
    EXPECT_TRUE(checkIn(other, "return Olvane.answer() == 2"));
    EXPECT_EQ(call("answer", "null"), "1");

    EXPECT_TRUE(olvane::unregisterCallback(L, "answer"));
    EXPECT_TRUE(checkIn(L, "return Olvane.answer == nil"));
    EXPECT_TRUE(checkIn(other, "return Olvane.answer() == 2"));
    EXPECT_TRUE(olvane::unregisterCallback(L, "never registered"));
    // A null function clears, as unregistering does.
    EXPECT_TRUE(olvane::registerCallback(other, "answer", nullptr));
    EXPECT_TRUE(checkIn(other, "return Olvane.answer == nil"));

    EXPECT_FALSE(olvane::registerCallback(nullptr, "answer", answerOne));
    EXPECT_FALSE(olvane::registerCallback(L, nullptr, answerOne));
    EXPECT_FALSE(olvane::unregisterCallback(L, nullptr));
    runIn(other, "Olvane = 7");
    EXPECT_FALSE(olvane::registerCallback(other, "answer", answerOne));
    EXPECT_FALSE(olvane::unregisterCallback(other, "answer"));
    // A __newindex that raises: refused, not raised past the host.
    runIn(other, "Olvane = setmetatable({}, {__newindex = function() error('read only') end})");
    lua_pushinteger(other, 9);
    EXPECT_FALSE(olvane::registerCallback(other, "answer", answerOne));
    EXPECT_EQ(lua_gettop(other), 1);
    lua_close(other);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(ModuleApiOpen, RequireGivesTheTableThatOpenModuleMade) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_TRUE(olvane::openModule(L));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(checkIn(L, "return require('Olvane') == Olvane and next(Olvane) == nil"));
    // Opened again: a new empty table, which require gives too.
    ASSERT_TRUE(olvane::registerCallback(L, "answer", answerOne));
    runIn(L, "first = Olvane");
    ASSERT_TRUE(olvane::openModule(L));
    EXPECT_TRUE(checkIn(L,
                        "return Olvane ~= first and next(Olvane) == nil "
                        "and require('Olvane') == Olvane"));
    lua_close(L);

    // Before the package library: require finds the table once it is opened.
    L = luaL_newstate();
    ASSERT_TRUE(olvane::openModule(L));
    luaL_openlibs(L);
    EXPECT_TRUE(checkIn(L, "return require('Olvane') == Olvane"));
    lua_close(L);
    EXPECT_FALSE(olvane::openModule(nullptr));
}

// A host with the unnamed functions on the module state and the named ones on
// another state, and on the module state too: each keeps to its own.
TEST(ModuleApiBeside, TheUnnamedFunctionsKeepTheirStateAndReports) {
    lua_State* A = luaL_newstate();
    luaL_openlibs(A);
    lua_getglobal(A, "package");
    lua_getfield(A, -1, "preload");
    lua_pushcfunction(A, luaopen_Olvane);
    lua_setfield(A, -2, "Olvane");
    lua_pop(A, 2);
    ASSERT_TRUE(runIn(A, "assert(require('Olvane') == true)"));
    zemSetScriptContext(A);
    std::string reportedText;
    zemSetErrorHandler([](const char* text, void* out) { *static_cast<std::string*>(out) = text; },
                       &reportedText);

    lua_State* B = openedState();
    EXPECT_TRUE(checkIn(B, "return type(require('Olvane')) == 'table'"));
    // The module state is still A: the unnamed functions work there.
    ASSERT_TRUE(scriptRegisterCallback("answer", answerOne));
    ASSERT_TRUE(olvane::registerCallback(B, "answer", answerTwo));
    EXPECT_TRUE(checkIn(A, "return Olvane.answer() == 1"));
    EXPECT_TRUE(checkIn(B, "return Olvane.answer() == 2"));

    runIn(A, "function Olvane.f(e) seen = e error('from A', 0) end");
    runIn(B, "function Olvane.f(e) seen = e error('from B', 0) end");
    EXPECT_TRUE(scriptCallFunction("f", Value(1)));
    EXPECT_EQ(reportedText, "from A");
    reportedText.clear();
    std::string error;
    EXPECT_FALSE(olvane::callFunction(B, "f", Value(2), nullptr, &error));
    EXPECT_EQ(error.substr(0, 6), "from B");
    EXPECT_EQ(reportedText, "") << "the named call reported through zemDoError";
    EXPECT_TRUE(checkIn(A, "return seen == 1"));
    EXPECT_TRUE(checkIn(B, "return seen == 2"));

    // Named, the module state is one state like any other.
    EXPECT_TRUE(olvane::callFunction(A, "answer", Value()));
    Value result;
    EXPECT_TRUE(olvane::callFunction(A, "answer", Value(), &result));
    EXPECT_EQ(result.asInt(), 1);
    // From inside a call of the unnamed kind, into another state.
    lua_pushlightuserdata(A, B);
    lua_setglobal(A, "stateB");
    scriptRegisterCallback("callB", [](lua_State* L) -> int {
        lua_getglobal(L, "stateB");
        lua_State* other = static_cast<lua_State*>(lua_touserdata(L, -1));
        Value answer;
        const bool ok = olvane::callFunction(other, "answer", Value(), &answer);
        lua_pushinteger(L, ok ? answer.asInt() : -1);
        return 1;
    });
    EXPECT_TRUE(checkIn(A, "return Olvane.callB() == 2"));

    zemSetErrorHandler(nullptr, nullptr);
    zemSetScriptContext(nullptr);
    lua_close(B);
    lua_close(A);
}

// Raises the allocation budget step by step until the call goes through:
// every step gives true or false with a message, and never raises; the
// stack and the registry end as they were.
TEST(ModuleApiOutOfMemory, EveryBudgetGivesAResultAndLeavesNothingBehind) {
    LuaBudget budget;
    lua_State* L = lua_newstate(budgetedAlloc, &budget);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    ASSERT_TRUE(olvane::openModule(L));
    ASSERT_TRUE(runIn(L,
                      "function Olvane.f(e) local n = 0\n"
                      "  for k, v in pairs(e) do n = n + 1 end\n"
                      "  return {n = n, e = e} end"));
    const Value event =
        docs::parseValue("[true, id: 7, name: \"event\", price: 17.5, tags: [\"a\", \"b\"]]");
    Value result;
    ASSERT_TRUE(olvane::callFunction(L, "f", event, &result));
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int top = lua_gettop(L), entries = registryEntries(L);

    int failedSteps = 0;
    bool succeeded = false;
    for (std::size_t extra = 0; extra < 64 * 1024 && !succeeded; extra += 16) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCSTOP, 0);  // a collection inside the step would blur the budget
        result = "stale";
        std::string error;
        budget.limit = budget.used + extra;
        succeeded = olvane::callFunction(L, "f", event, &result, &error);
        budget.limit = std::numeric_limits<std::size_t>::max();
        lua_gc(L, LUA_GCRESTART, 0);
        if (succeeded) {
            EXPECT_EQ(result.member("n").asInt(), 5);
            EXPECT_EQ(result.member("e").member("id").asInt(), 7);
        } else {
            EXPECT_TRUE(result.isNull());
            EXPECT_NE(error, "") << "budget +" << extra;
            ++failedSteps;
        }
        ASSERT_EQ(lua_gettop(L), top) << "budget +" << extra;
        lua_gc(L, LUA_GCCOLLECT, 0);
        ASSERT_EQ(registryEntries(L), entries) << "budget +" << extra;
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failedSteps, 0) << "the sweep never made the call run out of memory";

    // Opening and registering under the same pressure: a result each time.
    for (std::size_t extra = 0; extra < 4096; extra += 16) {
        lua_State* fresh = lua_newstate(budgetedAlloc, &budget);
        ASSERT_NE(fresh, nullptr);
        budget.limit = budget.used + extra;
        const bool opened = olvane::openModule(fresh);
        const bool registered = opened && olvane::registerCallback(fresh, "answer", answerOne);
        budget.limit = std::numeric_limits<std::size_t>::max();
        EXPECT_EQ(lua_gettop(fresh), 0);
        if (registered) {
            EXPECT_TRUE(checkIn(fresh, "return Olvane.answer() == 1"));
        }
        lua_close(fresh);
    }
    lua_close(L);
}

}  // namespace
