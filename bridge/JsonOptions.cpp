/*
 * Turns a Lua options table into the fields of an options struct. eachOption walks the table and
 * hands each name to a lambda, which picks the field and calls a check; the checks read the value
 * on top of the stack and leave it there for the walk to pop. A field whose option is absent keeps
 * what the caller put in it.
 */
#include "bridge/JsonOptions.h"

#include <cstring>

#include "bridge/LuaCompat.h"
#include "bridge/LuaKeys.h"

namespace olvane::detail {
namespace {

// Each check raises the argument error on a bad value; nothing here holds
// a C++ object across it.
bool boolean(lua_State* L, int arg, const char* name) {
    if (lua_type(L, -1) != LUA_TBOOLEAN)
        luaL_argerror(L, arg, lua_pushfstring(L, "option '%s' must be a boolean", name));
    return lua_toboolean(L, -1) != 0;
}

int integer(lua_State* L, int arg, const char* name, int least, int most) {
    lua_Integer value = 0;
    // The type test comes first so that a string such as "4" is refused. The range is compared as
    // a lua_Integer, before the narrowing to int could wrap a large value into range.
    if (lua_type(L, -1) != LUA_TNUMBER || !luaInteger(L, -1, value) || value < least ||
        value > most)
        luaL_argerror(
            L, arg,
            lua_pushfstring(L, "option '%s' must be an integer from %d to %d", name, least, most));
    return int(value);
}

// True for the first of the two words, false for the second.
bool choice(lua_State* L, int arg, const char* name, const char* first, const char* second) {
    // lua_tostring would turn a number into a string in place, so it is called on strings alone.
    const char* word = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    if (word != nullptr && std::strcmp(word, first) == 0) return true;
    if (word == nullptr || std::strcmp(word, second) != 0)
        luaL_argerror(
            L, arg,
            lua_pushfstring(L, "option '%s' must be \"%s\" or \"%s\"", name, first, second));
    return false;
}

// Calls read(name) for each option of the table at arg, its value on top.
template <typename Read>
void eachOption(lua_State* L, int arg, Read read) {
    if (lua_isnoneornil(L, arg)) return;
    luaL_checktype(L, arg, LUA_TTABLE);
    // The walk pushes keys and values, which would shift what a negative index refers to.
    arg = lua_absindex(L, arg);
    luaL_checkstack(L, 3, nullptr);
    lua_pushnil(L);
    while (lua_next(L, arg) != 0) {
        // This test must precede lua_tostring: converting a number key in place would confuse
        // lua_next.
        if (lua_type(L, -2) != LUA_TSTRING)
            luaL_argerror(
                L, arg,
                lua_pushfstring(L, "option names are strings, not a %s", luaL_typename(L, -2)));
        const char* name = lua_tostring(L, -2);
        if (!read(name)) luaL_argerror(L, arg, lua_pushfstring(L, "unknown option '%s'", name));
        // Drops the value but keeps the key, from which lua_next continues.
        lua_pop(L, 1);
    }
}

}  // namespace

void readDecodeOptions(lua_State* L, int arg, JsonDecodeOptions& options) {
    eachOption(L, arg, [&](const char* name) {
        if (std::strcmp(name, "null") == 0)
            options.nullAsNil = !choice(L, arg, name, "sentinel", "nil");
        else if (std::strcmp(name, "array_mt") == 0)
            options.arrayMt = boolean(L, arg, name);
        else if (std::strcmp(name, "max_depth") == 0)
            options.maxDepth = integer(L, arg, name, 1, kJsonDepthMost);
        else
            return false;
        return true;
    });
}

void readEncodeOptions(lua_State* L, int arg, JsonEncodeOptions& options) {
    // lua_next gives no fixed order, so pretty and indent are settled only after the walk. {indent
    // = 0} turns pretty on too, since it counts as given.
    bool prettyGiven = false, indentGiven = false;
    eachOption(L, arg, [&](const char* name) {
        if (std::strcmp(name, "pretty") == 0) {
            options.pretty = boolean(L, arg, name);
            prettyGiven = true;
        } else if (std::strcmp(name, "indent") == 0) {
            options.indent = integer(L, arg, name, 0, 16);
            indentGiven = true;
        } else if (std::strcmp(name, "sort_keys") == 0) {
            options.sortKeys = boolean(L, arg, name);
        } else if (std::strcmp(name, "invalid_numbers") == 0) {
            options.invalidAsNull = !choice(L, arg, name, "refuse", "null");
        } else if (std::strcmp(name, "empty_table") == 0) {
            options.emptyAsArray = !choice(L, arg, name, "object", "array");
        } else if (std::strcmp(name, "max_depth") == 0) {
            options.maxDepth = integer(L, arg, name, 1, kJsonDepthMost);
        } else {
            // Makes eachOption raise the unknown option error.
            return false;
        }
        return true;
    });
    // An indent alone asks for pretty text; pretty = false keeps it compact.
    if (indentGiven && !prettyGiven) options.pretty = true;
}

}  // namespace olvane::detail
