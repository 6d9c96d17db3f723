// Anchoring script functions in the registry and calling them under protection.

#include <bridge/LuaFunctionRef.h>
#include <bridge/ScriptCall.h>

#include "LuaFacts.h"
#include "LuaFixture.h"

using olvane::LuaFunctionRefPtr;
using olvane::ScriptCall;
using olvane::Value;

namespace {

class ScriptCallTest : public LuaFixture {
  protected:
    // Anchors the function that code evaluates to; chunk names the source.
    LuaFunctionRefPtr anchor(const std::string& code, const char* chunk = "=handlers") {
        LuaFunctionRefPtr handle = LuaFunctionRefPtr::create();
        const std::string source = "return " + code;
        if (luaL_loadbuffer(L, source.data(), source.size(), chunk) != LUA_OK ||
            lua_pcall(L, 0, 1, 0) != LUA_OK) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            return handle;
        }
        handle->setRef(luaL_ref(L, LUA_REGISTRYINDEX));
        return handle;
    }

    // Whether the registry slot ref holds the global named name.
    bool registryHolds(int ref, const char* name) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_getglobal(L, name);
        const bool same = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        return same;
    }
};

TEST_F(ScriptCallTest, HandlesShareOneReferenceAndTheLastReleasesIt) {
    LuaFunctionRefPtr empty = LuaFunctionRefPtr::create();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(empty->ref(), LUA_REFNIL);
    EXPECT_EQ(empty.useCount(), 1);

    run("function f() end");
    LuaFunctionRefPtr first = anchor("f");
    const int ref = first->ref();
    ASSERT_GE(ref, 0);
    EXPECT_FALSE(first->isEmpty());
    {
        LuaFunctionRefPtr second = first;
        EXPECT_EQ(second.get(), first.get());
        EXPECT_EQ(first.useCount(), 2);
        first.reset();
        EXPECT_FALSE(first);
        EXPECT_EQ(second.useCount(), 1);
        EXPECT_TRUE(registryHolds(ref, "f"));
        second->push();
        lua_getglobal(L, "f");
        EXPECT_TRUE(lua_rawequal(L, -1, -2));
        lua_pop(L, 2);
    }
    EXPECT_FALSE(registryHolds(ref, "f"));
    first.reset();  // a null handle: nothing happens
    EXPECT_EQ(first.useCount(), 0);
}

TEST_F(ScriptCallTest, AssignmentMovesTheShare) {
    run("function f() end function g() end");
    LuaFunctionRefPtr a = anchor("f");
    LuaFunctionRefPtr b = anchor("g");
    const int refF = a->ref(), refG = b->ref();
    a = b;  // f's last handle goes
    EXPECT_FALSE(registryHolds(refF, "f"));
    EXPECT_EQ(b.useCount(), 2);
    a = a;
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(b.useCount(), 2);
    EXPECT_TRUE(registryHolds(refG, "g"));
}

TEST_F(ScriptCallTest, SetRefGivesUpThePreviousReference) {
    run("function f() end function g() end");
    LuaFunctionRefPtr handle = anchor("f");
    const int refF = handle->ref();
    lua_getglobal(L, "g");
    handle->setRef(luaL_ref(L, LUA_REGISTRYINDEX));
    EXPECT_FALSE(registryHolds(refF, "f"));
    EXPECT_TRUE(registryHolds(handle->ref(), "g"));
}

