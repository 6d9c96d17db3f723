#include "bridge/ValueReader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/LuaCompat.h"
#include "bridge/LuaKeys.h"
#include "bridge/ValueReaderBound.h"
#include "value/TextRules.h"
#include "value/ValueAccess.h"

namespace olvane {
namespace {

using detail::ValueAccess;

// An open table holds its own slot and its current key; the value read
// under that key takes one more slot above them.
constexpr int kSlotsPerTable = 2;
constexpr int kSlotsAtRoot = 3;

// One table being read. Its key and value live on the Lua stack, so reading
// uses no C stack per level and a place is spelled only when reading fails.
struct Frame {
    ArrayData* data = nullptr;  // the Array this table fills
    const void* id = nullptr;   // the table, for the cycle test
    int table = 0;              // its stack slot; its current key is just above
    // Positive integer keys that did not extend the items as they came: they
    // are items or members once the whole table has been seen.
    std::vector<std::pair<lua_Integer, Value>> numbered;
};

class Reader {
  public:
    Reader(lua_State* L, uint64_t maxCopies) noexcept : L_(L), maxCopies_(maxCopies) {}

    // Reads the value at the absolute index into result, which is Null.
    bool read(int index, Value& result);
    // Once read stopped at the bound on copies: says in error whether the
    // value at index holds more distinct tables than that, or shares them.
    void explainCopies(int index);

    std::string error;           // what went wrong, once read returned false
    bool tooManyCopies = false;  // read stopped at the bound on copies

  private:
    bool readScalar(int index, int type, Value& slot, int keys);
    bool enter(Value& slot, int keys);
    Value* destination(Frame& frame);
    Value* member(Frame& frame, std::string name);
    bool finish(Frame& frame);
    bool fail(const char* what, int keys);
    std::string place(int keys) const;

