// Olvane.json on arbitrary input; the first byte picks the road.
//
// Even: the rest is JSON text. json.decode must not crash, and where it
// reads, json.encode (compact and pretty) writes text that decodes to an
// equal value; json.lines goes through the same bytes, each text it reads
// encoding as well.
//
// Odd: the rest builds a Lua value: nested tables, marked or not, keys and
// values of every kind (floats, NaN, bytes that are not UTF-8, json.null,
// functions, coroutines, tables that contain themselves), nesting around the
// depth limit. json.encode, with options from the bytes, must not crash and
// must leave the stack as it was; text it writes must decode, and encode
// again to the same text.

#include <Olvane.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/LuaCompat.h"
#include "fuzz/FuzzCheck.h"

namespace {

// Calls json.name with the values from index first to the top; its results
// replace them.
int call(lua_State* L, const char* name, int first) {
    lua_getglobal(L, "json");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_insert(L, first);
    FUZZ_CHECK(lua_pcall(L, lua_gettop(L) - first, LUA_MULTRET, 0) == LUA_OK, "json.%s raised: %s",
               name, lua_tostring(L, -1));
    return lua_gettop(L) - first + 1;
}

// Whether the values at a and b are the same: numbers of one subtype and
// sign, tables of the same metatable and the same entries.
bool same(lua_State* L, int a, int b, int depth) {
    a = lua_absindex(L, a);
    b = lua_absindex(L, b);
    if (lua_type(L, a) != lua_type(L, b)) return false;
    switch (lua_type(L, a)) {
        case LUA_TNUMBER: {
            if (lua_isinteger(L, a) != lua_isinteger(L, b)) return false;
            if (lua_isinteger(L, a)) return lua_tointeger(L, a) == lua_tointeger(L, b);
            const double x = lua_tonumber(L, a), y = lua_tonumber(L, b);
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case LUA_TTABLE:
            break;
        default:
            return lua_rawequal(L, a, b) != 0;
    }
    if (depth > 1100 || !lua_checkstack(L, 6)) return false;
    const bool ma = lua_getmetatable(L, a) != 0, mb = lua_getmetatable(L, b) != 0;
    const bool marks = ma == mb && (!ma || lua_rawequal(L, -1, -2));
    lua_settop(L, lua_gettop(L) - int(ma) - int(mb));
    if (!marks) return false;
    int count = 0;
    for (lua_pushnil(L); lua_next(L, a) != 0; lua_pop(L, 1)) {
        ++count;
        lua_pushvalue(L, -2);
        lua_rawget(L, b);
        const bool equal = same(L, -2, -1, depth + 1);
        lua_pop(L, 1);
        if (!equal) {
            lua_pop(L, 2);
            return false;
        }
    }
    for (lua_pushnil(L); lua_next(L, b) != 0; lua_pop(L, 1)) --count;
    return count == 0;
}

// JSON text: decode, and the round trip of what it read.
void readText(lua_State* L, const char* text, size_t size) {
    lua_pushlstring(L, text, size);
    const int results = call(L, "decode", 1);
    if (results == 2) {
        FUZZ_CHECK(lua_isnil(L, 1) && lua_type(L, 2) == LUA_TSTRING, "a refusal is nil, message");
        size_t length = 0;
        const char* message = lua_tolstring(L, 2, &length);
        FUZZ_CHECK(std::strchr(message, ':') != nullptr, "no place in %s", message);
        lua_settop(L, 0);
    } else {
        FUZZ_CHECK(results == 1, "decode gave %d results", results);
        for (const bool pretty : {false, true}) {
            lua_pushvalue(L, 1);
            lua_createtable(L, 0, 1);
            lua_pushboolean(L, pretty);
            lua_setfield(L, -2, "pretty");
            FUZZ_CHECK(call(L, "encode", 2) == 1 && lua_type(L, 2) == LUA_TSTRING,
                       "what decode read is not written: %s", lua_tostring(L, -1));
            FUZZ_CHECK(call(L, "decode", 2) == 1, "written text does not read: %s",
                       lua_tostring(L, -1));
            FUZZ_CHECK(same(L, 1, 2, 0), "the round trip changed the value");
            lua_settop(L, 1);
        }
        lua_settop(L, 0);
    }
    // The same bytes as a stream of texts.
    lua_pushlstring(L, text, size);
    FUZZ_CHECK(call(L, "lines", 1) == 1, "lines gave no iterator");
    for (size_t texts = 0;; ++texts) {
        FUZZ_CHECK(texts <= size, "more texts than bytes");
        lua_pushvalue(L, 1);
        lua_call(L, 0, 3);
        if (lua_isnil(L, 2)) break;
        FUZZ_CHECK(lua_tointeger(L, 2) == lua_Integer(texts + 1), "texts counted wrong");
        if (lua_isnil(L, 4)) {
            lua_pushvalue(L, 3);
            FUZZ_CHECK(call(L, "encode", lua_gettop(L)) == 1, "a text of lines is not written");
        }
        lua_settop(L, 1);
    }
    lua_settop(L, 0);
}

// Lua values built from bytes.
class Builder {
  public:
    Builder(lua_State* L, const uint8_t* data, size_t size) : L_(L), p_(data), end_(data + size) {}

    // Builds the value at stack index 1.
    void build() {
        lua_newtable(L_);
        int open = 1;  // the open tables are at stack indices 1..open
        while (p_ < end_) {
            const uint8_t op = byte();
            if (!lua_checkstack(L_, 6)) break;
            if (op < 100) {  // a scalar under a key
                pushKey(open);
                pushScalar(open);
                lua_rawset(L_, open);
            } else if (op < 150) {  // a child table, perhaps marked
                if (open < 40) {
                    lua_newtable(L_);
                    mark(-1, byte());
                    ++open;
                }
            } else if (op < 210) {  // close the innermost table into its parent
                if (open > 1) {
                    pushKey(open - 1);
                    lua_insert(L_, -2);
                    lua_rawset(L_, open - 1);
                    --open;
                }
            } else {  // nesting short or around the limit of 1000
                pushKey(open);
                const uint8_t b = byte();
                pushChain(b < 200 ? b % 8 : 1000 - 8 - open + (b - 200));
                lua_rawset(L_, open);
            }
        }
        lua_settop(L_, 1);
        mark(1, byte());
    }

  private:
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }

    void mark(int index, uint8_t how) {
        if (how % 4 == 0) return;
        lua_getglobal(L_, "json");
        lua_getfield(L_, -1, how % 4 == 1 ? "array_mt" : "object_mt");
        lua_setmetatable(L_, index < 0 ? index - 2 : index);
        lua_pop(L_, 1);
    }

    void pushKey(int open) {
        switch (byte() % 10) {
            case 0:
            case 1:
            case 2:
                lua_pushinteger(L_, 1 + byte() % 20);
                return;
            case 3:
                lua_pushinteger(L_,
                                lua_Integer(uint64_t(int64_t(int8_t(byte()))) << (byte() % 64)));
                return;
            case 4:
                lua_pushnumber(L_, double(int8_t(byte())) / (1 + byte() % 8));
                return;
            case 5:
            case 6:
                pushText();
                return;
            case 7: {
                // The text of an integer key, to meet it as a name.
                const std::string digits = std::to_string(int(byte() % 24) - 4);
                lua_pushlstring(L_, digits.data(), digits.size());
                return;
            }
            case 8:
                lua_pushnumber(L_, byte() & 1 ? HUGE_VAL : 0.5);
                return;
            default:
                switch (byte() % 3) {
                    case 0:
                        lua_pushboolean(L_, 1);
                        return;
                    case 1:
                        lua_pushlightuserdata(L_, nullptr);  // json.null
                        return;
                    default:
                        lua_pushvalue(L_, 1 + byte() % open);  // a table as key
                        return;
                }
        }
    }

    void pushScalar(int open) {
        switch (byte() % 10) {
            case 0:
                lua_pushboolean(L_, byte() & 1);
                return;
            case 1: {
                int64_t i = 0;
                for (int k = byte() % 9; k > 0; --k) i = int64_t(uint64_t(i) << 8 | byte());
                lua_pushinteger(L_, lua_Integer(i));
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
                lua_pushlightuserdata(L_, nullptr);  // json.null
                return;
            case 6:
                if (byte() % 4 == 0)
                    lua_pushvalue(L_, 1 + byte() % open);  // an open table: a cycle
                else
                    lua_pushcfunction(L_, [](lua_State*) { return 0; });
                return;
            case 7:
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

    // Bytes that are mostly UTF-8, with escapes to write and now and then a
    // byte that breaks it.
    void pushText() {
        static const char* const pieces[] = {"a",
                                             "\"",
                                             "\\",
                                             "\n",
                                             "\x01",
                                             "",
                                             "\xc3\xa9",
                                             "\xe2\x82\xac",
                                             "\xf0\x9f\x98\x80",
                                             "\xff",
                                             "\xc3",
                                             "\xed\xa0\x80",
                                             "/",
                                             "z"};
        std::string text;
        for (int n = byte() % 6; n > 0; --n) {
            const uint8_t b = byte();
            text += b == 255 ? std::string(1, '\0') : pieces[b % (sizeof pieces / sizeof *pieces)];
        }
        lua_pushlstring(L_, text.data(), text.size());
    }

    // depth nested tables with 1 at the bottom, built from the inside out.
    void pushChain(int depth) {
        lua_pushinteger(L_, 1);
        for (int i = 0; i < depth && lua_checkstack(L_, 3); ++i) {
            lua_createtable(L_, 1, 0);
            lua_insert(L_, -2);
            lua_rawseti(L_, -2, 1);
        }
    }

    lua_State* L_;
    const uint8_t* p_;
    const uint8_t* end_;
};

// Pushes encode's options from a byte.
void pushOptions(lua_State* L, uint8_t how) {
    lua_createtable(L, 0, 4);
    if (how & 1) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "pretty");
    }
    if (how & 2) {
        lua_pushliteral(L, "null");
        lua_setfield(L, -2, "invalid_numbers");
    }
    if (how & 4) {
        lua_pushliteral(L, "array");
        lua_setfield(L, -2, "empty_table");
    }
    if (how & 8) {
        lua_pushinteger(L, 1 + how % 12);
        lua_setfield(L, -2, "max_depth");
    }
}

void writeValue(lua_State* L, const uint8_t* data, size_t size) {
    const uint8_t how = size > 0 ? data[0] : 0;
    Builder(L, data + (size > 0), size - (size > 0)).build();
    lua_pushvalue(L, 1);
    pushOptions(L, how);
    const int results = call(L, "encode", 2);
    if (results == 2) {
        FUZZ_CHECK(lua_isnil(L, 2) && lua_type(L, 3) == LUA_TSTRING, "a refusal is nil, message");
        lua_settop(L, 0);
        return;
    }
    FUZZ_CHECK(results == 1 && lua_type(L, 2) == LUA_TSTRING, "encode gave %d results", results);
    // The text reads, and is what its reading writes again.
    lua_pushvalue(L, 2);
    lua_createtable(L, 0, 1);
    lua_pushinteger(L, 10000);
    lua_setfield(L, -2, "max_depth");
    FUZZ_CHECK(call(L, "decode", 3) == 1, "written text does not read: %s", lua_tostring(L, -1));
    // An empty object reads back as a plain empty table, which empty_table
    // would write as []: the reading is written with pretty alone.
    pushOptions(L, how & 1);
    FUZZ_CHECK(call(L, "encode", 3) == 1, "a reading does not write: %s", lua_tostring(L, -1));
    FUZZ_CHECK(lua_rawequal(L, 2, 3), "written again as another text:\n%s\n%s", lua_tostring(L, 2),
               lua_tostring(L, 3));
    lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A state of its own, closed after: every run gives back all it took,
    // as libFuzzer's leak check wants.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_requiref(L, "json", luaopen_Olvane_json, 1);
    lua_settop(L, 0);
    if (size > 0 && data[0] % 2 == 0)
        readText(L, reinterpret_cast<const char*>(data + 1), size - 1);
    else
        writeValue(L, data + (size > 0), size - (size > 0));
    FUZZ_CHECK(lua_gettop(L) == 0, "the stack grew");
    lua_close(L);
    return 0;
}
