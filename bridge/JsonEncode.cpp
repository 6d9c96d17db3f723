// json.encode: a Lua value straight to JSON text. The walk runs under a
// protected call with its C++ state (entries, frames, messages) owned below
// that call, and reads tables raw: no metamethod runs, and nothing that
// could run Lua code (a collection step, a finalizer) happens between the
// first table read and the text being copied into Lua.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/JsonModule.h"
#include "bridge/JsonOptions.h"
#include "bridge/LuaCompat.h"
#include "bridge/LuaKeys.h"
#include "serial/JsonWriter.h"
#include "value/TextRules.h"

namespace olvane::detail {
namespace {

// The stack of the protected call.
enum Slot : int { kJob = 1, kValue, kArrayMark, kObjectMark, kHolder };

// The most null holes a marked array is written with.
constexpr lua_Integer kMostHoles = 1000000;

enum class Kind : uint8_t { Null, False, True, Integer, Float, String, Table };
enum class KeyKind : uint8_t { Integer, Float, String };

// One key and value of a table being written; strings point into Lua's own,
// which the table keeps alive.
struct Entry {
    KeyKind keyKind;
    Kind kind;
    std::size_t keySize;  // a string key's bytes, a number key's text once named
    union {
        const char* keyBytes;  // a string key
        std::size_t keyText;   // a number key's text in the arena
    };
    union {
        lua_Integer keyInteger;
        double keyNumber;
    };
    union {
        lua_Integer integer;
        double number;
        const char* bytes;
        int slot;  // a table, held in the holder table under this index
    };
    std::size_t size = 0;  // a string's bytes
};

// A table whose entries are being written.
struct Frame {
    int table;       // its stack slot
    const void* id;  // for the cycle test
    std::size_t begin, end, next;
    lua_Integer written;  // an array's last index written: holes before the next are null
    int holderBase;       // the holder's slots below this table's own
    bool array;
    bool first;  // no element written yet
};

// The text written for a string key, for writeKey.
struct KeptKey {
    const char* key = nullptr;
    std::size_t text = 0;  // in Encoding::keyText
    std::size_t size = 0;
};
constexpr std::size_t kKeptKeys = 256;

// The key order of one shape of table, for sortEntries.
struct Shape {
    std::vector<const char*> keys;  // as Lua gave them
    std::vector<uint32_t> order;    // their positions in key order
};
constexpr std::size_t kShapes = 128;

struct Encoding {
    Encoding(const JsonEncodeOptions& o, JsonWriter& w) : options(o), out(w) {}
    JsonEncodeOptions options;
    JsonWriter& out;
    std::vector<Entry> entries;
    std::vector<Frame> frames;
    std::string arena;  // the texts of number keys
    std::vector<std::string_view> names;
    // Per entry, the entry written in its place: a stack beside entries.
    std::vector<uint32_t> order;
    // Sorting keys.
    std::vector<std::pair<uint64_t, std::size_t>> pairs;
    std::vector<uint32_t> sorted;
    std::vector<Shape> shapes;
    int sortedTables = 0;
    // Writing keys.
    KeptKey keys[kKeptKeys];
    std::string keyText;
    std::string message;
    int holderTop = 0;
    bool noMemory = false;
};

// What the keys of a table are, seen as they were read.
struct KeySet {
    bool numbers = false;  // number keys, which are named as the table is written
    bool strings = false;
    uint64_t shape = 0;  // a hash of the string keys' addresses in Lua's order
};

class Walker {
  public:
    Walker(lua_State* L, Encoding& job) : L_(L), job_(job), out_(job.out) {}

    // Writes the value at kValue; false with job.message when it cannot be.
    bool run();

