#include "host/Callbacks.h"

#include <Olvane.h>

#include "bridge/LuaCompat.h"
#include "host/Streams.h"

namespace host {
namespace {

// Writes the arguments, each as tostring shows it, space-separated, as one
// line. The line is built in a Lua buffer: a raising __tostring then leaves
// nothing of ours behind and nothing half written.
void writeLine(lua_State* L, bool toError, const char* prefix) {
    const int n = lua_gettop(L);
    luaL_Buffer line;
    luaL_buffinit(L, &line);
    luaL_addstring(&line, prefix);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&line, ' ');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&line);
    }
    luaL_addchar(&line, '\n');
    luaL_pushresult(&line);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (toError)
        writeErr(text, length);
    else
        writeOut(text, length);
}

int log(lua_State* L) {
    writeLine(L, false, "");
    return 0;
}

int warn(lua_State* L) {
    writeLine(L, true, "warning: ");
    return 0;
}

}  // namespace

bool registerCallbacks(lua_State* L) {
    return olvane::registerCallback(L, "log", log) && olvane::registerCallback(L, "warn", warn);
}

}  // namespace host
