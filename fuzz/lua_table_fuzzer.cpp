// Lua tables built from the input bytes, read with toValue: nesting (around
// the depth limit too), sparse, negative, float, boolean and table keys,
// strings with zero bytes, cycles, shared tables, functions and coroutines.
// toValue must not crash and must leave the stack as it was; what it reads
// must push back to a table that holds the same (keys and kinds as the
// mapping gives them), and read back to the Value the round trip predicts.

#include <Olvane.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/LuaCompat.h"
#include "bridge/ValuePusher.h"
#include "fuzz/FuzzCheck.h"
#include "testing/LuaRoundTrip.h"
#include "testing/TestValues.h"

using namespace olvane;

namespace {

class Builder {
  public:
    Builder(lua_State* L, const uint8_t* data, size_t size) : L_(L), p_(data), end_(data + size) {}

    // Builds the root table at stack index 1.
    void build() {
        lua_newtable(L_);
        int open = 1;  // the open tables are at stack indices 1..open
        while (p_ < end_) {
            const uint8_t op = byte();
            // Room for the open tables, a key, a value and a table used as key.
            if (!lua_checkstack(L_, 4)) break;
            if (op < 96) {  // a scalar under a key
                pushKey(open);
                pushScalar(op % 8, open);
                lua_rawset(L_, open);
            } else if (op < 144) {  // open a child table
                if (open < 40) {
                    lua_newtable(L_);
                    ++open;
                }
            } else if (op < 200) {  // close the innermost table into its parent
                if (open > 1) {
                    pushKey(open - 1);
                    lua_insert(L_, -2);
                    lua_rawset(L_, open - 1);
                    --open;
                }
            } else {  // a chain of nested tables, short or around the depth limit
                pushKey(open);
                const int b = byte();
                pushChain(b < 200 ? b % 8 : maxReadDepth - 10 - open + (b - 200));
                lua_rawset(L_, open);
            }
        }
        lua_settop(L_, 1);
    }

  private:
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }

    void pushKey(int open) {
        const uint8_t kind = byte();
        switch (kind % 9) {
            case 0:
            case 1:
                lua_pushinteger(L_, 1 + byte() % 24);
                return;
            case 2:
                lua_pushinteger(L_, lua_Integer(1) << (byte() % 63));
                return;
            case 3:
                lua_pushinteger(L_, -lua_Integer(byte()));
                return;
            case 4:
                lua_pushnumber(L_, double(int8_t(byte())) + 0.25 * (1 + byte() % 3));
                return;
            case 5:
            case 6:
                pushText();
                return;
            case 7: {
                // Digits that collide with integer keys once those are members.
                const std::string digits = std::to_string(int(byte() % 24) - 4);
                lua_pushlstring(L_, digits.data(), digits.size());
                return;
            }
            default:
                if (kind & 0x10)
                    lua_pushboolean(L_, 1);
                else
                    lua_pushvalue(L_, 1 + byte() % open);  // a table as key
                return;
        }
    }

    void pushScalar(uint8_t kind, int open) {
        switch (kind) {
            case 0:
                lua_pushboolean(L_, byte() & 1);
                return;
            case 1: {
                int64_t i = 0;
                for (int k = byte() % 9; k > 0; --k) i = (i << 8) | byte();
                lua_pushinteger(L_, lua_Integer(byte() & 1 ? -i : i));
                return;
            }
            case 2: {
                double d = 0;
                uint8_t raw[sizeof d] = {};
                for (uint8_t& b : raw) b = byte();
                std::memcpy(&d, raw, sizeof d);
                lua_pushnumber(L_, d);
                return;
            }
            case 3:
            case 4:
                pushText();
                return;
            case 5:
                if (byte() % 4 == 0)
                    lua_pushvalue(L_, 1 + byte() % open);  // an open table: a cycle
                else
                    lua_pushcfunction(L_, [](lua_State*) { return 0; });
                return;
            case 6:
                if (byte() & 1)
                    lua_newthread(L_);
                else
                    lua_pushlightuserdata(L_, this);
                return;
            default:
                lua_pushnil(L_);  // a hole
                return;
        }
    }

    void pushText() {
        char text[6];
        const size_t length = byte() % sizeof text;
        for (size_t i = 0; i < length; ++i) text[i] = char(byte() % 4 == 0 ? 0 : 'a' + byte() % 3);
        lua_pushlstring(L_, text, length);
    }

    // depth nested tables with 1 at the bottom, built from the inside out.
    void pushChain(int depth) {
        lua_pushinteger(L_, 1);
        for (int i = 0; i < depth; ++i) {
            lua_createtable(L_, 1, 0);
            lua_insert(L_, -2);
            lua_rawseti(L_, -2, 1);
        }
    }

    lua_State* L_;
    const uint8_t* p_;
    const uint8_t* end_;
};