    lua_State* L_;
    const uint64_t maxCopies_;
    std::vector<Frame> frames_;  // reused from table to table
    int depth_ = 0;              // frames open
    uint64_t copies_ = 0;        // tables entered
    std::string place_;          // where the copies ran over
};

bool Reader::read(int index, Value& result) {
    const int type = lua_type(L_, index);
    if (type != LUA_TTABLE) return readScalar(index, type, result, 0);
    if (!lua_checkstack(L_, kSlotsAtRoot)) return fail("no Lua stack room for a table", 0);
    lua_pushvalue(L_, index);
    if (!enter(result, 0)) return false;
    while (depth_ > 0) {
        Frame& frame = frames_[depth_ - 1];
        if (lua_next(L_, frame.table) == 0) {
            if (!finish(frame)) return false;
            lua_settop(L_, frame.table - 1);  // the finished table
            --depth_;
            continue;
        }
        Value* slot = destination(frame);
        if (slot == nullptr) return false;
        const int valueType = lua_type(L_, -1);
        if (valueType == LUA_TTABLE) {
            if (!enter(*slot, depth_)) return false;
        } else {
            if (!readScalar(-1, valueType, *slot, depth_)) return false;
            lua_settop(L_, -2);
        }
    }
    return true;
}

bool Reader::readScalar(int index, int type, Value& slot, int keys) {
    switch (type) {
        case LUA_TNONE:
        case LUA_TNIL:
            return true;
        case LUA_TBOOLEAN:
            ValueAccess::initBoolean(slot, lua_toboolean(L_, index) != 0);
            return true;
        case LUA_TNUMBER: {
            lua_Integer i;
            if (!detail::luaInteger(L_, index, i))
                ValueAccess::initNumber(slot, double(lua_tonumberx(L_, index, nullptr)));
            else if (i >= INT32_MIN && i <= INT32_MAX)
                ValueAccess::initInteger(slot, int32_t(i));
            else
                ValueAccess::initNumber(slot, double(i));
            return true;
        }
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* bytes = lua_tolstring(L_, index, &length);
            ValueAccess::initString(slot, bytes, length);
            return true;
        }
        default:
            return fail(detail::kindName(type), keys);
    }
}

// The table on top becomes the open frame, read into slot.
bool Reader::enter(Value& slot, int keys) {
    if (depth_ == maxReadDepth) {
        const std::string what =
            "tables nested more than " + std::to_string(maxReadDepth) + " deep";
        return fail(what.c_str(), keys);
    }
    const void* id = lua_topointer(L_, -1);
    for (int i = 0; i < depth_; ++i)
        if (frames_[i].id == id) return fail("a table that contains itself", keys);
    if (++copies_ > maxCopies_) {
        tooManyCopies = true;
        place_ = keys > 0 ? " at " + place(keys) : std::string();
        return false;
    }
    if (!lua_checkstack(L_, kSlotsPerTable)) return fail("no Lua stack room for a table", keys);
    if (frames_.size() == std::size_t(depth_)) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.data = &ValueAccess::initArray(slot);
    frame.id = id;
    frame.table = lua_gettop(L_);
    frame.numbered.clear();
    lua_pushnil(L_);
    return true;
}

// Where the value under the frame's current key goes; null when the key
// cannot be read.
Value* Reader::destination(Frame& frame) {
    const int key = frame.table + 1;
    const int type = lua_type(L_, key);
    if (type == LUA_TSTRING) {
        std::size_t length = 0;
        const char* bytes = lua_tolstring(L_, key, &length);
        return member(frame, std::string(bytes, length));
    }
    if (type != LUA_TNUMBER) {
        fail((std::string(detail::kindName(type)) + " key in a table").c_str(), depth_ - 1);
        return nullptr;
    }
    lua_Integer k;
    if (!detail::luaInteger(L_, key, k)) return member(frame, detail::numberKeyName(L_, key));
    if (k <= 0) return member(frame, detail::integerKeyName(k));
    std::vector<Value>& items = frame.data->items;
    if (uint64_t(k) == items.size() + 1) return &items.emplace_back();
    return &frame.numbered.emplace_back(k, Value()).second;
}

Value* Reader::member(Frame& frame, std::string name) {
    auto [it, added] = frame.data->members.try_emplace(std::move(name));
    if (added) return &it->second;
    const std::string what =
        "two keys give the member name " + text::quotedName(it->first) + " in a table";
    fail(what.c_str(), depth_ - 1);
    return nullptr;
}

// Places the positive integer keys that came out of order, now that their
// count and the largest of them are known.
bool Reader::finish(Frame& frame) {
    if (frame.numbered.empty()) return true;  // 1..n in order: items
    std::vector<Value>& items = frame.data->items;
    const uint64_t count = items.size() + frame.numbered.size();
    uint64_t last = items.size();
    for (const auto& entry : frame.numbered) last = std::max(last, uint64_t(entry.first));
    if (last <= std::max<uint64_t>(16, 2 * count)) {
        items.resize(last);
        for (auto& [k, value] : frame.numbered) items[k - 1] = std::move(value);
    } else {
        // Too sparse for items: every positive key becomes a member.
        for (std::size_t i = 0; i < items.size(); ++i) {
            Value* slot = member(frame, detail::integerKeyName(lua_Integer(i) + 1));
            if (slot == nullptr) return false;
            *slot = std::move(items[i]);
        }
        std::vector<Value>().swap(items);
        for (auto& [k, value] : frame.numbered) {
            Value* slot = member(frame, detail::integerKeyName(k));
            if (slot == nullptr) return false;
            *slot = std::move(value);
        }
    }
    frame.numbered.clear();
    return true;
}

bool Reader::fail(const char* what, int keys) {
    error = what;
    if (keys > 0) error += " at " + place(keys);
    return false;
}

// The place of the value under the current keys of the first `keys` frames.
std::string Reader::place(int keys) const {
    return text::place(std::size_t(keys), [&](std::string& out, std::size_t i, bool first) {
        detail::appendKey(L_, frames_[i].table + 1, out, first);
    });
}

// Walks the value at index once per distinct table, on the Lua stack as
// read does: a table and its current key a level.
void Reader::explainCopies(int index) {
    const std::string limit = std::to_string(maxCopies_);
    std::unordered_set<const void*> seen;
    bool more = false;
    const int base = lua_gettop(L_);
    if (lua_checkstack(L_, kSlotsAtRoot)) {
        lua_pushvalue(L_, index);
        seen.insert(lua_topointer(L_, -1));
        lua_pushnil(L_);
    }
    while (!more && lua_gettop(L_) > base) {
        if (lua_next(L_, -2) == 0) {
            lua_settop(L_, -2);  // the finished table
            continue;
        }
        if (lua_type(L_, -1) == LUA_TTABLE && seen.insert(lua_topointer(L_, -1)).second) {
            more = seen.size() > maxCopies_ || !lua_checkstack(L_, kSlotsPerTable);
            lua_pushnil(L_);
        } else {
            lua_settop(L_, -2);
        }
    }
    lua_settop(L_, base);
    error = (more ? "more than " + limit + " tables"
                  : "a table reached by more than " + limit + " paths") +
            place_;
}

}  // namespace

bool detail::toValue(lua_State* L, int index, Value& out, std::string* error, uint64_t maxCopies) {
    const int top = lua_gettop(L);
    bool read = false;
    try {
        Reader reader(L, maxCopies);
        Value result;
        const int at = lua_absindex(L, index);
        read = reader.read(at, result);
        if (read) {
            out = std::move(result);
        } else if (error != nullptr) {
            if (reader.tooManyCopies) {
                result.clear();  // its memory, before the tables are counted
                reader.explainCopies(at);
            }
            *error = std::move(reader.error);
        }
    } catch (const std::exception&) {
        // Out of memory on our side; Lua's side allocates nothing here.
        read = false;
        if (error != nullptr) {
            try {
                *error = "not enough memory";
            } catch (const std::exception&) {
                error->clear();
            }
        }
    }
    if (!read) out.clear();
    lua_settop(L, top);
    return read;
}

bool toValue(lua_State* L, int index, Value& out, std::string* error) {
    return detail::toValue(L, index, out, error, maxTableCopies);
}

}  // namespace olvane
