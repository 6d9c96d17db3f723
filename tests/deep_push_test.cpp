// pushValue of trees far deeper than a C stack could recurse: bounded by
// Lua's own stack room only, on the main thread and on a 1 MiB thread stack.

#include <bridge/ValuePusher.h>

#include <cstring>

#include "DeepTrees.h"
#include "LuaFacts.h"
#include "LuaFixture.h"

namespace olvane::testing {
namespace {

class DeepPush : public LuaFixture {};

struct Push {
    const Value* value;
    int leave;  // free Lua stack slots to leave before pushing; 0: all of them
};

// Pushes the Value of the light userdata at 1 after filling Lua's stack up to
// leave slots below its limit.
int pushAfterFilling(lua_State* L) {
    const Push* push = static_cast<const Push*>(lua_touserdata(L, 1));
    if (push->leave > 0) {
        const int fill = kLuaStackLimit - push->leave;
        if (!lua_checkstack(L, fill)) return luaL_error(L, "could not fill the stack");
        lua_settop(L, fill);
    }
    pushValue(L, *push->value);
    lua_setglobal(L, "pushed");
    return 0;
}

// Runs the push under protection: the Lua error text, or "" when it went in.
std::string protectedPush(lua_State* L, const Value& value, int leave = 0) {
    Push push{&value, leave};
    const int top = lua_gettop(L);
    lua_pushcfunction(L, pushAfterFilling);
    lua_pushlightuserdata(L, &push);
    std::string error;
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) error = lua_tostring(L, -1);
    lua_settop(L, top);
    return error;
}

constexpr const char* kRefused =
    "cannot convert a Value nested this deeply: no more Lua stack room";

TEST_F(DeepPush, AMillionLevelsRaiseTheLuaErrorAndLeaveTheStateUsable) {
    const Value chain = itemChain(kMillion, "leaf");
    onBothStacks([&] {
        const int top = lua_gettop(L);
        EXPECT_NE(protectedPush(L, chain).find(kRefused), std::string::npos);
        EXPECT_EQ(lua_gettop(L), top);
        lua_gc(L, LUA_GCCOLLECT, 0);
        // The same state converts a smaller tree and runs scripts.
        EXPECT_EQ(protectedPush(L, itemChain(3000, "leaf")), "");
        EXPECT_TRUE(
            check("local v, depth = pushed, 0\n"
                  "while type(v) == 'table' do v = v[1] depth = depth + 1 end\n"
                  "return depth == 3000 and v == 'leaf'"));
        run("pushed = nil");
    });
}

// Deep enough that the walk's levels leave the C stack for Lua's heap (under
// LuaJIT, as deep as its stack room for a C function allows).
TEST_F(DeepPush, ADeepWideTreeArrivesWhole) {
    constexpr uint32_t kDepth = kLuaStackLimit / 10;
    const Value tree = wideChain(kDepth);
    onBothStacks([&] {
        const int top = lua_gettop(L);
        EXPECT_EQ(protectedPush(L, tree), "");
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_TRUE(
            check("local v = pushed\n"
                  "for i = 0, " +
                  std::to_string(kDepth - 1) +
                  " do\n"
                  "  if v[1] ~= 1 or v[2] ~= 's' or v[3][1] ~= true or v.n ~= nil\n"
                  "     or v.t ~= 'x' then return false end\n"
                  "  if i % 2 == 0 then v = v[4] else v = v.next end\n"
                  "end\n"
                  "return v == 7"));
        run("pushed = nil");
    });
}

TEST_F(DeepPush, ADeepWideTreeBeyondTheRoomLeftRaisesTheLuaError) {
    constexpr uint32_t kDepth = kLuaStackLimit / 5;
    constexpr int kLeave = kLuaStackLimit / 20 * 3;
    const Value tree = wideChain(kDepth);
    onBothStacks([&] {
        const int top = lua_gettop(L);
        EXPECT_NE(protectedPush(L, tree, kLeave).find(kRefused), std::string::npos);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(protectedPush(L, wideChain(kLuaStackLimit / 1000), kLeave), "");
        EXPECT_TRUE(check("return pushed.t == 'x' and pushed[4].next[2] == 's'"));
        run("pushed = nil");
    });
}

}  // namespace
}  // namespace olvane::testing