bool hasZeroByte(const Value& v) {
    if (v.type() == String) return v.asString().find('\0') != std::string::npos;
    for (uint32_t i = 0; i < v.itemCount(); ++i)
        if (hasZeroByte(v.item(i))) return true;
    for (auto m = v.memberBegin(); m != v.memberEnd(); ++m)
        if (m->first.find('\0') != std::string::npos || hasZeroByte(m->second)) return true;
    return false;
}

// Pushes the key under which pushValue stored what the original table held
// under its key at index k, given the Array the table was read as.
void pushMappedKey(lua_State* L, int k, const Value& read) {
    lua_Integer i = 0;
    if (lua_isinteger(L, k) && (i = lua_tointeger(L, k)) > 0 && read.itemCount() >= uint64_t(i)) {
        lua_pushinteger(L, i);  // an item
        return;
    }
    // A member: the decimal text of an integer, "%.14g" of a float, or the string.
    if (lua_type(L, k) == LUA_TNUMBER) {
        char text[40];
        if (lua_isinteger(L, k))
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(lua_tointeger(L, k)));
        else
            std::snprintf(text, sizeof text, "%.14g", double(lua_tonumber(L, k)));
        lua_pushstring(L, text);
    } else {
        lua_pushvalue(L, k);
    }
}

// The original at index a against what pushValue made of it at index b.
void checkPushedBack(lua_State* L, int a, int b, const Value& read, int depth) {
    a = lua_absindex(L, a);
    b = lua_absindex(L, b);
    const int ta = lua_type(L, a);
    if (ta != LUA_TTABLE) {
        if (ta == LUA_TNUMBER && lua_isinteger(L, a)) {
            const lua_Integer i = lua_tointeger(L, a);
            if (i >= INT32_MIN && i <= INT32_MAX)
                FUZZ_CHECK(lua_isinteger(L, b) && lua_tointeger(L, b) == i, "integer %lld",
                           static_cast<long long>(i));
            else
                FUZZ_CHECK(lua_type(L, b) == LUA_TNUMBER && lua_tonumber(L, b) == double(i),
                           "wide integer %lld", static_cast<long long>(i));
            return;
        }
        if (ta == LUA_TNUMBER && std::isnan(lua_tonumber(L, a))) {
            FUZZ_CHECK(std::isnan(lua_tonumber(L, b)), "nan");
            return;
        }
        FUZZ_CHECK(lua_rawequal(L, a, b), "a %s value differs", lua_typename(L, ta));
        return;
    }
    FUZZ_CHECK(lua_type(L, b) == LUA_TTABLE, "a table became a %s", luaL_typename(L, b));
    FUZZ_CHECK(lua_checkstack(L, 4), "stack room");
    int entries = 0, pushed = 0;
    for (lua_pushnil(L); lua_next(L, a) != 0; lua_pop(L, 1)) {
        ++entries;
        pushMappedKey(L, lua_gettop(L) - 1, read);
        lua_rawget(L, b);
        FUZZ_CHECK(!lua_isnil(L, -1), "a key went missing at depth %d", depth);
        const Value* inner = &nullValue;
        if (lua_type(L, -2) == LUA_TTABLE) {
            // The Value that the nested table was read as, found the same way.
            pushMappedKey(L, lua_gettop(L) - 2, read);
            if (lua_isinteger(L, -1))
                inner = &read.item(uint32_t(lua_tointeger(L, -1) - 1));
            else
                inner = &read.member(std::string(lua_tostring(L, -1), lua_rawlen(L, -1)));
            lua_pop(L, 1);
        }
        checkPushedBack(L, -2, -1, *inner, depth + 1);
        lua_pop(L, 1);
    }
    for (lua_pushnil(L); lua_next(L, b) != 0; lua_pop(L, 1)) ++pushed;
    FUZZ_CHECK(entries == pushed, "%d entries became %d at depth %d", entries, pushed, depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = luaL_newstate();
    if (L == nullptr) return 0;
    Builder(L, data, size).build();
    const int top = lua_gettop(L);
    Value read("unread");
    std::string error;
    const bool ok = toValue(L, 1, read, &error);
    FUZZ_CHECK(lua_gettop(L) == top, "toValue left %d values for %d", lua_gettop(L), top);
    FUZZ_CHECK(ok ? error.empty() : read.isNull() && !error.empty(), "ok %d, error \"%s\"", ok,
               error.c_str());
    if (ok) {
        pushValue(L, read);
        // Zero bytes are cut on the way into Lua; elsewhere the table holds the same.
        if (!hasZeroByte(read)) checkPushedBack(L, 1, -1, read, 0);
        Value expected, back;
        std::string again;
        const bool readable = testing::expectedRoundTrip(read, expected);
        FUZZ_CHECK(toValue(L, -1, back, &again) == readable, "read back: %s", again.c_str());
        if (readable)
            FUZZ_CHECK(testing::identical(back, expected), "%s\nread back as\n%s",
                       testing::printed(expected, 400).c_str(),
                       testing::printed(back, 400).c_str());
    }
    lua_close(L);
    return 0;
}
