// A small host: it embeds Lua, opens Olvane, gives scripts one native
// function, and calls the script with a Value built here and one read from JSON.
#include <Olvane.h>
#include <zemScript.h>

#include <cstdio>

// Olvane.say(text), called by the script.
static int say(lua_State* L) {
    std::printf("host heard: %s\n", luaL_checkstring(L, 1));
    return 0;
}

// Script errors inside scriptCallFunction arrive here, not as a result.
static void onScriptError(const char* text, void*) {
    std::printf("script error: %s\n", text != nullptr ? text : "(no text)");
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCRIPT\n", argv[0]);
        return 2;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
#if LUA_VERSION_NUM >= 503
    luaL_requiref(L, "Olvane", luaopen_Olvane, 0);  // 0, or the global Olvane becomes nil
    lua_pop(L, 1);
#else  // LuaJIT has no luaL_requiref: require runs the open function from package.preload
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_Olvane);
    lua_setfield(L, -2, "Olvane");
    lua_pop(L, 2);
    luaL_dostring(L, "require 'Olvane'");
#endif
    zemSetScriptContext(L);  // the state that scriptCallFunction runs scripts on
    zemSetErrorHandler(onScriptError, nullptr);
    scriptRegisterCallback("say", say);

    if (luaL_dofile(L, argv[1]) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        return 1;
    }

    olvane::Value order;  // built in C++
    order.member("id") = "A-1001";
    order.member("lines").item(0).member("qty") = 2;
    order.member("lines").item(0).member("price") = 3.5;
    scriptCallFunction("onOrder", order);

    olvane::Value parsed;  // read from JSON text
    parsed.fromText(R"({"id": "B-7", "lines": [{"qty": 1, "price": 12}]})", olvane::Json);
    scriptCallFunction("onOrder", parsed);

    scriptCallFunction("onOrder", olvane::Value());  // a Null arrives as nil
    bool called = scriptCallFunction("onRefund", order);
    std::printf("onRefund called: %s\n", called ? "yes" : "no");

    // pushValue, from <Olvane.h>: a Value as a Lua value on the host's own stack.
    olvane::pushValue(L, olvane::Value::list({1, 2, 3}));
    lua_setglobal(L, "fromHost");
    if (luaL_dostring(L, "Olvane.say('fromHost holds ' .. #fromHost .. ' items')") != 0)
        std::printf("%s\n", lua_tostring(L, -1));
    std::printf("Olvane %s\n", OLVANE_VERSION);

    zemSetScriptContext(nullptr);
    lua_close(L);
    return 0;
}