  private:
    bool scalar(int index, int type, Entry& entry, int keyIndex);
    bool open();
    bool collect(int table, int mark, bool& array, KeySet& keys);
    bool name(std::size_t begin, std::size_t end, const KeySet& keys);
    void sortEntries(std::size_t begin, std::size_t end, const KeySet& keys);
    void close();
    bool writeEntry(Frame& frame, std::size_t at);
    bool writeKey(const char* key, std::size_t size);
    void writeScalar(const Entry& entry);
    void separate(Frame& frame);
    std::string_view keyOf(const Entry& entry) const;
    bool fail(const char* reason, int keyIndex = 0);
    std::string place(int keyIndex);

    lua_State* L_;
    Encoding& job_;
    JsonWriter& out_;
};

bool Walker::run() {
    const int type = lua_type(L_, kValue);
    if (type == LUA_TTABLE) {
        lua_pushvalue(L_, kValue);
        if (!open()) return false;
    } else {
        Entry entry{};
        if (!scalar(kValue, type, entry, 0)) return false;
        writeScalar(entry);
        if (entry.kind == Kind::String && !out_.putString(entry.bytes, entry.size))
            return fail("a string that is not UTF-8");
    }
    while (!job_.frames.empty()) {
        Frame& frame = job_.frames.back();
        if (frame.next == frame.end) {
            close();
            continue;
        }
        if (!writeEntry(frame, frame.next++)) return false;
    }
    return true;
}

// Reads the scalar at index into entry; a table is left to the caller. false
// for what JSON cannot hold, placed at the key at keyIndex (0: none).
bool Walker::scalar(int index, int type, Entry& entry, int keyIndex) {
    switch (type) {
        case LUA_TNIL:
            entry.kind = Kind::Null;
            return true;
        case LUA_TBOOLEAN:
            entry.kind = lua_toboolean(L_, index) ? Kind::True : Kind::False;
            return true;
        case LUA_TNUMBER: {
#if LUA_VERSION_NUM == 501
            // A whole number within 2^53 is written as an integer.
            const double n = lua_tonumber(L_, index);
            if (std::floor(n) == n && std::fabs(n) <= 9007199254740992.0 &&
                !(n == 0 && std::signbit(n))) {
                entry.kind = Kind::Integer;
                entry.integer = lua_Integer(n);
                return true;
            }
#else
            if (lua_isinteger(L_, index)) {
                entry.kind = Kind::Integer;
                entry.integer = lua_tointeger(L_, index);
                return true;
            }
#endif
            entry.kind = Kind::Float;
            entry.number = double(lua_tonumber(L_, index));
            if (std::isfinite(entry.number)) return true;
            if (job_.options.invalidAsNull) {
                entry.kind = Kind::Null;
                return true;
            }
            return fail(std::isnan(entry.number) ? "NaN"
                        : entry.number > 0       ? "infinity"
                                                 : "-infinity",
                        keyIndex);
        }
        case LUA_TSTRING:
            entry.kind = Kind::String;
            entry.bytes = lua_tolstring(L_, index, &entry.size);
            return true;
        case LUA_TLIGHTUSERDATA:
            if (lua_touserdata(L_, index) == nullptr) {  // json.null
                entry.kind = Kind::Null;
                return true;
            }
            return fail("a light userdata", keyIndex);
        default:
            return fail(kindName(type), keyIndex);
    }
}

// The table on top of the stack: written whole when empty, else opened as
// the innermost frame.
bool Walker::open() {
    const int table = lua_gettop(L_);
    const int depth = int(job_.frames.size());
    if (depth == job_.options.maxDepth) {
        const std::string what =
            "tables nested more than " + std::to_string(job_.options.maxDepth) + " deep";
        return fail(what.c_str());
    }
    const void* id = lua_topointer(L_, table);
    for (const Frame& frame : job_.frames)
        if (frame.id == id) return fail("a table that contains itself");
    if (!lua_checkstack(L_, 4)) {
        const std::string what =
            "no Lua stack room for tables nested " + std::to_string(depth + 1) + " deep";
        return fail(what.c_str());
    }
    int mark = 0;  // 1: json.array_mt, 2: json.object_mt
    if (lua_getmetatable(L_, table)) {
        mark = lua_rawequal(L_, -1, kArrayMark) ? 1 : lua_rawequal(L_, -1, kObjectMark) ? 2 : 0;
        lua_settop(L_, table);
    }
    const std::size_t begin = job_.entries.size();
    const int holderBase = job_.holderTop;
    bool array = false;
    KeySet keys;
    if (!collect(table, mark, array, keys)) return false;
    const std::size_t end = job_.entries.size();
    if (begin == end) {
        out_.put(array ? "[]" : "{}", 2);
        lua_settop(L_, table - 1);
        return true;
    }
    // The entries are written in the order of job_.order, Lua's unless sorted.
    std::vector<uint32_t>& order = job_.order;
    for (std::size_t i = begin; i < end; ++i) order.push_back(uint32_t(i));
    if (array) {
        const std::vector<Entry>& entries = job_.entries;
        auto byIndex = [&](uint32_t a, uint32_t b) {
            return entries[a].keyInteger < entries[b].keyInteger;
        };
        if (!std::is_sorted(order.begin() + begin, order.end(), byIndex))
            std::sort(order.begin() + begin, order.end(), byIndex);
    } else if (!name(begin, end, keys)) {
        return false;
    }
    out_.put(array ? '[' : '{');
    job_.frames.push_back({table, id, begin, end, begin, 0, holderBase, array, true});
    return true;
}

// Reads the entries of the table at table; array tells how it is written.
bool Walker::collect(int table, int mark, bool& array, KeySet& keys) {
    lua_Integer count = 0, largest = 0;  // positive integer keys
    bool indexed = true;                 // every key is one
    uint64_t shape = 0;
    lua_pushnil(L_);
    while (lua_next(L_, table) != 0) {
        // Filled in place: a copy of an Entry just written field by field
        // would wait on those stores.
        Entry& entry = job_.entries.emplace_back();
        const int keyType = lua_type(L_, -2);
        if (keyType == LUA_TSTRING) {
            entry.keyKind = KeyKind::String;
            entry.keyBytes = lua_tolstring(L_, -2, &entry.keySize);
            shape = (shape ^ reinterpret_cast<uintptr_t>(entry.keyBytes)) * 0x100000001b3u;
            keys.strings = true;
            indexed = false;
        } else if (keyType == LUA_TNUMBER) {
            keys.numbers = true;
            lua_Integer i = 0;
            if (luaInteger(L_, -2, i)) {
                entry.keyKind = KeyKind::Integer;
                entry.keyInteger = i;
                if (i > 0) {
                    ++count;
                    largest = std::max(largest, i);
                } else {
                    indexed = false;
                }
            } else {
                entry.keyKind = KeyKind::Float;
                entry.keyNumber = double(lua_tonumber(L_, -2));
                if (std::isinf(entry.keyNumber)) return fail("an infinite key in a table");
                indexed = false;
            }
        } else {
            const std::string what = std::string(kindName(keyType)) + " key in a table";
            return fail(what.c_str());
        }
        if (mark == 1 && !indexed) return fail("a key that is no array index", -2);
        const int type = lua_type(L_, -1);
        if (type == LUA_TTABLE) {
            entry.kind = Kind::Table;
            entry.slot = ++job_.holderTop;
            lua_rawseti(L_, kHolder, entry.slot);  // pops the value
            continue;
        }
        if (!scalar(-1, type, entry, -2)) return false;
        lua_settop(L_, -2);
    }
    keys.shape = shape;
    if (mark == 1) {
        // Holes are written as null, but not without end: a stray huge index
        // would write gigabytes of them.
        if (largest - count > kMostHoles) {
            const std::string what =
                "an array with more than " + std::to_string(kMostHoles) + " holes";
            return fail(what.c_str());
        }
        array = true;
    } else if (mark == 2) {
        array = false;
    } else if (count == 0) {
        array = indexed && job_.options.emptyAsArray;  // indexed: no keys at all
    } else {
        array = indexed && largest <= std::max<lua_Integer>(16, 2 * count);
    }
    return true;
}

// Gives number keys their text and puts the keys in order; false when two
// keys give the same text.
bool Walker::name(std::size_t begin, std::size_t end, const KeySet& keys) {
    const bool numbers = keys.numbers, strings = keys.strings;
    for (std::size_t i = begin; numbers && i < end; ++i) {
        Entry& entry = job_.entries[i];
        if (entry.keyKind == KeyKind::String) continue;
        char text[32];
        char* stop;
        if (entry.keyKind == KeyKind::Integer) {
            stop = std::to_chars(text, text + sizeof text, int64_t(entry.keyInteger)).ptr;
        } else {
            stop = std::to_chars(text, text + sizeof text, entry.keyNumber).ptr;
            if (std::find_if(text, stop, [](char c) { return c == '.' || c == 'e'; }) == stop) {
                *stop++ = '.';
                *stop++ = '0';
            }
        }
        entry.keyText = job_.arena.size();
        entry.keySize = std::size_t(stop - text);
        job_.arena.append(text, entry.keySize);
    }
    // Only a number key and a string key can give the same text.
    std::vector<std::string_view>& names = job_.names;
    names.clear();
    if (job_.options.sortKeys) {
        sortEntries(begin, end, keys);
        if (numbers && strings)
            for (std::size_t i = begin; i < end; ++i)
                names.push_back(keyOf(job_.entries[job_.order[i]]));
    } else if (numbers && strings) {
        for (std::size_t i = begin; i < end; ++i) names.push_back(keyOf(job_.entries[i]));
        std::sort(names.begin(), names.end());
    }
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (names[i] != names[i + 1]) continue;
        const std::string what =
            "two keys give the name " + text::quotedName(names[i]) + " in a table";
        return fail(what.c_str());
    }
    return true;
}

// Puts the order of entries [begin, end) in key order. Tables of one shape (the same
// string keys, met in the same order, as Lua gives them for tables built
// alike) come again and again in real data: each shape's order is kept for
// the call, found again by its keys, which Lua interns.
void Walker::sortEntries(std::size_t begin, std::size_t end, const KeySet& keys) {
    std::vector<Entry>& entries = job_.entries;
    const std::size_t n = end - begin;
    Shape* shape = nullptr;
    bool known = false;
    // A small text sorts too few tables to pay for the shapes.
    if (!keys.numbers && ++job_.sortedTables > 8) {
        const uint64_t hash = keys.shape ^ n;
        if (job_.shapes.empty()) job_.shapes.resize(kShapes);
        // Two places a shape may be kept in, from the high bits: the low ones
        // of a product see only the low bits of addresses, alike by alignment.
        Shape* first = &job_.shapes[(hash >> 40) % kShapes];
        Shape* second = &job_.shapes[(hash >> 24) % kShapes];
        auto holds = [&](const Shape* candidate) {
            if (candidate->keys.size() != n) return false;
            for (std::size_t i = 0; i < n; ++i)
                if (candidate->keys[i] != entries[begin + i].keyBytes) return false;
            return true;
        };
        known = true;
        if (holds(first))
            shape = first;
        else if (holds(second))
            shape = second;
        else {
            known = false;
            shape = first->keys.empty() || !second->keys.empty() ? first : second;
        }
    }
    if (!known) {
        // Sorted as (first 8 bytes, position) pairs: most comparisons end there.
        std::vector<std::pair<uint64_t, std::size_t>>& pairs = job_.pairs;
        pairs.clear();
        for (std::size_t i = begin; i < end; ++i) {
            const std::string_view key = keyOf(entries[i]);
            unsigned char first[8] = {};
            std::memcpy(first, key.data(), std::min<std::size_t>(8, key.size()));
            uint64_t prefix = 0;
            for (unsigned char byte : first) prefix = prefix << 8 | byte;
            pairs.emplace_back(prefix, i - begin);
        }
        std::sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
            return a.first != b.first
                       ? a.first < b.first
                       : keyOf(entries[begin + a.second]) < keyOf(entries[begin + b.second]);
        });
        std::vector<uint32_t>& sorted = shape != nullptr ? shape->order : job_.sorted;
        sorted.clear();
        for (const auto& pair : pairs) sorted.push_back(uint32_t(pair.second));
        if (shape != nullptr) {
            shape->keys.clear();
            for (std::size_t i = begin; i < end; ++i) shape->keys.push_back(entries[i].keyBytes);
        }
    }
    const std::vector<uint32_t>& sorted = shape != nullptr ? shape->order : job_.sorted;
    for (std::size_t i = 0; i < n; ++i) job_.order[begin + i] = uint32_t(begin + sorted[i]);
}

