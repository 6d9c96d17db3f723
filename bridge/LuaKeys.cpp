#include "bridge/LuaKeys.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bridge/LuaCompat.h"
#include "value/NumberText.h"

namespace olvane::detail {
namespace {

bool isIdentifier(const char* s, std::size_t n) {
    static const char* const reserved[] = {"and",   "break", "do",       "else", "elseif", "end",
                                           "false", "for",   "function", "goto", "if",     "in",
                                           "local", "nil",   "not",      "or",   "repeat", "return",
                                           "then",  "true",  "until",    "while"};
    if (n == 0 || (s[0] >= '0' && s[0] <= '9')) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9')))
            return false;
    }
    for (const char* word : reserved)
        if (std::strlen(word) == n && std::memcmp(word, s, n) == 0) return false;
    return true;
}

}  // namespace

void appendQuoted(const char* s, std::size_t n, std::string& place) {
    constexpr std::size_t kShown = 40;
    place += '"';
    for (std::size_t i = 0; i < n && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            place += '\\';
            place += char(c);
        } else if (c == '\n') {
            place += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%u", unsigned(c));
            place += escaped;
        } else {
            place += char(c);
        }
    }
    if (n > kShown) place += "...";
    place += '"';
}

bool luaInteger(lua_State* L, int index, lua_Integer& out) noexcept {
    if (!lua_isinteger(L, index)) return false;
#if LUA_VERSION_NUM == 501
    // An integral number; -0.0 stays a float, whose sign the integer 0 would lose.
    const lua_Number n = lua_tonumber(L, index);
    if (n == 0 && std::signbit(n)) return false;
    out = static_cast<lua_Integer>(n);
#else
    out = lua_tointegerx(L, index, nullptr);
#endif
    return true;
}

std::string integerKeyName(lua_Integer key) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(key)).ptr;
    return std::string(text, end);
}

std::string numberKeyName(lua_State* L, int index) {
    lua_Integer i;
    if (luaInteger(L, index, i)) return integerKeyName(i);
    return formatNumber(static_cast<double>(lua_tonumberx(L, index, nullptr)));
}

void appendKey(lua_State* L, int index, std::string& place) {
    switch (lua_type(L, index)) {
        case LUA_TNUMBER:
            place += '[';
            place += numberKeyName(L, index);
            place += ']';
            return;
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            if (isIdentifier(s, n)) {
                if (!place.empty()) place += '.';
                place.append(s, n);
            } else {
                place += '[';
                appendQuoted(s, n, place);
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

}  // namespace olvane::detail
