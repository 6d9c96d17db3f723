// Olvane.json and Olvane.xml as a Lua script uses them, beside the modules a
// Lua user would pick instead: lua-cjson and dkjson for JSON, lua-expat's
// lxp.lom for XML. Every side is called the same way, through lua_pcall. The
// json-c and pugixml work alone is shown for scale: what the text layers
// underneath cost, the share of the time that Olvane cannot go below.

#include <Olvane.h>
#include <json-c/json.h>

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "BenchCase.h"
#include "LuaBench.h"
#include "OlvaneTree.h"
#include "bridge/ValuePusher.h"

namespace olvane::bench {
namespace {

// A state with one Lua function to call (its registry reference) and the
// input it is called with at stack index 1.
class ModuleBench : public LuaBench {
  public:
    // function: a Lua expression giving the function, e.g. require("cjson").encode.
    ModuleBench(benchmark::State& state, const char* function) {
        lua_State* L = this->state();
        luaL_requiref(L, "Olvane.json", luaopen_Olvane_json, 0);
        luaL_requiref(L, "Olvane.xml", luaopen_Olvane_xml, 0);
        lua_settop(L, 0);
        if (luaL_dostring(L, (std::string("return ") + function).c_str()) != LUA_OK ||
            !lua_isfunction(L, -1)) {
            state.SkipWithError((std::string("cannot load ") + function).c_str());
            ok_ = false;
        }
        function_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    bool ok() const { return ok_; }

    // Calls the function on the input at index 1; false when it raised.
    bool call() {
        lua_State* L = state();
        lua_rawgeti(L, LUA_REGISTRYINDEX, function_);
        lua_pushvalue(L, 1);
        const bool ran = lua_pcall(L, 1, 1, 0) == LUA_OK;
        lua_settop(L, 1);
        return ran;
    }

    void collect(uint64_t iteration) {
        if (iteration % 8 == 7) lua_gc(state(), LUA_GCCOLLECT, 0);
    }

  private:
    int function_ = LUA_NOREF;
    bool ok_ = true;
};

enum class Input { Table, Text };

Body callWith(const char* function, Input input) {
    return [function, input](benchmark::State& state, const InputFile& file) {
        ModuleBench lua(state, function);
        if (!lua.ok()) return;
        if (input == Input::Table)
            pushValue(lua.state(), parsedValue(file));
        else
            lua_pushlstring(lua.state(), file.text.data(), file.text.size());
        if (!lua.call()) {
            state.SkipWithError(lua_tostring(lua.state(), -1));
            return;
        }
        uint64_t n = 0;
        for (auto _ : state) {
            lua.call();
            lua.collect(n++);
        }
    };
}

struct JsonPut {
    void operator()(json_object* object) const { json_object_put(object); }
};

void registerCases() {
    describeFamily("lua_encode", "Lua tables to JSON text (encode), tables made by pushValue",
                   "none");
    describeFamily("lua_xml_decode", "XML text to Lua tables (decode)", "none");

    addCase("lua_encode", Role::Olvane, "Olvane.json.encode", "json",
            callWith("require('Olvane.json').encode", Input::Table));
    addCase("lua_encode", Role::Peer, "lua-cjson encode", "json",
            callWith("(function() local c = require('cjson') c.encode_sparse_array(true) "
                     "return c.encode end)()",
                     Input::Table));
    addCase("lua_encode", Role::Peer, "dkjson encode", "json",
            callWith("require('dkjson').encode", Input::Table));
    addCase("lua_encode", Role::Scale, "json-c print alone", "json",
            [](benchmark::State& state, const InputFile& file) {
                std::unique_ptr<json_object, JsonPut> tree(json_tokener_parse(file.text.c_str()));
                for (auto _ : state)
                    benchmark::DoNotOptimize(
                        json_object_to_json_string_ext(tree.get(), JSON_C_TO_STRING_SPACED));
            });

    // Beside fromText + pushValue and lua-cjson in the existing JSON table.
    addCase("lua_decode", Role::Olvane, "Olvane.json.decode", "json",
            callWith("require('Olvane.json').decode", Input::Text));
    addCase("lua_decode", Role::Peer, "dkjson decode", "json",
            callWith("require('dkjson').decode", Input::Text));
    addCase("lua_decode", Role::Scale, "json-c parse alone", "json",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    json_tokener* tokener = json_tokener_new();
                    json_object* tree = json_tokener_parse_ex(tokener, file.text.c_str(),
                                                              int(file.text.size()) + 1);
                    json_tokener_free(tokener);
                    benchmark::DoNotOptimize(tree);
                    json_object_put(tree);
                }
            });

    addCase("lua_xml_decode", Role::Olvane, "Olvane.xml.decode", "xml",
            callWith("require('Olvane.xml').decode", Input::Text));
    addCase("lua_xml_decode", Role::Peer, "lua-expat lxp.lom", "xml",
            callWith("require('lxp.lom').parse", Input::Text));
    addCase(
        "lua_xml_decode", Role::Scale, "pugixml parse alone", "xml",
        [](benchmark::State& state, const InputFile& file) {
            for (auto _ : state) {
                pugi::xml_document document;
                benchmark::DoNotOptimize(document.load_buffer(file.text.data(), file.text.size()));
            }
        });
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