std::string_view Walker::keyOf(const Entry& entry) const {
    if (entry.keyKind == KeyKind::String) return {entry.keyBytes, entry.keySize};
    return {job_.arena.data() + entry.keyText, entry.keySize};
}

void Walker::separate(Frame& frame) {
    if (!frame.first) out_.put(',');
    frame.first = false;
    if (job_.options.pretty) out_.newline(int(job_.frames.size()), job_.options.indent);
}

// Writes the entry at of the innermost frame: its key or the holes before
// it, and its value, a table being opened as the next frame.
bool Walker::writeEntry(Frame& frame, std::size_t at) {
    const Entry entry = job_.entries[job_.order[at]];
    if (frame.array) {
        while (++frame.written < entry.keyInteger) {
            separate(frame);
            out_.put("null", 4);
        }
        separate(frame);
    } else {
        separate(frame);
        if (entry.keyKind == KeyKind::String) {
            if (!writeKey(entry.keyBytes, entry.keySize)) return fail("a key that is not UTF-8");
        } else {
            out_.put('"');
            out_.put(job_.arena.data() + entry.keyText, entry.keySize);
            out_.put('"');
            out_.put(": ", job_.options.pretty ? 2 : 1);
        }
    }
    if (entry.kind == Kind::Table) {
        lua_rawgeti(L_, kHolder, entry.slot);
        return open();  // frame may move
    }
    if (entry.kind == Kind::String) {
        if (!out_.putString(entry.bytes, entry.size)) return fail("a string that is not UTF-8");
        return true;
    }
    writeScalar(entry);
    return true;
}

