// The bridge families: pushValue beside the plain Lua C API building the same
// tables from a json-c tree, reading text into Lua, and the host's call into a
// script function beside the raw C API call, with the state named or not.

#include <Olvane.h>
#include <json-c/json.h>

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "LuaBench.h"
#include "LuaCall.h"
#include "OlvaneTree.h"
#include "bridge/ValuePusher.h"
#include "zemScript.h"

namespace olvane::bench {
namespace {

// Times the road from host data into Lua: ready trees and JSON text built into Lua tables, and a
// script handler called with a small Array. registerCases names the families and adds their cases,
// and the constant at the end of the file hands registerCases on. In the push cases the tree and
// the Lua state are made before the loop, so only the building and the settle that follows it are
// timed. Each push leaves its table on the stack, and settle clears it before the next iteration.
// Both hand-written push cases share one json-c tree per input file.
struct JsonPut {
    void operator()(json_object* object) const { json_object_put(object); }
};

// The cache goes by the address of the InputFile, so a file must keep its address and its text for
// as long as the cache is used. The cache keeps ownership: callers borrow the pointer and must not
// call json_object_put on it.
json_object* jsonTree(const InputFile& file) {
    static std::map<const InputFile*, std::unique_ptr<json_object, JsonPut>> cache;
    auto& slot = cache[&file];
    // A parse that gives no tree leaves the slot null, so the next call for that file parses
    // again.
    if (!slot) {
        json_tokener* tokener = json_tokener_new();
        if (tokener == nullptr) throw std::bad_alloc();
        slot.reset(json_tokener_parse_ex(tokener, file.text.data(), int(file.text.size())));
        json_tokener_free(tokener);
    }
    return slot.get();
}

// The hand-written build: what a Lua binding of json-c would write. presized
// tells lua_createtable the counts, which the unsized form leaves at 0.
template <bool presized>
void pushJson(lua_State* L, json_object* object) {
    // json-c stands a JSON null as a null pointer, for which json_object_get_type answers
    // json_type_null, so a null child needs no check before the recursion. Whatever the type, one
    // value is left on top of the stack.
    switch (json_object_get_type(object)) {
        case json_type_null:
            lua_pushnil(L);
            return;
        case json_type_boolean:
            lua_pushboolean(L, json_object_get_boolean(object));
            return;
        case json_type_int:
            lua_pushinteger(L, lua_Integer(json_object_get_int64(object)));
            return;
        case json_type_double:
            lua_pushnumber(L, json_object_get_double(object));
            return;
        case json_type_string:
            // Pushed with its length, so a string with a zero byte inside arrives whole.
            lua_pushlstring(L, json_object_get_string(object),
                            std::size_t(json_object_get_string_len(object)));
            return;
        case json_type_array: {
            // Two slots cover the table and one value above it; a nested table asks for its own
            // two in its own call.
            luaL_checkstack(L, 2, nullptr);
            int count = int(json_object_array_length(object));
            lua_createtable(L, presized ? count : 0, 0);
            for (int i = 0; i < count; ++i) {
                // The child lands on top with the table just below, hence -2, and lua_rawseti pops
                // it again. Lua counts from 1, so element 0 goes to key 1. A null element stores
                // nil: [1,null,3] fills keys 1 and 3 only.
                pushJson<presized>(L, json_object_array_get_idx(object, std::size_t(i)));
                lua_rawseti(L, -2, i + 1);
            }
            return;
        }
        case json_type_object: {
            luaL_checkstack(L, 2, nullptr);
            lua_createtable(L, 0, presized ? json_object_object_length(object) : 0);
            // The macro declares key and child itself. A null member sets its field to nil, which
            // makes no entry, so {"a":null} becomes an empty table.
            json_object_object_foreach(object, key, child) {
                pushJson<presized>(L, child);
                lua_setfield(L, -2, key);
            }
            return;
        }
    }
}

// With 8, settle collects after iterations 7, 15, 23 and so on, counted from 0.
constexpr uint64_t collectEveryPush = 8;

void registerCases() {
    describeFamily("lua_push", "Value to Lua tables (pushValue)", "floor 0.9");
    describeFamily("lua_decode", "JSON text to Lua tables (fromText, then pushValue)", "none");
    describeFamily("lua_call", "scriptCallFunction with a small Array, copied each call",
                   "floor 1.5");
    describeFamily("lua_call_named", "callFunction with the same small Array, by reference",
                   "floor 1.3 peer 1.0");

    addCase("lua_push", Role::Olvane, "Olvane pushValue", "json",
            [](benchmark::State& state, const InputFile& file) {
                const Value& value = parsedValue(file);
                LuaBench lua;
                uint64_t n = 0;
                for (auto _ : state) {
                    pushValue(lua.state(), value);
                    lua.settle(n++, collectEveryPush);
                }
            });
    addCase("lua_push", Role::Floor, "C API from json-c, unsized", "json",
            [](benchmark::State& state, const InputFile& file) {
                json_object* tree = jsonTree(file);
                LuaBench lua;
                uint64_t n = 0;
                for (auto _ : state) {
                    pushJson<false>(lua.state(), tree);
                    lua.settle(n++, collectEveryPush);
                }
            });
    addCase("lua_push", Role::Scale, "C API from json-c, presized", "json",
            [](benchmark::State& state, const InputFile& file) {
                json_object* tree = jsonTree(file);
                LuaBench lua;
                uint64_t n = 0;
                for (auto _ : state) {
                    pushJson<true>(lua.state(), tree);
                    lua.settle(n++, collectEveryPush);
                }
            });

    addCase("lua_decode", Role::Olvane, "Olvane fromText + pushValue", "json",
            [](benchmark::State& state, const InputFile& file) {
                LuaBench lua;
                uint64_t n = 0;
                for (auto _ : state) {
                    // Made anew inside the loop, so building and freeing the Value are part of the
                    // time.
                    Value value;
                    value.fromText(file.text, Json);
                    pushValue(lua.state(), value);
                    lua.settle(n++, collectEveryPush);
                }
            });

    addCase("lua_call", Role::Olvane, "scriptCallFunction", "json", runScriptCall);
    addCase("lua_call", Role::Floor, "raw C API call", "json", runRawCall);

    // The same call with the state named: the argument pushed from the host's
    // Value itself, no registry anchor and no handle. sol2, whose call with a
    // table would be the peer here, is not packaged in Debian 12.
    addCase("lua_call_named", Role::Olvane, "callFunction", "json",
            [](benchmark::State& state, const InputFile& file) {
                const Value& argument = callArgument(file);
                CallBench lua;
                uint64_t n = 0;
                for (auto _ : state) {
                    benchmark::DoNotOptimize(callFunction(lua.state(), "onEvent", argument));
                    lua.settle(n++, collectEveryCall);
                }
                // One item is one call, so the reported item rate is calls per second.
                state.SetItemsProcessed(int64_t(state.iterations()));
            });
    addCase("lua_call_named", Role::Floor, "raw C API call", "json", runRawCall);
    // The same function as the Olvane case of lua_call, here as the one to compare with; a change
    // to runScriptCall moves both families.
    addCase("lua_call_named", Role::Peer, "scriptCallFunction", "json", runScriptCall);
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
