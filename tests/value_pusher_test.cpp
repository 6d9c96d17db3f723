// Value to Lua conversion, seen from Lua.

#include <bridge/ValuePusher.h>

#include <climits>
#include <cstring>
#include <functional>

#include "LuaFacts.h"
#include "LuaFixture.h"

using olvane::Value;

namespace {

class ValuePusherTest : public LuaFixture {};

// Starts as Boolean true so that the tag is right, then replaces the stored byte. This allows a
// byte such as 2, which construction from bool does not give.
Value storedFlag(unsigned char byte) {
    Value v(true);
    // The flag byte is the first payload byte, right after the 4-byte tag.
    reinterpret_cast<unsigned char*>(&v)[4] = byte;
    return v;
}

// Each step turns the current Null into an Array with one item and moves into that item, so
// deepArray(2, Value(1)) is [[1]] and a depth of 0 is the leaf alone.
Value deepArray(int depth, const Value& leaf) {
    Value root;
    Value* level = &root;
    for (int i = 0; i < depth; ++i) level = &level->item(0);
    *level = leaf;
    return root;
}

struct MappingCase {
    const char* name;
    // A function, so that the Value is built in the test rather than when the table is
    // initialised.
    std::function<Value()> make;
    const char* check;  // Lua expression over the pushed value v
    // Under LuaJIT, where it differs: no integer subtype, no math.type.
    const char* luajitCheck = nullptr;
};

const MappingCase mappingCases[] = {
    {"null is nil", [] { return Value(); }, "v == nil"},
    {"true", [] { return Value(true); }, "v == true"},
    {"false", [] { return Value(false); }, "v == false"},
    {"flag byte 2 is true", [] { return storedFlag(2); }, "v == true"},
    {"integer -1", [] { return Value(int32_t(-1)); }, "math.type(v) == 'integer' and v == -1",
     "type(v) == 'number' and v == -1"},
    {"integer bounds widen with sign",
     [] {
         Value v;
         v.item(0) = int32_t(INT32_MIN);
         v.item(1) = int32_t(INT32_MAX);
         return v;
     },
     "v[1] == -2147483648 and v[2] == 2147483647 and math.type(v[1]) == 'integer'",
     "v[1] == -2147483648 and v[2] == 2147483647"},
    {"number 3.0 stays a float", [] { return Value(3.0); }, "math.type(v) == 'float' and v == 3",
     "type(v) == 'number' and v == 3"},
    {"number 0.5", [] { return Value(0.5); }, "math.type(v) == 'float' and v == 0.5", "v == 0.5"},
    {"string cut at zero byte", [] { return Value(std::string("a\0b", 3)); },
     "v == 'a' and #v == 1"},
    {"empty string is not nil", [] { return Value(std::string()); }, "v == ''"},
    {"utf-8 passes through", [] { return Value("gr\xc3\xbc\xc3\x9f"); },
     "v == 'gr\\xc3\\xbc\\xc3\\x9f'"},
    {"null item leaves a hole",
     [] {
         // Writing item 2 creates a Null at index 1. Index 0 becomes key 1 in Lua, so the hole is
         // at key 2 and two keys remain.
         Value v;
         v.item(0) = 10;
         v.item(2) = 30;
         return v;
     },
     "v[1] == 10 and v[2] == nil and v[3] == 30 and count(v) == 2"},
    {"member named 1 beside item 0",
     [] {
         // Lua keeps the integer key 1 and the string key '1' apart, so the item and the member do
         // not collide.
         Value v;
         v.item(0) = "item";
         v.member("1") = "member";
         return v;
     },
     "v[1] == 'item' and v['1'] == 'member' and count(v) == 2"},
    {"empty array is an empty table", [] { return Value(olvane::ArrayData()); },
     "type(v) == 'table' and next(v) == nil"},
    {"null member gives no field",
     [] {
         Value v;
         v.member("gone");
         v.member("kept") = 1;
         return v;
     },
     "v.kept == 1 and count(v) == 1"},
    {"names cut at zero share a key, the last in name order wins",
     [] {
         // Both names are "a" once cut at the zero. In name order the one with b comes before the
         // one with c, so "second" is written last and stays, although it was set first.
         Value v;
         v.member(std::string("a\0c", 3)) = "second";
         v.member(std::string("a\0b", 3)) = "first";
         return v;
     },
     "v.a == 'second' and count(v) == 1"},
    {"nested arrays are nested tables",
     [] {
         Value order;
         order.member("id") = "A-1";
         order.member("lines").item(0).member("qty") = 2;
         order.member("lines").item(1).member("sku") = "cup";
         return order;
     },
     "v.id == 'A-1' and v.lines[1].qty == 2 and v.lines[2].sku == 'cup' and #v.lines == 2"},
    {"no metatable on tables", [] { return deepArray(2, Value(1)); },
     "getmetatable(v) == nil and getmetatable(v[1]) == nil and v[1][1] == 1"},
};

TEST_F(ValuePusherTest, MappingSeenFromLua) {
    // Counts keys with pairs, because the length operator is not reliable for a table with holes.
    run("function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end");
    for (const MappingCase& c : mappingCases) {
        SCOPED_TRACE(c.name);
        const Value value = c.make();
        const std::string before = value.toText(olvane::Json);
        // Being const does not protect the value: the const item() and member() still add missing
        // entries to an Array, so the counts are compared after the push.
        const uint32_t items = value.itemCount(), members = value.memberCount();
        // With an entry already on the stack, the checks on top show that the push adds exactly
        // one slot above what was there.
        lua_pushstring(L, "below");
        const int top = lua_gettop(L);
        EXPECT_EQ(olvane::pushValue(L, value), 1);
        EXPECT_EQ(lua_gettop(L), top + 1);
        lua_setglobal(L, "v");
        EXPECT_TRUE(check(std::string("return ") + perLua(c.check, c.luajitCheck)));
        // Converting reads the Value without growing it.
        EXPECT_EQ(value.toText(olvane::Json), before);
        EXPECT_EQ(value.itemCount(), items);
        EXPECT_EQ(value.memberCount(), members);
        lua_settop(L, 0);
    }
}

TEST_F(ValuePusherTest, EachConversionMakesAnIndependentTable) {
    Value v;
    v.member("qty") = 1;
    olvane::ValuePusher pusher(L);
    EXPECT_EQ(pusher.push(v), 1);
    lua_setglobal(L, "a");
    EXPECT_EQ(pusher.push(v), 1);
    lua_setglobal(L, "b");
    // A table that the pusher kept and handed out again would make a and b equal, and the 5 would
    // show in both.
    EXPECT_TRUE(check("a.qty = 5 return a ~= b and b.qty == 1"));
}

TEST_F(ValuePusherTest, DeepTreeBeyondTheMinimumStackRoom) {
    // Far deeper than the LUA_MINSTACK slots a C function is granted.
    const Value v = deepArray(3000, Value("leaf"));
    const int top = lua_gettop(L);
    EXPECT_EQ(olvane::pushValue(L, v), 1);
    EXPECT_EQ(lua_gettop(L), top + 1);
    lua_setglobal(L, "v");
    EXPECT_TRUE(
        check("local depth = 0 while type(v) == 'table' do v = v[1] depth = depth + 1 end "
              "return depth == 3000 and v == 'leaf'"));
}

// Converts the Value of the light userdata at 1 after filling the stack up to
// a few slots below Lua's limit, so that Lua must refuse more room.
int pushNearTheLimit(lua_State* L) {
    const Value* value = static_cast<const Value*>(lua_touserdata(L, 1));
    // Leaves about 200 slots below the limit: too few for the tree of 1000 levels used below,
    // enough for the one of 50.
    const int fill = kLuaStackLimit - 200;
    if (!lua_checkstack(L, fill)) return luaL_error(L, "could not fill the stack");
    lua_settop(L, fill);
    // On refusal this call does not return: the Lua error jumps to the lua_pcall in the test.
    // Otherwise the 0 hands no results back, so the converted table is dropped.
    olvane::pushValue(L, *value);
    return 0;
}

TEST_F(ValuePusherTest, RefusedStackRoomRaisesALuaError) {
    const Value deep = deepArray(1000, Value(1));
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    lua_pushcfunction(L, pushNearTheLimit);
    lua_pushlightuserdata(L, const_cast<Value*>(&deep));
    // The protected call turns the error into a status and leaves just the message on the stack.
    // Its text tells the refusal apart from "could not fill the stack", which would also give
    // LUA_ERRRUN.
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), LUA_ERRRUN);
    EXPECT_NE(std::strstr(lua_tostring(L, -1), "nested this deeply"), nullptr)
        << lua_tostring(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), top);

    // A shallow tree still fits in the same place.
    const Value shallow = deepArray(50, Value(1));
    lua_pushcfunction(L, pushNearTheLimit);
    lua_pushlightuserdata(L, const_cast<Value*>(&shallow));
    EXPECT_EQ(lua_pcall(L, 1, 0, 0), LUA_OK);
}

}  // namespace