// A string key and its colon. The same few keys come back again and again:
// Lua interns them, so a key's written text is kept by its address.
bool Walker::writeKey(const char* key, std::size_t size) {
    const std::size_t slot = (reinterpret_cast<uintptr_t>(key) >> 4) % kKeptKeys;
    KeptKey& kept = job_.keys[slot];
    if (kept.key == key) {
        const char* text = job_.keyText.data() + kept.text;
        if (kept.size <= 16)
            out_.putShort(text, kept.size);
        else
            out_.put(text, kept.size);
        return true;
    }
    const std::size_t start = out_.size();
    if (!out_.putString(key, size)) return false;
    out_.put(": ", job_.options.pretty ? 2 : 1);
    const std::size_t written = out_.size() - start;
    if (size <= 64) {
        kept = {key, job_.keyText.size(), written};
        job_.keyText.append(out_.data() + start, written);
        job_.keyText.append(16, '\0');  // for putShort's fixed copy
    }
    return true;
}

void Walker::writeScalar(const Entry& entry) {
    switch (entry.kind) {
        case Kind::Null:
            out_.put("null", 4);
            break;
        case Kind::False:
            out_.put("false", 5);
            break;
        case Kind::True:
            out_.put("true", 4);
            break;
        case Kind::Integer:
            out_.putInteger(int64_t(entry.integer));
            break;
        case Kind::Float:
            out_.putFloat(entry.number);
            break;
        default:
            break;
    }
}

