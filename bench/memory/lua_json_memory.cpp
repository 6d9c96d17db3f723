// memory-lua_json [--mode M] FILE.json: JSON text to Lua tables in a Lua
// state, the input already a Lua string there.
//   olvane    Olvane.json.decode
//   cjson     lua-cjson's decode: the bound, 1.2 times its heap peak
//   dkjson    dkjson's decode
//   simdjson  simdjson's DOM parse alone, for scale: the parser Olvane.json
//             does not use, for the memory its tape takes

#include <Olvane.h>
#include <simdjson.h>

#include <memory>

#include "bridge/LuaCompat.h"
#include "memory/MemoryProbe.h"

namespace {

// A state with the three modules and the text, made before the measurement.
struct Decoding {
    lua_State* L = nullptr;
    int result = LUA_NOREF;

    void prepare(const std::string& text, const char* module) {
        L = luaL_newstate();
        luaL_openlibs(L);
        luaL_requiref(L, "Olvane.json", luaopen_Olvane_json, 0);
        lua_settop(L, 0);
        lua_getglobal(L, "require");
        lua_pushstring(L, module);
        lua_call(L, 1, 1);
        lua_getfield(L, -1, "decode");
        lua_replace(L, 1);
        lua_settop(L, 1);
        lua_pushlstring(L, text.data(), text.size());
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    // The tree, kept in the registry; what else the call made is collected.
    bool read() {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK || lua_isnil(L, -1)) return false;
        result = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_gc(L, LUA_GCCOLLECT, 0);
        return true;
    }
    void release() {
        lua_close(L);
        L = nullptr;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Decoding decoding;
    std::unique_ptr<simdjson::dom::parser> parser;
    auto decoder = [&](const char* module) {
        return [&decoding, module](const std::string& text) { decoding.prepare(text, module); };
    };
    auto read = [&](const std::string&) { return decoding.read(); };
    auto release = [&] { decoding.release(); };
    return olvane::bench::measureReading(
        argc, argv,
        {{"olvane", "olvane", "Olvane.json.decode", "", read, release, decoder("Olvane.json")},
         {"cjson", "peer", "lua-cjson decode", "peak-ratio 1.2", read, release, decoder("cjson")},
         {"dkjson", "peer", "dkjson decode", "", read, release, decoder("dkjson")},
         {"simdjson", "scale", "simdjson DOM alone", "",
          [&](const std::string& text) {
              parser = std::make_unique<simdjson::dom::parser>();
              return parser->parse(text.data(), text.size()).error() == simdjson::SUCCESS;
          },
          [&] { parser.reset(); }}},
        "json", "lua_json_memory", "Memory: JSON text to Lua tables");
}
