/*
 * Turns Lua numbers, table keys and value kinds into the text that member names and error messages
 * use. luaInteger decides first whether a number is an integer; numberKeyName sends integers to
 * integerKeyName and other numbers to formatNumber, and appendKey puts that same text in brackets.
 * String keys go after a dot or into quoted brackets, as isLuaName decides. Nothing here pushes
 * onto or pops from the Lua stack.
 */
#include "bridge/LuaKeys.h"

#include <charconv>
#include <string_view>

#include "bridge/LuaCompat.h"
#include "value/NumberText.h"
#include "value/TextRules.h"

namespace olvane::detail {
namespace {

// A name that Lua code could write after a dot: an identifier, not a reserved word.
bool isLuaName(std::string_view name) {
    static const char* const reserved[] = {"and",   "break", "do",       "else", "elseif", "end",
                                           "false", "for",   "function", "goto", "if",     "in",
                                           "local", "nil",   "not",      "or",   "repeat", "return",
                                           "then",  "true",  "until",    "while"};
    if (!text::isIdentifier(name)) return false;
    for (const char* word : reserved)
        if (name == word) return false;
    return true;
}

}  // namespace

// On false, out is left unwritten, so callers may read it only after true.
bool luaInteger(lua_State* L, int index, lua_Integer& out) noexcept {
    if (!lua_isinteger(L, index)) return false;
#if LUA_VERSION_NUM == 501
    // An integral number in range; LuaCompat.h's lua_isinteger refuses -0.0.
    out = static_cast<lua_Integer>(lua_tonumber(L, index));
#else
    out = lua_tointegerx(L, index, nullptr);
#endif
    return true;
}

std::string integerKeyName(lua_Integer key) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars cannot
    // run out of room. It writes no terminator, hence the string is built from the pointer range.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(key)).ptr;
    return std::string(text, end);
}

std::string numberKeyName(lua_State* L, int index) {
    lua_Integer i;
    // Integers must not pass through double: 9007199254740993 has no exact double and would lose
    // its last digit.
    if (luaInteger(L, index, i)) return integerKeyName(i);
    return formatNumber(static_cast<double>(lua_tonumberx(L, index, nullptr)));
}

void appendKey(lua_State* L, int index, std::string& place, bool first) {
    switch (lua_type(L, index)) {
        case LUA_TNUMBER:
            place += '[';
            place += numberKeyName(L, index);
            place += ']';
            return;
        case LUA_TSTRING: {
            std::size_t n = 0;
            // Called only for real strings: on a number key lua_tolstring would change the stack
            // slot itself to a string, which breaks a lua_next traversal.
            const char* s = lua_tolstring(L, index, &n);
            // After place "a", the key b gives a.b, while the reserved word end goes into
            // brackets.
            if (isLuaName({s, n})) {
                if (!first) place += '.';
                place.append(s, n);
            } else {
                place += '[';
                text::appendQuotedName(place, {s, n});
                place += ']';
            }
            return;
        }
        default:
            // Keys of other kinds are not readable; the place names their table.
            place += "[?]";
            return;
    }
}

const char* kindName(int type) noexcept {
    switch (type) {
        case LUA_TBOOLEAN:
            return "a boolean";
        case LUA_TTABLE:
            return "a table";
        case LUA_TFUNCTION:
            return "a function";
        case LUA_TTHREAD:
            return "a coroutine";
        case LUA_TUSERDATA:
            return "a userdata";
        case LUA_TLIGHTUSERDATA:
            return "a light userdata";
        default:
            return "a value of another kind";
    }
}

}  // namespace olvane::detail
