#include "bridge/ValuePusher.h"

#include "bridge/LuaCompat.h"
#include "value/ValueAccess.h"

namespace olvane {
namespace {

// Each open table holds its own slot and one for the value being stored into
// it; the rest keeps room for the error message when Lua refuses a level.
constexpr int kRoomPerTable = 2 + 6;

}  // namespace

// No local here owns anything: a Lua error unwinds these frames by longjmp.
int32_t ValuePusher::push(const Value& value) const {
    switch (value.type()) {
        case Null:
            lua_pushnil(L_);
            return 1;
        case Boolean:
            lua_pushboolean(L_, value.asBool());
            return 1;
        case Integer:
            lua_pushinteger(L_, lua_Integer(value.asInt()));
            return 1;
        case Number:
            lua_pushnumber(L_, lua_Number(value.asNumber()));
            return 1;
        case String:
            // The String's own bytes, not a copy a Lua error could strand.
            lua_pushstring(L_, detail::ValueAccess::string(value).c_str());
            return 1;
        case Array:
            break;
    }
    if (!lua_checkstack(L_, kRoomPerTable))
        luaL_error(L_, "Olvane: cannot convert a Value nested this deeply: no more Lua stack room");
    lua_createtable(L_, 0, 0);
    // Items are contiguous: walk them from the first, one read-form call in all.
    const uint32_t count = value.itemCount();
    const Value* items = count != 0 ? &value.item(0) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        push(items[i]);
        lua_rawseti(L_, -2, lua_Integer(i) + 1);
    }
    for (auto it = value.memberBegin(), end = value.memberEnd(); it != end; ++it) {
        push(it->second);
        lua_setfield(L_, -2, it->first.c_str());
    }
    return 1;
}

int32_t pushValue(lua_State* L, const Value& value) {
    return ValuePusher(L).push(value);
}

}  // namespace olvane