TEST_F(ScriptCallTest, ArgumentsArriveInPushOrderAndResultsAsAsked) {
    run("function f(...) got = {n = select('#', ...), ...} return 'r1', 'r2', 'r3' end");
    LuaFunctionRefPtr fn = anchor("f");
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    {
        ScriptCall call;
        EXPECT_EQ(call.state(), L);
        call.pushArgument(Value(int32_t(1)));
        call.pushArgument(Value("two"));
        call.pushArgument(Value());
        EXPECT_EQ(call.argCount(), 3);
        EXPECT_TRUE(call.call(fn, 0));
        EXPECT_EQ(call.resultCount(), 0);
    }
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(fn.useCount(), 1);  // the call's own share is given up
    EXPECT_TRUE(check("return got.n == 3 and got[1] == 1 and got[2] == 'two' and got[3] == nil"));

    ScriptCall call;
    EXPECT_TRUE(call.call(fn, 2));
    EXPECT_EQ(lua_gettop(L), top + 2);
    EXPECT_STREQ(lua_tostring(L, -2), "r1");
    EXPECT_STREQ(lua_tostring(L, -1), "r2");
    lua_settop(L, top);

    // More results than Lua 5.5 takes in one call: the three, then nil.
    ASSERT_TRUE(lua_checkstack(L, 300));
    ScriptCall many;
    EXPECT_TRUE(many.call(fn, 300));
    ASSERT_EQ(lua_gettop(L), top + 300);
    EXPECT_STREQ(lua_tostring(L, top + 3), "r3");
    EXPECT_TRUE(lua_isnil(L, top + 4));
    EXPECT_TRUE(lua_isnil(L, top + 300));
    lua_settop(L, top);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptCallTest, ErrorsReachTheReporterAndLeaveTheStack) {
    struct Case {
        const char* function;
        std::optional<std::string> reported;
        const char* luajitReported = nullptr;  // where LuaJIT's text differs
    };
    const Case cases[] = {
        {"function() error('boom') end", "handlers:1: boom"},
        {"function()\n  local t = nil\n  return t.x\nend",
         "handlers:3: attempt to index a nil value (local 't')",
         "handlers:3: attempt to index local 't' (a nil value)"},
        {"function() error('no position', 0) end", "no position"},
        {"function() error('cut\\0here', 0) end", "cut"},
        // 5.1 adds the position to a number as it does to a string.
        {"function() error(42) end", "42", "handlers:1: 42"},
        {"function() error({code = 1}) end", std::nullopt},
        {"function() error(true) end", std::nullopt},
        {"function() error() end",
         kNilErrorText ? std::optional<std::string>(kNilErrorText) : std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        errors.clear();
        LuaFunctionRefPtr fn = anchor(c.function);
        lua_pushstring(L, "below");
        const int top = lua_gettop(L);
        ScriptCall call;
        call.pushArgument(Value(int32_t(1)));
        EXPECT_FALSE(call.call(fn, 0));
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_STREQ(lua_tostring(L, -1), "below");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.reported && kLuaJit && c.luajitReported
                                 ? std::optional<std::string>(c.luajitReported)
                                 : c.reported);
        lua_settop(L, 0);
    }
}

TEST_F(ScriptCallTest, EmptyReferenceCallsNil) {
    LuaFunctionRefPtr empty = LuaFunctionRefPtr::create();
    const int top = lua_gettop(L);
    ScriptCall call;
    call.pushArgument(Value("x"));
    EXPECT_FALSE(call.call(empty, 0));
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_TRUE(errors[0].has_value());
    EXPECT_NE(errors[0]->find("attempt to call a nil value"), std::string::npos) << *errors[0];
}

TEST_F(ScriptCallTest, ReferenceMadeOnOneStateIsUsedOnAnotherOfTheSameUniverse) {
    // The main thread: coroutine.running() says so by its second result in
    // 5.3 and 5.4, by giving nil under LuaJIT.
    run("function f() local co, main = coroutine.running() onMain = co == nil or main == true end");
    LuaFunctionRefPtr fn = anchor("f");
    lua_State* thread = lua_newthread(L);
    zemSetScriptContext(thread);
    const int mainTop = lua_gettop(L);
    {
        ScriptCall call;
        EXPECT_EQ(call.state(), thread);
        EXPECT_TRUE(call.call(fn, 0));
    }
    EXPECT_EQ(lua_gettop(thread), 0);
    EXPECT_EQ(lua_gettop(L), mainTop);
    const int ref = fn->ref();
    fn.reset();  // released through the thread
    zemSetScriptContext(L);
    EXPECT_FALSE(registryHolds(ref, "f"));
    EXPECT_TRUE(check("return onMain == false"));
}

// With no context, or one of another universe, the last handle gives the
// reference back through the module state of its own universe, and through
// nothing when the module is open elsewhere.
TEST_F(ScriptCallTest, WithoutContextTheLastHandleReleasesThroughTheModuleState) {
    run("function f() end");
    lua_State* other = luaL_newstate();
    ASSERT_NE(other, nullptr);
    for (lua_State* context : {static_cast<lua_State*>(nullptr), other}) {
        SCOPED_TRACE(context == nullptr ? "no context" : "another universe");
        LuaFunctionRefPtr fn = anchor("f");
        const int ref = fn->ref();
        zemSetScriptContext(context);
        fn.reset();
        zemSetScriptContext(L);
        EXPECT_FALSE(registryHolds(ref, "f"));
    }

    // The module open in the other universe: this one's reference stays,
    // since no state of its universe is known to be alive.
    luaL_requiref(other, "Olvane", luaopen_Olvane, 0);
    lua_pop(other, 1);
    LuaFunctionRefPtr fn = anchor("f");
    const int ref = fn->ref();
    // What a release in the wrong registry would change: its free list and
    // the slot itself.
    auto slots = [&] {
        std::string kinds;
        for (int i = 0; i <= ref + 1; ++i) {
            lua_rawgeti(other, LUA_REGISTRYINDEX, i);
            kinds += std::string(luaL_typename(other, -1)) + " ";
            if (lua_type(other, -1) == LUA_TNUMBER) kinds += lua_tostring(other, -1);
            lua_pop(other, 1);
        }
        return kinds;
    };
    const std::string before = slots();
    zemSetScriptContext(nullptr);
    fn.reset();
    zemSetScriptContext(L);
    EXPECT_TRUE(registryHolds(ref, "f"));
    EXPECT_EQ(slots(), before);
    lua_close(other);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

}  // namespace
