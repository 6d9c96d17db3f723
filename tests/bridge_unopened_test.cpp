// The exported host functions before the module was ever opened in this
// process. Kept in a program of its own: the module never forgets a state.

#include <Olvane.h>
#include <gtest/gtest.h>

#include "bridge/LuaCompat.h"
#include "zemScript.h"

namespace {

int neverCalled(lua_State*) {
    return 0;
}

TEST(BridgeUnopened, EveryHostFunctionRefusesAndTouchesNoState) {
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    lua_pushinteger(L, 5);
    zemSetScriptContext(L);

    olvane::Value order;
    order.member("id") = "A-1";
    order.member("lines").item(2) = 3;
    EXPECT_FALSE(scriptRegisterCallback("f", neverCalled));
    EXPECT_FALSE(scriptUnRegisterCallback("f"));
    EXPECT_FALSE(scriptCallFunction("f", order));
    EXPECT_FALSE(scriptCallFunction("f", olvane::Value()));

    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_getglobal(L, "Olvane"), LUA_TNIL);
    zemSetScriptContext(nullptr);
    lua_close(L);
}

}  // namespace