void Walker::close() {
    const Frame frame = job_.frames.back();
    job_.frames.pop_back();
    if (job_.options.pretty) out_.newline(int(job_.frames.size()), job_.options.indent);
    out_.put(frame.array ? ']' : '}');
    lua_settop(L_, frame.table - 1);
    job_.holderTop = frame.holderBase;
    job_.entries.resize(frame.begin);
    job_.order.resize(frame.begin);
}

bool Walker::fail(const char* reason, int keyIndex) {
    const std::string where = place(keyIndex);
    job_.message = reason;
    if (!where.empty()) job_.message += " at " + where;
    return false;
}

// The keys from the value being written to the innermost entry, and the key
// at keyIndex after them, shortened as text::place shortens; string keys are
// found again in their tables.
std::string Walker::place(int keyIndex) {
    if (keyIndex != 0) keyIndex = lua_absindex(L_, keyIndex);
    const std::size_t frames = job_.frames.size();
    if (!lua_checkstack(L_, 3)) return "";
    return text::place(frames + (keyIndex != 0), [&](std::string& out, std::size_t i, bool first) {
        if (i == frames) {
            appendKey(L_, keyIndex, out, first);
            return;
        }
        const Frame& frame = job_.frames[i];
        const Entry& entry = job_.entries[job_.order[frame.next - 1]];
        if (entry.keyKind == KeyKind::Integer) {
            lua_pushinteger(L_, entry.keyInteger);
        } else if (entry.keyKind == KeyKind::Float) {
            lua_pushnumber(L_, entry.keyNumber);
        } else {
            bool found = false;
            lua_pushnil(L_);
            while (!found && lua_next(L_, frame.table) != 0) {
                lua_settop(L_, -2);
                found = lua_type(L_, -1) == LUA_TSTRING && lua_tostring(L_, -1) == entry.keyBytes;
            }
            if (!found) lua_pushnil(L_);
        }
        appendKey(L_, -1, out, first);
        lua_settop(L_, -2);
    });
}

