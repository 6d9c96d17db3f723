// The host's call that hands a Value back from the script.

#include "LuaFacts.h"
#include "LuaFixture.h"
#include "docs/ValueNotation.h"

using olvane::Value;

namespace {

// SetUp defines the script functions, then records the stack top and the count of functions in the
// registry. The call helper compares both after each call, so a value left on the stack or a
// function left referenced fails in the case that caused it.
class ScriptCallFunctionResultTest : public LuaFixture {
  protected:
    void SetUp() override {
        LuaFixture::SetUp();
        // The level 0 given to error keeps the script position out of the message, so the reported
        // text can be compared whole.
        run("function Olvane.echo(e) return e end\n"
            "function Olvane.order(e) return {id = e.id, total = e.qty * 2.5, lines = {'a', 'b'}} "
            "end\n"
            "function Olvane.nothing() end\n"
            "function Olvane.two() return 1, 2 end\n"
            "function Olvane.fails() error('no stock', 0) end\n"
            "function Olvane.handlers() return {handlers = {{}, {run = print}}} end\n"
            "function Olvane.itself() local t = {} t.t = t return t end");
        top = lua_gettop(L);
        functions = registryFunctions();
    }

    // Calls name with the argument in the docs' notation; the result printed
    // the same way, "false" when the call gives false.
    std::string call(const char* name, const char* argument) {
        // The start value exposes a call that leaves the result alone: a failed call must reset it
        // to null, and a successful one must overwrite it.
        Value result("unchanged");
        const bool ok = scriptCallFunctionResult(name, docs::parseValue(argument), &result);
        EXPECT_EQ(lua_gettop(L), top) << name;
        EXPECT_EQ(registryFunctions(), functions) << name;
        if (!ok) {
            EXPECT_TRUE(result.isNull()) << name;
            return "false";
        }
        return docs::printValue(result);
    }

    int top = 0, functions = 0;
};

// A null member of the argument is gone from the echo, because a Lua table cannot hold a key with
// a nil value, while the null between list items survives as a gap. Of several returned values
// only the first is handed back.
TEST_F(ScriptCallFunctionResultTest, HandsBackWhatTheFunctionReturned) {
    const struct {
        const char* name;
        const char* argument;
        const char* result;
        const char* luajitResult;  // where it differs: an integral number is an Integer
    } cases[] = {
        {"echo", "7", "7", nullptr},
        {"echo", "2.0", "2.0", "2"},
        {"echo", "null", "null", nullptr},
        {"echo", "[10, null, 30, id: \"A-1\", note: null]", "[10, null, 30, id: \"A-1\"]", nullptr},
        {"order", "[id: \"A-1\", qty: 2]", "[id: \"A-1\", lines: [\"a\", \"b\"], total: 5.0]",
         "[id: \"A-1\", lines: [\"a\", \"b\"], total: 5]"},
        {"nothing", "1", "null", nullptr},
        {"two", "null", "1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text is parsed and printed again, so both sides have the printer's own
        // form.
        EXPECT_EQ(call(c.name, c.argument),
                  docs::printValue(docs::parseValue(perLua(c.result, c.luajitResult))));
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCallFunctionResultTest, ReportsAScriptErrorOrAnUnreadableResult) {
    // The path in a message counts list items from 1, as Lua does: the function sits in the second
    // entry of handlers, under run.
    const struct {
        const char* name;
        const char* reported;
    } cases[] = {
        {"fails", "no stock"},
        {"handlers", "cannot read the result of handlers: a function at handlers[2].run"},
        {"itself", "cannot read the result of itself: a table that contains itself at t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case lets the size check below prove exactly one report for each failure.
        errors.clear();
        EXPECT_EQ(call(c.name, "null"), "false");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].value_or("(null)"), c.reported);
    }
}

TEST_F(ScriptCallFunctionResultTest, NoFunctionNoCallAndNothingReported) {
    EXPECT_EQ(call("absent", "1"), "false");
    EXPECT_FALSE(scriptCallFunctionResult(nullptr, Value(1), nullptr));
    run("Olvane.notAFunction = {}");
    EXPECT_EQ(call("notAFunction", "1"), "false");
    // Without a context the call fails quietly, yet the result is still reset from 1 to null.
    zemSetScriptContext(nullptr);
    Value result(1);
    EXPECT_FALSE(scriptCallFunctionResult("echo", Value(1), &result));
    EXPECT_TRUE(result.isNull());
    zemSetScriptContext(L);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCallFunctionResultTest, WithoutAResultNothingIsReadOrReported) {
    // mark returns a function, which could not be read as a result; with no result asked for, the
    // call still succeeds.
    run("function Olvane.mark(e) marked = e return print end");
    EXPECT_TRUE(scriptCallFunctionResult("mark", Value(3), nullptr));
    EXPECT_TRUE(check("return marked == 3"));
    EXPECT_FALSE(scriptCallFunctionResult("fails", Value(), nullptr));
    // The count covers both calls, so the one report belongs to fails and mark added none.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(registryFunctions(), functions);
}

TEST_F(ScriptCallFunctionResultTest, RunsOnTheContextStateAThreadOfTheModuleState) {
    // The new thread has its own stack but shares the globals of L, so Olvane.order is found
    // there. Its entry on the stack of L keeps it from being collected.
    lua_State* thread = lua_newthread(L);
    const int threadTop = lua_gettop(thread);
    zemSetScriptContext(thread);
    Value result;
    ASSERT_TRUE(scriptCallFunctionResult("order", docs::parseValue("[id: 5, qty: 4]"), &result));
    EXPECT_EQ(docs::printValue(result), perLua("[id: 5, lines: [\"a\", \"b\"], total: 10.0]",
                                               "[id: 5, lines: [\"a\", \"b\"], total: 10]"));
    EXPECT_EQ(lua_gettop(thread), threadTop);
    zemSetScriptContext(L);
    // The thread is popped only after the context has moved back to L, so the context never names
    // a thread that could be collected.
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), top);
}

}  // namespace
