// Lua values read back into Values: the mapping, what cannot be read and why,
// and the round trip through pushValue.

#include <bridge/ValuePusher.h>
#include <bridge/ValueReader.h>

#include <cmath>
#include <random>

#include "LuaFacts.h"
#include "LuaFixture.h"
#include "ThreadStack.h"
#include "docs/ValueNotation.h"
#include "testing/LuaRoundTrip.h"

using olvane::Value;

namespace {

class ValueReaderTest : public LuaFixture {
  protected:
    // Runs chunk, which returns one value, and reads that value; the stack
    // must end as it began whatever the outcome.
    bool read(const std::string& chunk, Value& out, std::string* error) {
        const int top = lua_gettop(L);
        if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
            ADD_FAILURE() << chunk << ": " << lua_tostring(L, -1);
            lua_settop(L, top);
            return false;
        }
        const int pushed = lua_gettop(L);
        const bool ok = olvane::toValue(L, -1, out, error);
        EXPECT_EQ(lua_gettop(L), pushed) << chunk;
        lua_settop(L, top);
        return ok;
    }
};

struct MappingCase {
    const char* lua;       // a chunk returning the value
    const char* expected;  // the Value, in the docs' notation
    // Under LuaJIT, where they differ: the same value written in 5.1, and
    // what it reads as (an integral number within int32 is an Integer).
    const char* luajitLua = nullptr;
    const char* luajitExpected = nullptr;
};

const MappingCase mappingCases[] = {
    {"return nil", "null"},
    {"return true", "true"},
    {"return false", "false"},
    {"return 7", "7"},
    {"return -2147483648", "-2147483648"},
    {"return 2147483647", "2147483647"},
    {"return 2147483648", "2147483648.0"},
    {"return -2147483649", "-2147483649.0"},
    {"return 1 << 40", "1099511627776.0", "return 2^40"},
    {"return 2^40", "1099511627776.0"},
    {"return math.maxinteger", "9.223372036854776e+18", "return 2^63 - 1"},
    {"return 3.0", "3.0", nullptr, "3"},
    {"return -2^31", "-2147483648.0", nullptr, "-2147483648"},
    {"return 0.5", "0.5"},
    {"return -0.0", "-0.0"},
    {"return 1/0", "inf"},
    {"return 0/0", "nan"},
    {"return ''", "\"\""},
    {"return 'a\\0b'", "\"a\\0b\""},
    {"return 'caf\\xc3\\xa9\\xff'", "\"caf\\xc3\\xa9\\xff\""},
    {"return {}", "[]"},
    {"return {10, 20, 30}", "[10, 20, 30]"},
    {"return {10, nil, 30}", "[10, null, 30]"},
    {"return {[3] = 3, [2] = 2, [1] = 1}", "[1, 2, 3]"},
    {"return {[2.0] = 'b', [1] = 'a'}", "[\"a\", \"b\"]"},
    {"return {id = 'A-1', n = 2}", "[id: \"A-1\", n: 2]"},
    {"return {'x', ['1'] = 'y'}", "[\"x\", \"1\": \"y\"]"},
    {"return {lines = {{qty = 2}, {qty = 1, sku = 'cup'}}}",
     "[lines: [[qty: 2], [qty: 1, sku: \"cup\"]]]"},
    {"return {['a\\0b'] = 1, a = 2}", "[a: 2, \"a\\0b\": 1]"},
    {"return {[''] = 0}", "[\"\": 0]"},
    // Sparseness: N items at most max(16, 2 x the positive integer keys).
    {"return {[16] = 1}",
     "[null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, "
     "1]"},
    {"return {[17] = 1}", "[\"17\": 1]"},
    {"return {1, 2, 3, 4, 5, 6, 7, 8, [18] = 18}",
     "[1, 2, 3, 4, 5, 6, 7, 8, null, null, null, null, null, null, null, null, null, 18]"},
    {"return {1, 2, 3, 4, 5, 6, 7, 8, [19] = 19}",
     "[\"1\": 1, \"19\": 19, \"2\": 2, \"3\": 3, \"4\": 4, \"5\": 5, \"6\": 6, \"7\": 7, \"8\": "
     "8]"},
    {"return {'a', [1 << 40] = 'b'}", "[\"1\": \"a\", \"1099511627776\": \"b\"]",
     "return {'a', [2^40] = 'b'}"},
    {"return {[math.maxinteger] = 1}", "[\"9223372036854775807\": 1]", "return {[2^62] = 1}",
     "[\"4611686018427387904\": 1]"},
    // Zero, negative and float keys are members.
    {"return {'a', [0] = 'z', [-1] = 'm'}", "[\"a\", \"-1\": \"m\", \"0\": \"z\"]"},
    {"return {[math.mininteger] = 1}", "[\"-9223372036854775808\": 1]", "return {[-2^63] = 1}"},
    {"return {[-100000000000001] = 1, [-100000000000002] = 2}",
     "[\"-100000000000001\": 1, \"-100000000000002\": 2]"},
    {"return {[0.5] = 1, [-2.25] = 2, [1e300] = 3}", "[\"-2.25\": 2, \"0.5\": 1, \"1e+300\": 3]"},
    {"return {[2^63] = 1, [1/0] = 2}", "[\"9.2233720368548e+18\": 1, inf: 2]"},
    // Raw reads: no metamethod runs, only what the table holds counts.
    {"local boom = function() error('a metamethod ran') end\n"
     "return setmetatable({x = 1}, {__index = boom, __pairs = boom, __len = boom,\n"
     "                              __newindex = boom, __call = boom})",
     "[x: 1]"},
    {"return setmetatable({}, {__index = {hidden = 1}})", "[]"},
    // A table reached by two paths is copied twice.
    {"local s = {1} return {a = s, b = {s}}", "[a: [1], b: [[1]]]"},
};

