#pragma once
// A fresh Lua state per test with the standard libraries and the module open
// (as a host opens it), set as the script context, and every script error
// text captured instead of printed.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/LuaCompat.h"
#include "zemScript.h"

// Values in the registry of L that are functions.
inline int registryFunctionsOf(lua_State* L) {
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        if (lua_type(L, -1) == LUA_TFUNCTION) ++count;
        lua_pop(L, 1);
    }
    return count;
}

class LuaFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
        luaL_requiref(L, "Olvane", luaopen_Olvane, 0);
        lua_pop(L, 1);
        zemSetScriptContext(L);
        zemSetErrorHandler(capture, &errors);
    }

    void TearDown() override {
        zemSetErrorHandler(nullptr, nullptr);
        zemSetScriptContext(nullptr);
        lua_close(L);
    }

    // Runs a chunk that must succeed; its results are dropped.
    void run(const std::string& code) {
        const int top = lua_gettop(L);
        ASSERT_EQ(luaL_dostring(L, code.c_str()), LUA_OK) << lua_tostring(L, -1);
        lua_settop(L, top);
    }

    // Runs a chunk that returns one value, read as a boolean.
    bool check(const std::string& code) {
        const int top = lua_gettop(L);
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
            lua_settop(L, top);
            return false;
        }
        const bool result = lua_toboolean(L, -1);
        lua_settop(L, top);
        return result;
    }

    int registryFunctions() { return registryFunctionsOf(L); }

    lua_State* L = nullptr;
    // One entry per zemDoError; nullopt for a null text.
    std::vector<std::optional<std::string>> errors;

  private:
    static void capture(const char* text, void* data) {
        auto* list = static_cast<std::vector<std::optional<std::string>>*>(data);
        list->push_back(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
    }
};
