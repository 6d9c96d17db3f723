// lua-cjson as the peer of reading JSON text into Lua: what a Lua user would
// pick, decoding straight into tables.

#include <lua.hpp>

extern "C" int luaopen_cjson(lua_State* L);

#include "BenchCase.h"
#include "LuaBench.h"

namespace olvane::bench {
namespace {

void registerCases() {
    addCase("lua_decode", Role::Peer, "lua-cjson decode", "json",
            [](benchmark::State& state, const InputFile& file) {
                LuaBench lua;
                lua_State* L = lua.state();
                luaL_requiref(L, "cjson", luaopen_cjson, 0);
                lua_getfield(L, -1, "decode");
                int decode = luaL_ref(L, LUA_REGISTRYINDEX);
                lua_settop(L, 0);
                uint64_t n = 0;
                for (auto _ : state) {
                    lua_rawgeti(L, LUA_REGISTRYINDEX, decode);
                    lua_pushlstring(L, file.text.data(), file.text.size());
                    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
                        state.SkipWithError(lua_tostring(L, -1));
                        break;
                    }
                    lua.settle(n++, 8);
                }
            });
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
