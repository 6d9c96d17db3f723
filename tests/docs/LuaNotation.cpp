/*
 * Prints a Lua value in the docs' notation by its actual Lua type. printLua handles the simple
 * types and hands tables to printTable, which calls printLua again for each value, so nested
 * tables come out in the same form. Lua gives no fixed order when walking a table, so entries are
 * collected and sorted first, which makes the text comparable.
 */
#include "LuaNotation.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "ValueNotation.h"
#include "bridge/LuaCompat.h"

namespace docs {
namespace {

// Decides whether a key can stand without brackets: id can, while "1" and the empty key print as
// ["1"] and [""].
bool isName(const std::string& key) {
    if (key.empty() || std::isdigit(static_cast<unsigned char>(key[0]))) return false;
    return std::all_of(key.begin(), key.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Call only on strings: lua_tolstring would turn a number into a string in place, and doing so to
// a key breaks lua_next. The length keeps zero bytes.
std::string luaString(lua_State* L, int index) {
    std::size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    return std::string(bytes, length);
}

// Olvane.json's marked tables show their mark: json.array {...}.
std::string markOf(lua_State* L, int index) {
    std::string mark;
    if (lua_getmetatable(L, index)) {
        lua_getfield(L, -1, "__jsontype");
        if (lua_type(L, -1) == LUA_TSTRING) mark = "json." + luaString(L, -1) + " ";
        // Removes the metatable and the field, which is nil when absent. Without a metatable
        // nothing was pushed.
        lua_pop(L, 2);
    }
    return mark;
}

std::string printTable(lua_State* L, int index) {
    // The pushes below would shift a negative index.
    index = lua_absindex(L, index);
    const std::string mark = markOf(L, index);
    std::vector<std::pair<lua_Integer, std::string>> numbered;
    std::vector<std::pair<std::string, std::string>> named;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const std::string value = printLua(L, -1);
        if (lua_isinteger(L, -2)) {
            numbered.emplace_back(lua_tointeger(L, -2), value);
        } else {
            // Only integer and string keys come from a Value.
            named.emplace_back(lua_type(L, -2) == LUA_TSTRING ? luaString(L, -2) : "?", value);
        }
        // Pops the value but leaves the key, from which lua_next continues. The final lua_next
        // pops that key too, so the stack ends as it began.
        lua_pop(L, 1);
    }
    std::sort(numbered.begin(), numbered.end());
    std::sort(named.begin(), named.end());
    std::string out = mark + "{";
    const char* separator = "";
    for (const auto& [key, value] : numbered) {
        out += separator + ("[" + std::to_string(key) + "] = ") + value;
        separator = ", ";
    }
    for (const auto& [key, value] : named) {
        out += separator + (isName(key) ? key : "[" + quote(key) + "]") + " = " + value;
        separator = ", ";
    }
    return out + "}";
}

}  // namespace

std::string printLua(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNUMBER:
            // Tells 3 from 3.0, which are different subtypes of number in Lua.
            if (lua_isinteger(L, index)) return std::to_string(lua_tointeger(L, index));
            return printNumber(lua_tonumber(L, index));
        case LUA_TSTRING:
            return quote(luaString(L, index));
        case LUA_TTABLE:
            return printTable(L, index);
        case LUA_TLIGHTUSERDATA:
            if (lua_touserdata(L, index) == nullptr) return "json.null";
            return "lightuserdata";
        default:
            return luaL_typename(L, index);
    }
}

}  // namespace docs