TEST_F(ValueReaderTest, ReadsEveryKindAsTheInverseOfPushValue) {
    for (const MappingCase& c : mappingCases) {
        const char* lua = perLua(c.lua, c.luajitLua);
        SCOPED_TRACE(lua);
        Value v("not touched");
        std::string error = "unchanged";
        ASSERT_TRUE(read(lua, v, &error)) << error;
        EXPECT_EQ(docs::printValue(v),
                  docs::printValue(docs::parseValue(perLua(c.expected, c.luajitExpected))));
        EXPECT_EQ(error, "unchanged");
    }
}

struct UnreadableCase {
    const char* lua;
    const char* error;
};

const UnreadableCase unreadableCases[] = {
    {"return print", "a function"},
    {"return {handlers = {{}, {run = print}}}", "a function at handlers[2].run"},
    {"return {co = coroutine.create(print)}", "a coroutine at co"},
    {"return {out = {io.stdout}}", "a userdata at out[1]"},
    {"return {[-3] = {[0.5] = {['a b'] = {['end'] = print}}}}",
     "a function at [-3][0.5][\"a b\"][\"end\"]"},
    {"return {['a\\0\"\\n'] = print}", "a function at [\"a\\0\\\"\\n\"]"},
    {"return {x = {[true] = 1}}", "a boolean key in a table at x"},
    {"return {[{}] = 1}", "a table key in a table"},
    {"return {[print] = 1}", "a function key in a table"},
    {"local t = {} t.self = t return t", "a table that contains itself at self"},
    {"local t = {a = {b = {}}} t.a.b.c = {t.a} return t",
     "a table that contains itself at a.b.c[1]"},
    // Keys whose member names collide, so one value would be lost.
    {"return {[1] = 'x', [100] = 'y', ['1'] = 'z'}",
     "two keys give the member name \"1\" in a table"},
    {"return {k = {[-1] = 1, ['-1'] = 2}}", "two keys give the member name \"-1\" in a table at k"},
    {"return {[0.1] = 1, ['0.1'] = 2}", "two keys give the member name \"0.1\" in a table"},
    {"return {[2^63] = 1, [2^63 + 2048] = 2}",
     "two keys give the member name \"9.2233720368548e+18\" in a table"},
    // One table more than the limit, and a million: the same error, no crash.
    {"local t = {} for i = 1, 1000 do t = {t} end return t",
     "tables nested more than 1000 deep at [1][1][1][1][1][1][1][1][1][1]..."
     "[1][1][1][1][1][1][1][1][1][1]"},
    {"local t = {} for i = 1, 1e6 do t = {t} end return t",
     "tables nested more than 1000 deep at [1][1][1][1][1][1][1][1][1][1]..."
     "[1][1][1][1][1][1][1][1][1][1]"},
    {"local t = {} for i = 1, 2000 do t = {next = t} end return t",
     "tables nested more than 1000 deep at next.next.next.next.next.next.next.next.next.next..."
     "next.next.next.next.next.next.next.next.next.next"},
};

