// Olvane.json when Lua runs out of memory: a sweep of allocation budgets over
// each function, every step either giving the full result or taking Lua's
// error path with its memory message, the stack as it was, and no C++ memory
// left behind once the state is closed (the reader's tape and copy, the
// writer's entries: a step that skipped their destructors would leave them).

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "LuaBudget.h"
#include "bridge/LuaCompat.h"
#include "tests/HeapInUse.h"

namespace {

// Each case is a Lua chunk run with the module as the global json; it
// returns true when the call gave what it must.
struct Case {
    const char* name;
    const char* chunk;
};

const Case cases[] = {
    {"decode", R"(
        local t = json.decode('{"list": [1, 2.5, {"name": "x", "n": null}], "s": "caf\\u00e9",' ..
                              ' "e": [], "o": {}, "big": 9007199254740993}')
        return t.list[3].name == "x" and t.list[3].n == json.null and t.s == "caf\xc3\xa9" and
               getmetatable(t.e) == json.array_mt and next(t.o) == nil)"},
    {"decode refusing", R"(
        local t, why = json.decode('[1, 2, {"a": ]')
        return t == nil and why == "1:14: invalid value")"},
    {"lines", R"(
        local seen = {}
        for n, value, why in json.lines('{"a": [1, 2]}\n{"b": }\n[3]') do
          seen[n] = value or why
        end
        return seen[1].a[2] == 2 and seen[2] == "2:7: invalid value" and seen[3][1] == 3)"},
    {"encode", R"(
        local many = {}
        for i = 1, 100 do many["key" .. i] = {i, "v" .. i} end
        local text = json.encode({id = 7, tags = {"a", "b"}, nested = {{x = 1.5}, json.null},
                                  name = ("n"):rep(60), [("k"):rep(50)] = true, many = many},
                                 {pretty = true})
        return text ~= nil and json.decode(text).nested[1].x == 1.5)"},
    {"encode refusing", R"(
        local text, why = json.encode({a = {b = {c = print}}, [("k"):rep(50)] = {1, 2}})
        return text == nil and why == "a function at a.b.c")"},
};

// A state with the module as the global json and the case's chunk in the
// registry under *chunk, run once in full.
lua_State* openState(LuaBudget& budget, const Case& c, int* chunk) {
    lua_State* L = lua_newstate(budgetedAlloc, &budget);
    if (L == nullptr) return nullptr;
    luaL_openlibs(L);
    luaL_requiref(L, "json", luaopen_Olvane_json, 1);
    lua_pop(L, 1);
    EXPECT_EQ(luaL_loadstring(L, c.chunk), LUA_OK) << lua_tostring(L, -1);
    *chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_rawgeti(L, LUA_REGISTRYINDEX, *chunk);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
    EXPECT_TRUE(lua_toboolean(L, -1)) << c.name << " gives the wrong result";
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return L;
}

void sweep(const Case& c) {
    // A state opened and closed first, so that what the process makes once
    // (simdjson's choice of implementation, stdio's buffers) is made.
    int chunk = LUA_NOREF;
    {
        LuaBudget budget;
        lua_State* L = openState(budget, c, &chunk);
        ASSERT_NE(L, nullptr);
        lua_close(L);
    }
    const std::size_t heapBefore = olvane::testing::heapInUse();
    LuaBudget budget;
    lua_State* L = openState(budget, c, &chunk);
    ASSERT_NE(L, nullptr);
    if (::testing::Test::HasFailure()) return lua_close(L);
    const int top = lua_gettop(L);

    int failedSteps = 0;
    bool succeeded = false;
    for (std::size_t extra = 0; extra < 256 * 1024 && !succeeded; extra += 24) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCSTOP, 0);  // a collection inside the step would blur the budget
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        budget.limit = budget.used + extra;
        const int status = lua_pcall(L, 0, 1, 0);
        budget.limit = std::numeric_limits<std::size_t>::max();
        lua_gc(L, LUA_GCRESTART, 0);
        if (status == LUA_OK) {
            EXPECT_TRUE(lua_toboolean(L, -1)) << c.name << " at budget +" << extra;
            succeeded = true;
        } else {
            EXPECT_STREQ(lua_tostring(L, -1), "not enough memory")
                << c.name << " at budget +" << extra << ", status " << status;
            ++failedSteps;
        }
        ASSERT_EQ(lua_gettop(L), top + 1) << c.name << " at budget +" << extra;
        lua_settop(L, top);
    }
    lua_close(L);
    // Lua has given back all it took; what is left the module's C++ side kept.
    // A step that skipped the C++ side's destructors would leave its tape
    // block (64 KiB) or its entries, over tens to thousands of steps: many
    // times this slack, which glibc's caches of freed blocks stay below
    // (valgrind_json_module_faults and LeakSanitizer count exactly).
    constexpr std::size_t kSlack = 256 * 1024;
    EXPECT_LE(olvane::testing::heapInUse(), heapBefore + kSlack) << c.name << ": C++ memory left";
    EXPECT_TRUE(succeeded) << c.name;
    EXPECT_GT(failedSteps, 0) << c.name << ": the sweep never ran out of memory";
    std::printf("%s: %d steps took Lua's error path before the call went through\n", c.name,
                failedSteps);
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class JsonOutOfMemory : public ::testing::TestWithParam<Case> {};

TEST_P(JsonOutOfMemory, EveryBudgetSucceedsOrTakesLuasErrorPathLeavingNothing) {
    sweep(GetParam());
}

std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name;
    for (const char* p = param.param.name; *p != '\0'; ++p) name += *p == ' ' ? '_' : *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Functions, JsonOutOfMemory, ::testing::ValuesIn(cases), caseName);

}  // namespace
