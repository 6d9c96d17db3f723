// The way back from Lua: toValue beside a raw lua_next walk that builds the
// same tree in json-c, and scriptCallFunctionResult beside scriptCallFunction
// and a raw C API call that returns a table and walks it.

#include <Olvane.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "BenchCase.h"
#include "LuaBench.h"
#include "LuaCall.h"
#include "OlvaneTree.h"
#include "bridge/ValuePusher.h"
#include "bridge/ValueReader.h"

namespace olvane::bench {
namespace {

// The floor: what a binding would write by hand to take a table into a tree
// of its own, here json-c's. A table with a border is an array, else an
// object; integers within int32 are ints, as in the Value.
json_object* readLua(lua_State* L, int index) {
    // Leaves the stack as it found it and returns a tree the caller owns. Nil and types with no
    // JSON form give a null pointer, which json-c keeps as null.
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return json_object_new_boolean(lua_toboolean(L, index));
        case LUA_TNUMBER:
            // Asks for the number's subtype, not its value: 3 is an integer, 3.0 goes on as a
            // double.
            if (lua_isinteger(L, index)) {
                const lua_Integer i = lua_tointeger(L, index);
                // 2147483647 still becomes an int, while 2147483648 is one too large and becomes
                // the double 2147483648.0.
                if (i >= INT32_MIN && i <= INT32_MAX) return json_object_new_int(int32_t(i));
                return json_object_new_double(double(i));
            }
            return json_object_new_double(lua_tonumber(L, index));
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            return json_object_new_string_len(text, int(length));
        }
        case LUA_TTABLE:
            break;
        default:
            return nullptr;
    }
    // Nested calls pass -1, which would mean the key or value once the walk pushes them, so the
    // index is fixed first. The scalar cases above push nothing and can use it as it came.
    index = lua_absindex(L, index);
    luaL_checkstack(L, 3, nullptr);
    // The raw length ignores any __len metamethod. An empty table has length 0 and so becomes an
    // object.
    const std::size_t length = lua_rawlen(L, index);
    json_object* tree =
        length > 0 ? json_object_new_array_ext(int(length)) : json_object_new_object();
    // The nil asks lua_next for the first entry. Popping one slot drops the value and leaves the
    // key, which the next lua_next needs to go on from.
    for (lua_pushnil(L); lua_next(L, index) != 0; lua_pop(L, 1)) {
        // The tree takes over the child's reference below, so only the root has to be released. An
        // array child is placed by its key less one, key 1 at slot 0, whatever order lua_next
        // gives.
        json_object* child = readLua(L, -1);
        if (length > 0)
            json_object_array_put_idx(tree, std::size_t(lua_tointeger(L, -2) - 1), child);
        else
            json_object_object_add(tree, lua_tostring(L, -2), child);
    }
    return tree;
}

// A state holding the file's table, made by pushValue, at stack index 1.
struct TableBench : LuaBench {
    // The read cases must not call settle: it empties the stack, and the table at index 1 has to
    // last for the whole loop.
    explicit TableBench(const InputFile& file) { pushValue(state(), parsedValue(file)); }
};

// The plain form read back from the table a raw call returned.
void walkPlain(lua_State* L, int index, std::vector<Field>& fields) {
    // Clearing keeps the vector's capacity, so later iterations refill it without growing it
    // again. The index must be absolute, since the walk pushes above the table.
    fields.clear();
    for (lua_pushnil(L); lua_next(L, index) != 0; lua_pop(L, 1)) {
        Field f;
        // The type is tested first because lua_tostring would turn a number key into a string in
        // place and confuse lua_next. An item's key stays empty, as in plainForm.
        if (lua_type(L, -2) == LUA_TSTRING) f.key = lua_tostring(L, -2);
        f.type = lua_type(L, -1);
        switch (f.type) {
            case LUA_TBOOLEAN:
                f.integer = lua_toboolean(L, -1);
                break;
            case LUA_TNUMBER:
                f.isInteger = lua_isinteger(L, -1);
                if (f.isInteger)
                    f.integer = lua_tointeger(L, -1);
                else
                    f.number = lua_tonumber(L, -1);
                break;
            case LUA_TSTRING: {
                std::size_t length = 0;
                const char* text = lua_tolstring(L, -1, &length);
                // Copied because Lua's pointer holds only while the string is alive, and the
                // fields are still used after the value is popped.
                f.text.assign(text, length);
                break;
            }
            // Other types, nested tables among them, are recorded by type alone; the walk does not
            // go down into them.
            default:
                break;
        }
        fields.push_back(std::move(f));
    }
}

void registerCases() {
    describeFamily("lua_read", "Lua tables to Value (toValue), tables made by pushValue",
                   "floor 1.2");
    describeFamily("lua_call_result",
                   "scriptCallFunctionResult with a small Array, the handler returning it", "none");

    addCase("lua_read", Role::Olvane, "Olvane toValue", "json",
            [](benchmark::State& state, const InputFile& file) {
                TableBench lua(file);
                for (auto _ : state) {
                    // Built and destroyed in each iteration, so freeing the tree is timed here as
                    // it is for json-c below.
                    Value read;
                    if (!toValue(lua.state(), 1, read)) {
                        state.SkipWithError("toValue refused the table");
                        // SkipWithError does not end the loop by itself, so the break is needed.
                        break;
                    }
                    benchmark::DoNotOptimize(read);
                }
            });
    addCase("lua_read", Role::Floor, "lua_next walk into json-c", "json",
            [](benchmark::State& state, const InputFile& file) {
                TableBench lua(file);
                for (auto _ : state) {
                    json_object* tree = readLua(lua.state(), 1);
                    benchmark::DoNotOptimize(tree);
                    // Drops the only reference, which frees the whole tree within the timed loop.
                    json_object_put(tree);
                }
            });

    addCase(
        "lua_call_result", Role::Olvane, "scriptCallFunctionResult", "json",
        [](benchmark::State& state, const InputFile& file) {
            const Value& argument = callArgument(file);
            CallBench lua;
            uint64_t n = 0;
            for (auto _ : state) {
                Value result;
                benchmark::DoNotOptimize(scriptCallFunctionResult("onEvent", argument, &result));
                lua.settle(n++, collectEveryCall);
            }
            state.SetItemsProcessed(int64_t(state.iterations()));
        });
    addCase("lua_call_result", Role::Scale, "scriptCallFunction, no result", "json", runScriptCall);
    addCase("lua_call_result", Role::Floor, "raw C API call, result walked", "json",
            [](benchmark::State& state, const InputFile& file) {
                const std::vector<Field> argument = plainForm(callArgument(file));
                // Kept outside the loop so that its storage is reused from one call to the next.
                std::vector<Field> result;
                CallBench lua;
                lua_State* L = lua.state();
                uint64_t n = 0;
                for (auto _ : state) {
                    lua_getglobal(L, "Olvane");
                    lua_getfield(L, -1, "onEvent");
                    pushPlain(L, argument);
                    // The Olvane table stays at index 1, and the call replaces the function and
                    // its argument with one result at index 2, so lua_gettop gives walkPlain the
                    // absolute index it needs. A failed call or a result that is no table skips
                    // the walk, and result keeps what it held. settle then clears both slots.
                    if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TTABLE)
                        walkPlain(L, lua_gettop(L), result);
                    benchmark::DoNotOptimize(result);
                    lua.settle(n++, collectEveryCall);
                }
                state.SetItemsProcessed(int64_t(state.iterations()));
            });
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
