// The host's call into a script function of the module table, end to end.

#include "LuaFacts.h"
#include "LuaFixture.h"

using olvane::Value;

namespace {

// Tests here work through script globals: load defines functions in the Olvane table,
// scriptCallFunction calls one by name with a single Value, and check reads back what the script
// stored. The boolean result says whether a function was found and called, not whether it
// succeeded, so failures are looked up in errors. Stack heights and registry counts taken before a
// call are compared after it.
class ScriptCallFunctionTest : public LuaFixture {
  protected:
    // Loads code as the chunk "=events", so positions read events:LINE.
    void load(const std::string& code) {
        // A failing ASSERT leaves only load, not the test that called it, so the test would go on
        // without its script functions.
        ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=events"), LUA_OK)
            << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
    }

    // Entries of the registry, of any kind.
    int registryEntries() {
        int count = 0;
        lua_pushnil(L);
        // lua_next replaces the key with the next key and value. Popping just the value keeps the
        // key for the following step, and the last step pushes nothing, so the stack ends as it
        // began.
        while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
            ++count;
            lua_pop(L, 1);
        }
        return count;
    }
};

TEST_F(ScriptCallFunctionTest, ScalarArgumentsArriveAsTheOneParameter) {
    // select('#', ...) also counts a trailing nil, so an empty Value passed as nil gives n == 1,
    // while a call without arguments would give 0.
    load("function Olvane.f(...) n, a = select('#', ...), ... end");
    struct Case {
        Value argument;
        const char* check;
        const char* luajitCheck = nullptr;  // LuaJIT has no integer subtype
    };
    const Case cases[] = {
        {Value(int32_t(7)), "n == 1 and math.type(a) == 'integer' and a == 7",
         "n == 1 and type(a) == 'number' and a == 7"},
        {Value(), "n == 1 and a == nil"},
        {Value(2.5), "n == 1 and a == 2.5"},
        {Value("text"), "n == 1 and a == 'text'"},
    };
    for (const Case& c : cases) {
        const char* expected = perLua(c.check, c.luajitCheck);
        SCOPED_TRACE(expected);
        // Clears the previous case's globals; otherwise a call that never ran could pass on old
        // values.
        run("n, a = nil, nil");
        EXPECT_TRUE(scriptCallFunction("f", c.argument));
        EXPECT_TRUE(check(std::string("return ") + expected));
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCallFunctionTest, ArrayArgumentIsANewTableNotConnectedToTheHost) {
    // The host's item(0) is lines[1] in the script. The function reads qty before overwriting it,
    // so seen shows what the host delivered.
    load(
        "function Olvane.f(order) seen = order.lines[1].qty order.lines[1].qty = 99 "
        "  if previous then same = rawequal(previous, order) end previous = order end");
    Value order;
    order.member("lines").item(0).member("qty") = 2;
    EXPECT_TRUE(scriptCallFunction("f", order));
    // The second call is what sets same, since previous is still nil in the first. It also reads
    // qty as 2 again, although the first call wrote 99 into its table.
    EXPECT_TRUE(scriptCallFunction("f", order));
    EXPECT_TRUE(check("return seen == 2 and same == false"));
    EXPECT_EQ(order.member("lines").item(0).member("qty").asInt(), 2);
}

TEST_F(ScriptCallFunctionTest, ErrorsAreReportedAndStillCountAsACall) {
    load(
        "function Olvane.fails(x)\n  local y = x + 1\n  error('order ' .. y .. ' rejected')\nend\n"
        "function Olvane.raisesTable() error({reason = 'table'}) end");
    // A value below the call makes a pop too many visible, in the height or in what is left on
    // top.
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    // 41 + 1 gives the 42 in the message, and error stands on the third line of the chunk, hence
    // events:3.
    EXPECT_TRUE(scriptCallFunction("fails", Value(int32_t(41))));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::optional<std::string>("events:3: order 42 rejected"));
    EXPECT_TRUE(scriptCallFunction("raisesTable", Value()));
    ASSERT_EQ(errors.size(), 2u);
    // A table is no message text, so the report is still made but carries no string.
    EXPECT_EQ(errors[1], std::nullopt);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptCallFunctionTest, NoFunctionInTheFieldMeansNoCall) {
    load(
        "called = false\n"
        "Olvane.number = 5\n"
        "Olvane.callable = setmetatable({}, {__call = function() called = true end})\n"
        "Olvane.text = 'function'");
    // Lua itself could call the table through __call, but the field must hold a real function. The
    // string 'function' checks that the type counts, not the content.
    const char* names[] = {"absent", "number", "callable", "text"};
    lua_pushinteger(L, 3);
    const int top = lua_gettop(L);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(scriptCallFunction(name, Value(int32_t(1))));
        EXPECT_EQ(lua_gettop(L), top);
    }
    EXPECT_FALSE(scriptCallFunction(nullptr, Value(int32_t(1))));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(check("return called == false"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCallFunctionTest, GlobalThatIsNoTableRefusesEveryCall) {
    load("function Olvane.f() called = true end");
    // Indexing nil or a number raises an error in Lua, while indexing a string goes through the
    // string metatable and quietly gives nil for f. All three must end in a plain refusal.
    const char* replacements[] = {"Olvane = 'a string'", "Olvane = nil", "Olvane = 12"};
    for (const char* replacement : replacements) {
        SCOPED_TRACE(replacement);
        // saved keeps the table and its function reachable while the global is replaced, so the
        // same table can be put back.
        run("saved = Olvane; " + std::string(replacement));
        const int top = lua_gettop(L);
        EXPECT_FALSE(scriptCallFunction("f", Value(int32_t(1))));
        EXPECT_EQ(lua_gettop(L), top);
        run("Olvane = saved");
    }
    EXPECT_TRUE(check("return called == nil"));
    EXPECT_TRUE(scriptCallFunction("f", Value()));
    EXPECT_TRUE(check("return called == true"));
}

TEST_F(ScriptCallFunctionTest, LookupGoesThroughIndex) {
    // The table has no such field of its own, so a raw lookup would find nil. The function made by
    // __index joins the key and the argument into 'anything!'.
    load(
        "setmetatable(Olvane, {__index = function(t, k) return function(x) hit = k .. x end end})");
    EXPECT_TRUE(scriptCallFunction("anything", Value("!")));
    EXPECT_TRUE(check("return hit == 'anything!'"));
}

int nativeCalls = 0;
int native(lua_State* L) {
    ++nativeCalls;
    lua_pushinteger(L, lua_tointeger(L, 1) * 2);
    return 1;
}

TEST_F(ScriptCallFunctionTest, RegisteredNativeFunctionIsCalledToo) {
    ASSERT_TRUE(scriptRegisterCallback("native", native));
    const int top = lua_gettop(L);
    EXPECT_TRUE(scriptCallFunction("native", Value(int32_t(21))));
    EXPECT_EQ(nativeCalls, 1);
    EXPECT_EQ(lua_gettop(L), top);  // its result is discarded
}

TEST_F(ScriptCallFunctionTest, FunctionThatRemovesItsOwnFieldCompletes) {
    // The local self keeps the function alive in any case, so the loop over the registry is the
    // real check: the running call must hold its own reference there. finished is 21 * 2 = 42 only
    // if one was found, else false.
    load(
        "function Olvane.once(x)\n"
        "  local self = Olvane.once\n"
        "  Olvane.once = nil\n"
        "  collectgarbage() collectgarbage()\n"
        "  local anchored = false\n"
        "  for _, v in pairs(debug.getregistry()) do anchored = anchored or v == self end\n"
        "  finished = anchored and x * 2\n"
        "end");
    EXPECT_TRUE(scriptCallFunction("once", Value(int32_t(21))));
    EXPECT_TRUE(check("return finished == 42 and Olvane.once == nil"));
    EXPECT_FALSE(scriptCallFunction("once", Value(int32_t(21))));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCallFunctionTest, ManyCallsLeaveNoReferenceBehind) {
    // Returning the argument and two more values, or raising, covers both ways out of a call;
    // neither may leave anything behind.
    load(
        "calls = 0\n"
        "function Olvane.f(e) calls = calls + 1 if e.fail then error('failed ' .. e.n) end "
        "  return e, 1, 2 end");
    Value event;
    event.member("n") = 0;
    ASSERT_TRUE(scriptCallFunction("f", event));  // the registry's free list now exists
    const int entries = registryEntries(), functions = registryFunctions();
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    for (int32_t i = 1; i <= 10000; ++i) {
        event.member("n") = i;
        // Every third call fails: 9999 / 3 = 3333 errors. With the warm-up call, which has no fail
        // member, calls reaches 10001.
        event.member("fail") = i % 3 == 0;
        ASSERT_TRUE(scriptCallFunction("f", event));
    }
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(registryEntries(), entries);
    EXPECT_EQ(registryFunctions(), functions);
    EXPECT_TRUE(
        check("for _, v in pairs(debug.getregistry()) do if v == Olvane.f then "
              "return false end end return calls == 10001"));
    EXPECT_EQ(errors.size(), 3333u);
}

TEST_F(ScriptCallFunctionTest, WithoutScriptContextNothingRunsOrStays) {
    load("function Olvane.f() called = true end");
    const int entries = registryEntries();
    lua_pushinteger(L, 1);
    const int top = lua_gettop(L);
    zemSetScriptContext(nullptr);
    // An argument that needs a table would show up in the stack height or the registry count if it
    // were converted before the refusal.
    Value order;
    order.member("id") = "A-1";
    EXPECT_FALSE(scriptCallFunction("f", order));
    zemSetScriptContext(L);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(registryEntries(), entries);
    EXPECT_TRUE(check("return called == nil"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCallFunctionTest, CallRunsOnTheContextStateAndBothStacksBalance) {
    // The main thread: a second result true in 5.3 and 5.4, nil under LuaJIT.
    load(
        "function Olvane.f(x) local co, main = coroutine.running() "
        "onMain = co == nil or main == true got = x return 1, 2 end\n"
        "function Olvane.g() error('on the thread') end");
    lua_State* thread = lua_newthread(L);  // anchored on L's stack
    lua_pushstring(thread, "thread below");
    zemSetScriptContext(thread);
    // Both heights are taken after the thread and its string were pushed, so they include these
    // anchors.
    const int mainTop = lua_gettop(L), threadTop = lua_gettop(thread);
    EXPECT_TRUE(scriptCallFunction("f", Value(int32_t(5))));
    EXPECT_TRUE(scriptCallFunction("g", Value()));
    EXPECT_EQ(lua_gettop(L), mainTop);
    EXPECT_EQ(lua_gettop(thread), threadTop);
    zemSetScriptContext(L);
    // Threads of one universe share their globals, so a check on L sees what f stored while
    // running on the thread.
    EXPECT_TRUE(check("return onMain == false and got == 5"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::optional<std::string>("events:2: on the thread"));
}

// Olvane.relay(name, n): the host calls Olvane[name](n) from inside a script.
int relay(lua_State* L) {
    // name points into the Lua string at index 1, which stays on the stack during the nested call
    // and so keeps the pointer valid.
    const char* name = luaL_checkstring(L, 1);
    const int32_t n = int32_t(luaL_checkinteger(L, 2));
    lua_pushboolean(L, scriptCallFunction(name, Value(n)));
    return 1;
}

TEST_F(ScriptCallFunctionTest, NestedHostAndScriptCalls) {
    ASSERT_TRUE(scriptRegisterCallback("relay", relay));
    // The error at n = 4 ends only the innermost call. The callers with n = 3 and n = 2 go on to
    // note back3 and back2, and outer gets true for inner but false for the missing function.
    load(
        "trace = {}\n"
        "local function note(s) trace[#trace + 1] = s end\n"
        "function Olvane.outer(n)\n"
        "  note('outer' .. n)\n"
        "  note(tostring(Olvane.relay('inner', n + 1)))\n"
        "  note(tostring(Olvane.relay('missing', 0)))\n"
        "  note('after' .. n)\n"
        "end\n"
        "function Olvane.inner(n)\n"
        "  note('inner' .. n)\n"
        "  if n < 4 then Olvane.relay('inner', n + 1) else error('deepest ' .. n) end\n"
        "  note('back' .. n)\n"
        "end");
    const int functions = registryFunctions();
    const int top = lua_gettop(L);
    EXPECT_TRUE(scriptCallFunction("outer", Value(int32_t(1))));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(registryFunctions(), functions);
    EXPECT_TRUE(
        check("return table.concat(trace, ' ') == "
              "'outer1 inner2 inner3 inner4 back3 back2 true false after1'"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::optional<std::string>("events:11: deepest 4"));
}

}  // namespace
