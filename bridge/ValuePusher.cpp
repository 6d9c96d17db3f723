#include "bridge/ValuePusher.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "bridge/LuaCompat.h"
#include "bridge/PushRefusal.h"
#include "value/ValueAccess.h"

namespace olvane {

const char detail::pushRefusal[] =
    "Olvane: cannot convert a Value nested this deeply: no more Lua stack room";

namespace {

// Each open table holds its own slot and one for the value being stored into
// it; the rest keeps room for the error message when Lua refuses a level, and
// for the work list below.
constexpr int kRoomPerTable = 2 + 6;

// One open table: where its walk stands, and where it goes in its parent.
struct Level {
    const Value* items;
    uint32_t nextItem;
    uint32_t itemCount;
    MemberMap::const_iterator member;
    MemberMap::const_iterator memberEnd;
    const char* name;  // the parent's key: this member name, or null for an item
    lua_Integer key;   // the parent's key when name is null
};
static_assert(std::is_trivially_copyable_v<Level>, "levels move by memcpy");

// Levels of an ordinary tree live on the C stack; deeper ones move to a
// userdata, which Lua's error path frees with the tables.
constexpr uint32_t kLocalLevels = 32;

// The payloads are read in place: a call per scalar would cost as much as
// the push of a small record.
void pushScalar(lua_State* L, const Value& value) {
    switch (value.type()) {
        case Boolean:
            lua_pushboolean(L, detail::ValueAccess::flag(value));
            break;
        case Integer:
            lua_pushinteger(L, lua_Integer(detail::ValueAccess::integer(value)));
            break;
        case Number:
            lua_pushnumber(L, lua_Number(detail::ValueAccess::number(value)));
            break;
        case String:
            // The String's own bytes, not a copy a Lua error could strand.
            lua_pushstring(L, detail::ValueAccess::string(value).c_str());
            break;
        default:
            lua_pushnil(L);
            break;
    }
}

// Pushes the new table of array and makes its level at where.
Level& openTable(lua_State* L, const Value& array, Level* where) {
    if (!lua_checkstack(L, kRoomPerTable)) luaL_error(L, "%s", detail::pushRefusal);
    lua_createtable(L, 0, 0);
    // Items are contiguous: walk them from the first.
    const ArrayData& data = detail::ValueAccess::array(array);
    return *new (where) Level{
        data.items.data(), 0, uint32_t(data.items.size()), data.members.begin(), data.members.end(),
        nullptr,           0};
}

// Stores the value on top into the table below it, under level's key.
void storeInParent(lua_State* L, const Level& level) {
    if (level.name != nullptr)
        lua_setfield(L, -2, level.name);
    else
        lua_rawseti(L, -2, level.key);
}

}  // namespace

// One loop, no C stack per level: the same Lua calls in the same order as a
// walk that recursed into each Array, items first, then members in name
// order. No local here owns anything: a Lua error unwinds by longjmp.
int32_t ValuePusher::push(const Value& value) const {
    lua_State* L = L_;
    if (!value.isArray()) {
        pushScalar(L, value);
        return 1;
    }
    // Raw room: a Level is made only when its table opens, so that an
    // ordinary tree does not pay for the 32 it could have.
    alignas(Level) unsigned char local[kLocalLevels * sizeof(Level)];
    Level* levels = reinterpret_cast<Level*>(local);
    uint32_t capacity = kLocalLevels, depth = 0;
    int workSlot = 0;  // the userdata's slot, once levels move there

    openTable(L, value, &levels[depth++]);
    while (true) {
        Level& level = levels[depth - 1];
        const Value* child;
        const char* name = nullptr;
        lua_Integer key = 0;
        if (level.nextItem < level.itemCount) {
            child = &level.items[level.nextItem++];
            key = lua_Integer(level.nextItem);
        } else if (level.member != level.memberEnd) {
            child = &level.member->second;
            name = level.member->first.c_str();
            ++level.member;
        } else {
            // This table is complete.
            if (--depth == 0) break;
            storeInParent(L, level);
            continue;
        }
        if (!child->isArray()) {
            pushScalar(L, *child);
            if (name != nullptr)
                lua_setfield(L, -2, name);
            else
                lua_rawseti(L, -2, key);
            continue;
        }
        if (depth == capacity) {
            // The room asked for with the open table covers this slot.
            capacity *= 2;
            void* grown = lua_newuserdata(L, capacity * sizeof(Level));
            std::memcpy(grown, levels, depth * sizeof(Level));
            levels = static_cast<Level*>(grown);
            if (workSlot == 0) {
                // The root table's slot: the open tables, then the userdata, are above it.
                workSlot = lua_gettop(L) - int(depth);
                lua_insert(L, workSlot);  // below the root table, out of the walk's way
            } else {
                lua_replace(L, workSlot);
            }
        }
        Level& next = openTable(L, *child, &levels[depth++]);
        next.name = name;
        next.key = key;
    }
    if (workSlot != 0) lua_remove(L, workSlot);
    return 1;
}

int32_t pushValue(lua_State* L, const Value& value) {
    return ValuePusher(L).push(value);
}

}  // namespace olvane
