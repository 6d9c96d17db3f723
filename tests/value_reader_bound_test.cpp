// toValue's bound on the tables it copies, tried with a small bound: sharing
// that multiplies the copies, and as many distinct tables.

#include <bridge/ValueReaderBound.h>
#include <gtest/gtest.h>

#include "bridge/LuaCompat.h"

namespace {

TEST(ValueReaderBound, CopiesUpToTheBoundAndSaysWhyItStops) {
    const struct {
        const char* lua;
        const char* error;  // nullptr: read
    } cases[] = {
        {"local e = {} return {e, e, e}", nullptr},  // four copies
        {"local e = {} return {e, e, e, e}", "a table reached by more than 4 paths at [4]"},
        {"local t = {} for i = 1, 2 do t = {t, t} end return {deep = t}",
         "a table reached by more than 4 paths at deep[1][2]"},
        {"return {{}, {}, {}}", nullptr},
        {"return {{}, {}, {}, {x = {}}}", "more than 4 tables at [4]"},
    };
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lua);
        ASSERT_EQ(luaL_dostring(L, c.lua), LUA_OK) << lua_tostring(L, -1);
        olvane::Value v("not touched");
        std::string error;
        const bool read = olvane::detail::toValue(L, -1, v, &error, 4);
        EXPECT_EQ(read, c.error == nullptr);
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(v.isNull());
        }
        EXPECT_EQ(lua_gettop(L), 1);
        lua_settop(L, 0);
    }
    lua_close(L);
}

}  // namespace