TEST_F(ValueReaderTest, SaysWhatCannotBeReadAndWhere) {
    for (const UnreadableCase& c : unreadableCases) {
        SCOPED_TRACE(c.lua);
        Value v("not touched");
        std::string error;
        EXPECT_FALSE(read(c.lua, v, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(v.isNull());
        // Without an error string the answer is the same.
        v = 1;
        EXPECT_FALSE(read(c.lua, v, nullptr));
        EXPECT_TRUE(v.isNull());
    }
}

TEST_F(ValueReaderTest, ReadsAThousandNestedTables) {
    Value v;
    std::string error;
    ASSERT_TRUE(read("local t = {} for i = 1, 999 do t = {t} end return t", v, &error)) << error;
    int depth = 0;
    for (const Value* level = &v; level->isArray(); level = &level->item(0)) ++depth;
    EXPECT_EQ(depth, olvane::maxReadDepth);
}

// The reader keeps its work list on the heap and the Lua stack, so a small
// thread stack reads the deepest readable table and refuses a million levels.
TEST_F(ValueReaderTest, NeedsNoThreadStackPerLevel) {
    run("deepest = {} for i = 1, 999 do deepest = {deepest} end\n"
        "million = {} for i = 1, 1e6 do million = {million} end");
    olvane::testing::runWithStack(olvane::testing::kHalfMiB / 4, [&] {
        for (const char* name : {"deepest", "million"}) {
            lua_getglobal(L, name);
            Value v;
            std::string error;
            const bool read = olvane::toValue(L, -1, v, &error);
            lua_pop(L, 1);
            EXPECT_EQ(read, std::string(name) == "deepest") << name << ": " << error;
        }
    });
}

TEST_F(ValueReaderTest, TakesAnyIndexAndLeavesTheStackAsItWas) {
    run("t = {a = 1}");
    lua_getglobal(L, "t");
    lua_pushinteger(L, 5);
    lua_pushlightuserdata(L, &L);
    const int top = lua_gettop(L);
    Value v;
    std::string error;
    ASSERT_TRUE(olvane::toValue(L, top - 2, v, &error));
    EXPECT_EQ(docs::printValue(v), "[a: 1]");
    ASSERT_TRUE(olvane::toValue(L, -2, v, &error));
    EXPECT_EQ(docs::printValue(v), "5");
    EXPECT_FALSE(olvane::toValue(L, -1, v, &error));
    EXPECT_EQ(error, "a light userdata");
    // Above the top there is nothing: nil.
    v = 1;
    ASSERT_TRUE(olvane::toValue(L, top + 1, v, &error));
    EXPECT_TRUE(v.isNull());
    // The registry holds functions.
    EXPECT_FALSE(olvane::toValue(L, LUA_REGISTRYINDEX, v, &error));
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ValueReaderTest, AsksLuaForStackRoomInAStateWithLittle) {
    // A callback gets LUA_MINSTACK slots; reading 1000 levels needs far more.
    scriptRegisterCallback("depthOf", [](lua_State* S) -> int {
        Value v;
        std::string error;
        const bool ok = olvane::toValue(S, 1, v, &error);
        int depth = 0;
        for (const Value* level = &v; level->isArray(); level = &level->item(0)) ++depth;
        lua_pushboolean(S, ok);
        lua_pushinteger(S, depth);
        return 2;
    });
    EXPECT_TRUE(
        check("local t = {} for i = 1, 999 do t = {t} end\n"
              "local ok, depth = Olvane.depthOf(t) return ok and depth == 1000"));
}

// --- toValue(pushValue(v)) over generated Values ---------------------------------

class Generator {
  public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    Value value(int depth) {
        if (depth > 0 && pick(3) == 0) return array(depth - 1);
        switch (pick(5)) {
            case 0:
                return Value();
            case 1:
                return Value(pick(2) == 1);
            case 2:
                return Value(int32_t(random_()));
            case 3: {
                const double specials[] = {0.5, -0.0, 3.0, 1e300, -2.5e-300, INFINITY, NAN};
                return Value(pick(2) ? specials[pick(7)] : double(int32_t(random_())) / 7);
            }
            default:
                return Value(text());
        }
    }

  private:
    uint32_t pick(uint32_t n) { return random_() % n; }

    // Short texts that make names collide, also once cut at a zero byte.
    std::string text() {
        const std::string pieces[] = {"a", "b", "1", "17", "-1", std::string(1, '\0'), "\xc3\xa9"};
        std::string s;
        for (uint32_t n = pick(4); n > 0; --n) s += pieces[pick(7)];
        return s;
    }

    Value array(int depth) {
        Value v;
        v.makeArray();
        // Some dense, some with holes, some too sparse for items.
        const uint32_t items = pick(3) == 0 ? 20 + pick(20) : pick(6);
        const bool sparse = pick(3) == 0;
        for (uint32_t i = 0; i < items; ++i)
            v.item(i) = sparse && pick(4) != 0 ? Value() : value(depth);
        for (uint32_t n = pick(5); n > 0; --n) v.member(text()) = value(depth);
        return v;
    }

    std::mt19937 random_;
};

TEST_F(ValueReaderTest, ReadsBackWhatPushValueMade) {
    Generator generate(20240517);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const Value v = generate.value(4);
        Value expected;
        const bool readable = olvane::testing::expectedRoundTrip(v, expected);
        const int top = lua_gettop(L);
        olvane::pushValue(L, v);
        Value back("not read");
        std::string error;
        const bool ok = olvane::toValue(L, -1, back, &error);
        lua_settop(L, top);
        ASSERT_EQ(ok, readable) << docs::printValue(v).substr(0, 300) << ": " << error;
        if (!ok) {
            ++refused;
            EXPECT_NE(error.find("two keys give the member name"), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(docs::printValue(back), docs::printValue(expected))
            << docs::printValue(v).substr(0, 300);
    }
    EXPECT_GT(refused, 0) << "no generated Value had colliding names";
}

}  // namespace

// Sharing that doubles the copies per level: 33 million paths through 26
// tables, refused once the copies pass the limit (about 0.8 GB of them), at
// the place where they do, instead of copying them all.
TEST_F(ValueReaderTest, RefusesATableReachedByMorePathsThanTheLimit) {
    Value v("not touched");
    std::string error;
    EXPECT_FALSE(
        read("local t = {} for i = 1, 24 do t = {t, t} end return {shared = t}", v, &error));
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(error,
              "a table reached by more than 10000000 paths at "
              "shared[1][2][1][1][2][2][1][1][1]...[2][2][1][1][2][2][2][1][1][2]");
}
