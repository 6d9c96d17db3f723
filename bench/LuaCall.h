#pragma once
// What the call families share: the argument a host hands to an event
// handler, in Olvane's form and in a host's own plain one, and a state with
// the module open and a handler that hands its argument back.

#include <Olvane.h>

#include <string>
#include <vector>

#include "BenchCase.h"
#include "LuaBench.h"
#include "OlvaneTree.h"
#include "zemScript.h"

namespace olvane::bench {

// The argument of the call family: the first Array of the file, depth first in
// the order pushValue walks, that holds 2 to 16 scalars and nothing else. A
// small record of real data, as a host would hand to an event handler.
inline const Value* smallArray(const Value& value) {
    if (!value.isArray()) return nullptr;
    uint32_t count = value.itemCount() + value.memberCount();
    bool flat = count >= 2 && count <= 16;
    for (uint32_t i = 0; flat && i < value.itemCount(); ++i) flat = !value.item(i).isArray();
    for (auto it = value.memberBegin(); flat && it != value.memberEnd(); ++it)
        flat = !it->second.isArray();
    if (flat) return &value;
    for (uint32_t i = 0; i < value.itemCount(); ++i)
        if (const Value* found = smallArray(value.item(i))) return found;
    for (auto it = value.memberBegin(); it != value.memberEnd(); ++it)
        if (const Value* found = smallArray(it->second)) return found;
    return nullptr;
}

inline const Value& callArgument(const InputFile& file) {
    const Value* found = smallArray(parsedValue(file));
    return found ? *found : parsedValue(file);
}

// The same argument in the host's own plain form, for the raw call.
struct Field {
    std::string key;      // empty for an item
    int type = LUA_TNIL;  // LUA_TNIL, LUA_TBOOLEAN, LUA_TNUMBER (integer or float), LUA_TSTRING
    bool isInteger = false;
    lua_Integer integer = 0;
    lua_Number number = 0;
    std::string text;
};

inline std::vector<Field> plainForm(const Value& value) {
    std::vector<Field> fields;
    auto add = [&](const std::string& key, const Value& v) {
        Field f;
        f.key = key;
        f.type = LUA_TNIL;
        switch (v.type()) {
            case Boolean:
                f.type = LUA_TBOOLEAN;
                f.integer = v.asBool();
                break;
            case Integer:
                f.type = LUA_TNUMBER;
                f.isInteger = true;
                f.integer = v.asInt();
                break;
            case Number:
                f.type = LUA_TNUMBER;
                f.number = v.asNumber();
                break;
            case String:
                f.type = LUA_TSTRING;
                f.text = v.asString();
                break;
            default:
                break;
        }
        fields.push_back(f);
    };
    for (uint32_t i = 0; i < value.itemCount(); ++i) add(std::string(), value.item(i));
    for (auto it = value.memberBegin(); it != value.memberEnd(); ++it) add(it->first, it->second);
    return fields;
}

inline void pushPlain(lua_State* L, const std::vector<Field>& fields) {
    lua_createtable(L, 0, 0);
    lua_Integer index = 0;
    for (const Field& f : fields) {
        switch (f.type) {
            case LUA_TBOOLEAN:
                lua_pushboolean(L, int(f.integer));
                break;
            case LUA_TNUMBER:
                if (f.isInteger)
                    lua_pushinteger(L, f.integer);
                else
                    lua_pushnumber(L, f.number);
                break;
            case LUA_TSTRING:
                lua_pushstring(L, f.text.c_str());
                break;
            default:
                lua_pushnil(L);
                break;
        }
        if (f.key.empty())
            lua_rawseti(L, -2, ++index);
        else
            lua_setfield(L, -2, f.key.c_str());
    }
}

// A state with the module open and a handler that reads its argument.
struct CallBench : LuaBench {
    CallBench() {
        lua_State* L = state();
        lua_pushcfunction(L, luaopen_Olvane);
        lua_call(L, 0, 0);
        zemSetScriptContext(L);
        if (luaL_dostring(L, "Olvane.onEvent = function(event) return event end") != LUA_OK)
            lua_error(L);
    }
    ~CallBench() { zemSetScriptContext(nullptr); }
};

// Calls between full garbage collections, so that garbage does not pile up.
constexpr uint64_t collectEveryCall = 1024;

// The host's call of an event handler with the file's call argument.
inline void runScriptCall(benchmark::State& state, const InputFile& file) {
    const Value& argument = callArgument(file);
    CallBench lua;
    uint64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scriptCallFunction("onEvent", argument));
        lua.settle(n++, collectEveryCall);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The floor of the call families: the lookup and a lua_pcall with the
// argument pushed by hand from the host's own plain form.
inline void runRawCall(benchmark::State& state, const InputFile& file) {
    const std::vector<Field> argument = plainForm(callArgument(file));
    CallBench lua;
    lua_State* L = lua.state();
    uint64_t n = 0;
    for (auto _ : state) {
        lua_getglobal(L, "Olvane");
        lua_getfield(L, -1, "onEvent");
        pushPlain(L, argument);
        benchmark::DoNotOptimize(lua_pcall(L, 1, 0, 0));
        lua.settle(n++, collectEveryCall);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace olvane::bench
