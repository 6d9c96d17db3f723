// Olvane.json and Olvane.xml as a Lua script uses them, beside the modules a
// Lua user would pick instead: lua-cjson and dkjson for JSON, lua-expat's
// lxp.lom for XML. Every side is called the same way, through lua_pcall.
// The libraries underneath are shown alone for scale: RapidJSON reading the
// text as Olvane.json has it read (its share of decode and lines), writing
// from its own tree, json-c and pugixml parsing.

#include <Olvane.h>
#include <json-c/json.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "BenchCase.h"
#include "LuaBench.h"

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
        lua_settop(L, ran ? 1 : 2);
        return ran;
    }

    void collect(uint64_t iteration) {
        if (iteration % 8 == 7) lua_gc(state(), LUA_GCCOLLECT, 0);
    }

  private:
    int function_ = LUA_NOREF;
    bool ok_ = true;
};

// What the function is called with: the file's text, or the tables
// Olvane.json.decode makes of it.
enum class Input { Text, Decoded };

Body callWith(const char* function, Input input) {
    return [function, input](benchmark::State& state, const InputFile& file) {
        ModuleBench lua(state, function);
        if (!lua.ok()) return;
        lua_State* L = lua.state();
        if (input == Input::Decoded) {
            lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
            lua_getfield(L, -1, "Olvane.json");
            lua_getfield(L, -1, "decode");
            lua_pushlstring(L, file.text.data(), file.text.size());
            lua_call(L, 1, 1);
            lua_replace(L, 1);
            lua_settop(L, 1);
        } else {
            lua_pushlstring(L, file.text.data(), file.text.size());
        }
        if (!lua.call()) {
            state.SkipWithError(lua_tostring(L, -1));
            return;
        }
        uint64_t n = 0;
        for (auto _ : state) {
            lua.call();
            lua.collect(n++);
        }
    };
}

// RapidJSON reading the text as Olvane.json has it read: a copy to read in
// place, simdjson's UTF-8 check, the iterative reader with numbers as text,
// and from_chars on each number. Nothing is kept.
class ReadAlone : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ReadAlone> {
  public:
    bool RawNumber(const char* text, rapidjson::SizeType size, bool) {
        double value = 0;
        long long whole = 0;
        if (std::from_chars(text, text + size, whole).ptr != text + size)
            std::from_chars(text, text + size, value);
        sum_ += value + double(whole);
        return true;
    }
    bool String(const char*, rapidjson::SizeType size, bool) { return count(size); }
    bool Key(const char*, rapidjson::SizeType size, bool) { return count(size); }
    bool Default() { return count(1); }
    bool StartObject() { return count(1); }
    bool StartArray() { return count(1); }
    bool EndObject(rapidjson::SizeType) { return count(1); }
    bool EndArray(rapidjson::SizeType) { return count(1); }

    // Reads every text of text, one after another; false at a fault.
    bool read(const std::string& text) {
        copy_.assign(text.begin(), text.end());
        copy_.resize(text.size() + 16, '\0');
        if (!simdjson::validate_utf8(text.data(), text.size())) return false;
        rapidjson::InsituStringStream stream(copy_.data());
        rapidjson::Reader reader;
        constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag |
                                   rapidjson::kParseNumbersAsStringsFlag |
                                   rapidjson::kParseStopWhenDoneFlag;
        while (stream.Tell() < text.size()) {
            if (reader.Parse<flags>(stream, *this).IsError()) return false;
            while (stream.Tell() < text.size() && std::strchr(" \t\r\n", stream.Peek()) != nullptr)
                stream.Take();
        }
        benchmark::DoNotOptimize(sum_);
        return true;
    }

  private:
    bool count(std::size_t n) {
        sum_ += double(n);
        return true;
    }

    std::string copy_;
    double sum_ = 0;
};

void readAlone(benchmark::State& state, const InputFile& file) {
    ReadAlone reader;
    if (!reader.read(file.text)) {
        state.SkipWithError("RapidJSON cannot read the file");
        return;
    }
    for (auto _ : state) reader.read(file.text);
}

void registerCases() {
    describeFamily("lua_json_decode",
                   "JSON text to Lua tables: Olvane.json.decode beside lua-cjson and dkjson",
                   "peer 0.8");
    describeFamily("lua_encode",
                   "Lua tables to JSON text: Olvane.json.encode beside lua-cjson and dkjson, on "
                   "the tables Olvane.json.decode makes",
                   "peer 0.8");
    describeFamily("lua_json_lines",
                   "JSON lines to Lua tables: Olvane.json.lines over 100,000 events beside a "
                   "Lua loop of cjson.decode per line",
                   "none");
    describeFamily("lua_xml_decode", "XML text to Lua tables (decode)", "none");

    addCase("lua_json_decode", Role::Olvane, "Olvane.json.decode", "json",
            callWith("require('Olvane.json').decode", Input::Text));
    addCase("lua_json_decode", Role::Peer, "lua-cjson decode", "json",
            callWith("require('cjson').decode", Input::Text));
    addCase("lua_json_decode", Role::Peer, "dkjson decode", "json",
            callWith("require('dkjson').decode", Input::Text));
    addCase("lua_json_decode", Role::Scale, "RapidJSON reading alone", "json", readAlone);

    addCase("lua_encode", Role::Olvane, "Olvane.json.encode", "json",
            callWith("require('Olvane.json').encode", Input::Decoded));
    addCase("lua_encode", Role::Peer, "lua-cjson encode", "json",
            callWith("(function() local c = require('cjson') c.encode_sparse_array(true) "
                     "return c.encode end)()",
                     Input::Decoded));
    // json.null is no null of dkjson's: its exception hook writes it as one.
    addCase("lua_encode", Role::Peer, "dkjson encode", "json",
            callWith("(function() local d = require('dkjson') "
                     "local o = {exception = function() return 'null' end} "
                     "return function(v) return d.encode(v, o) end end)()",
                     Input::Decoded));
    addCase("lua_encode", Role::Scale, "RapidJSON Writer alone", "json",
            [](benchmark::State& state, const InputFile& file) {
                // Writing the same document from a RapidJSON DOM: a writer's cost
                // with no Lua table to walk.
                rapidjson::Document document;
                document.Parse<rapidjson::kParseFullPrecisionFlag>(file.text.c_str());
                for (auto _ : state) {
                    rapidjson::StringBuffer buffer;
                    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                    document.Accept(writer);
                    benchmark::DoNotOptimize(buffer.GetString());
                }
            });

    addCase("lua_json_lines", Role::Olvane, "Olvane.json.lines", "jsonl",
            callWith("(function() local lines = require('Olvane.json').lines "
                     "return function(text) local n = 0 "
                     "for _, event in lines(text) do n = n + 1 end return n end end)()",
                     Input::Text));
    addCase("lua_json_lines", Role::Peer, "lua-cjson decode per line", "jsonl",
            callWith("(function() local decode = require('cjson').decode "
                     "return function(text) local n = 0 "
                     "for line in text:gmatch('[^\\n]+') do local event = decode(line) n = n + 1 "
                     "end return n end end)()",
                     Input::Text));
    addCase("lua_json_lines", Role::Scale, "RapidJSON reading alone", "jsonl", readAlone);

    // Beside fromText + pushValue and lua-cjson in the table of the host's road.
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