// The protected part: (job, value, array_mt, object_mt) -> text | nil, message.
int deliver(lua_State* L) {
    Encoding& job = *static_cast<Encoding*>(lua_touserdata(L, kJob));
    lua_settop(L, kObjectMark);
    lua_createtable(L, 0, 0);  // kHolder: the tables met, until they are written
    bool written = false;
    try {
        job.out.clear();
        written = Walker(L, job).run();
    } catch (const std::exception&) {
        job.noMemory = true;
        return 0;
    }
    if (!written) {
        lua_pushnil(L);
        lua_pushlstring(L, job.message.data(), job.message.size());
        return 2;
    }
    lua_pushlstring(L, job.out.data(), job.out.size());
    return 1;
}

}  // namespace

int jsonEncode(lua_State* L) {
    luaL_checkany(L, 1);
    JsonEncodeOptions options;
    readEncodeOptions(L, 2, options);
    luaL_checkstack(L, 8, nullptr);
    lua_pushcfunction(L, deliver);  // LuaJIT allocates here: before any C++ object
    const int top = lua_gettop(L) - 1;
    auto& shared = *static_cast<StateBuffer*>(lua_touserdata(L, lua_upvalueindex(kBuffer)));
    const bool borrowed = !shared.lent;
    int status = LUA_OK;
    bool noMemory = false;
    {
        JsonWriter own;  // when the state's buffer is lent out
        Encoding job(options, borrowed ? shared.writer : own);
        shared.lent = true;
        lua_pushlightuserdata(L, &job);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, lua_upvalueindex(kArrayMt));
        lua_pushvalue(L, lua_upvalueindex(kObjectMt));
        status = lua_pcall(L, 4, LUA_MULTRET, 0);
        noMemory = job.noMemory;
    }
    if (borrowed) shared.giveBack();
    if (noMemory) return luaL_error(L, "not enough memory");
    if (status != LUA_OK) return lua_error(L);
    return lua_gettop(L) - top;
}

int collectBuffer(lua_State* L) {
    return collectObject<StateBuffer>(L);
}

}  // namespace olvane::detail
