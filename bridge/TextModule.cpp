#include "bridge/TextModule.h"

#include <climits>
#include <exception>
#include <string>

#include "bridge/LuaCompat.h"
#include "bridge/ValuePusher.h"
#include "bridge/ValueReader.h"
#include "serial/XmlLoss.h"
#include "value/TextError.h"
#include "value/Value.h"

namespace olvane {
namespace {

// What a call hands back to Lua: a Value, a text, or nil and a message.
// Its C++ objects must be gone before Lua's error path is taken (a longjmp
// would skip their destructors), so Lua values are pushed under protection.
struct Outcome {
    enum { Decoded, Encoded, Failed } kind = Failed;
    Value value;
    std::string text;  // Encoded: the text; Failed: the message
};

int pushOutcome(lua_State* L) {
    const Outcome& outcome = *static_cast<const Outcome*>(lua_touserdata(L, 1));
    switch (outcome.kind) {
        case Outcome::Decoded:
            pushValue(L, outcome.value);
            return 1;
        case Outcome::Encoded:
            lua_pushlstring(L, outcome.text.data(), outcome.text.size());
            return 1;
        case Outcome::Failed:
            break;
    }
    lua_pushnil(L);
    lua_pushlstring(L, outcome.text.data(), outcome.text.size());
    return 2;
}

SerialFormat formatOf(lua_State* L) {
    return static_cast<SerialFormat>(lua_tointeger(L, lua_upvalueindex(1)));
}

void decodeText(const char* text, std::size_t length, SerialFormat format, Outcome& outcome) {
    TextError error;
    const bool read = length <= std::size_t(INT32_MAX)
                          ? outcome.value.fromBuffer(text, int32_t(length), format, error)
                          : outcome.value.fromText(std::string(text, length), format, error);
    if (read) {
        outcome.kind = Outcome::Decoded;
    } else {
        outcome.text = error.message();
    }
}

void encodeValue(lua_State* L, SerialFormat format, TextStyle style, Outcome& outcome) {
    std::string error;
    if (!toValue(L, 1, outcome.value, &error)) {
        outcome.text = error;
        return;
    }
    // Refuse rather than leave a part out without a word.
    if (format == Xml) {
        const std::string loss = xmlLoss(outcome.value);
        if (!loss.empty()) {
            outcome.text = "XML cannot hold " + loss;
            return;
        }
    }
    outcome.text = outcome.value.toText(format, style);
    if (outcome.text.empty()) {
        outcome.text = std::string("cannot be written as ") + formatName(format);
        return;
    }
    outcome.kind = Outcome::Encoded;
}

// Runs work on a fresh Outcome and pushes what it gave; returns the number of
// results. Out of memory on the C++ side or while pushing takes Lua's error
// path once the Outcome is gone.
template <typename Work>
int deliver(lua_State* L, Work work) {
    luaL_checkstack(L, 4, nullptr);
    const int top = lua_gettop(L);
    int status = LUA_OK;
    bool noMemory = false;
    {
        Outcome outcome;
        try {
            work(outcome);
        } catch (const std::exception&) {
            noMemory = true;
        }
        if (!noMemory) {
            lua_pushcfunction(L, pushOutcome);
            lua_pushlightuserdata(L, &outcome);
            status = lua_pcall(L, 1, LUA_MULTRET, 0);
        }
    }
    if (noMemory) return luaL_error(L, "not enough memory");
    if (status != LUA_OK) return lua_error(L);
    return lua_gettop(L) - top;
}

int decode(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const SerialFormat format = formatOf(L);
    return deliver(L, [&](Outcome& outcome) { decodeText(text, length, format, outcome); });
}

int encode(lua_State* L) {
    TextStyle style = TextStyle::Compact;
    if (!lua_isnoneornil(L, 2)) {
        luaL_checktype(L, 2, LUA_TTABLE);
        lua_getfield(L, 2, "pretty");
        if (lua_toboolean(L, -1)) style = TextStyle::Pretty;
        lua_pop(L, 1);
    }
    const SerialFormat format = formatOf(L);
    return deliver(L, [&](Outcome& outcome) { encodeValue(L, format, style, outcome); });
}

const luaL_Reg functions[] = {{"decode", decode}, {"encode", encode}, {nullptr, nullptr}};

}  // namespace

int openTextModule(lua_State* L, SerialFormat format) {
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, format);
    luaL_setfuncs(L, functions, 1);
    return 1;
}

}  // namespace olvane
