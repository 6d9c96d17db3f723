// json.decode and json.lines: a JSON text is read onto a tape first, in C++
// alone, and the Lua values are built from the tape afterwards, under a
// protected call whose frames hold no C++ object: Lua's error path (a
// longjmp, out of memory in lua_createtable) then skips nothing, and what the
// read used is freed by its owner below the protected call.

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bridge/JsonModule.h"
#include "bridge/JsonOptions.h"
#include "bridge/LuaCompat.h"
#include "serial/JsonReader.h"
#include "serial/JsonTape.h"
#include "serial/TextPlace.h"
#include "serial/Utf8Check.h"
#include "value/TextError.h"

namespace olvane::detail {
namespace {

// RapidJSON's white space skipping reads 16 bytes at a time, aligned: the
// copy ends in zero bytes that such a read may touch.
constexpr std::size_t kPadding = 16;

// A text copied to be read in place: the tape points into it.
// In the state's buffer when that is free (a decode's copy, which lives as
// long as its call), else in memory of its own.
class TextCopy {
  public:
    TextCopy() = default;
    TextCopy(const TextCopy&) = delete;
    TextCopy& operator=(const TextCopy&) = delete;
    ~TextCopy() {
        if (lender_ != nullptr) lender_->giveBack();
    }

    void assign(const char* text, std::size_t length, StateBuffer* shared = nullptr) {
        if (shared != nullptr && !shared->lent) {
            bytes_ = shared->writer.reserve(length + kPadding);
            shared->lent = true;
            lender_ = shared;
        } else {
            own_.reset(new char[length + kPadding]);
            bytes_ = own_.get();
        }
        std::memcpy(bytes_, text, length);
        std::memset(bytes_ + length, 0, kPadding);
    }
    char* get() const noexcept { return bytes_; }

  private:
    char* bytes_ = nullptr;
    std::unique_ptr<char[]> own_;
    StateBuffer* lender_ = nullptr;
};

// Short strings met before, pushed again from a Lua table instead of being
// made anew: the keys of a JSON text repeat, and Lua would hash each one and
// look it up in its string table, a cache miss in a large state.
class StringCache {
  public:
    static constexpr int kSlots = 256;

    // Pushes the string of size bytes, from the cache table at index table
    // when it is there. The bytes stay where they are while the cache is
    // used, and may be read 8 bytes far (they lie in a padded copy).
    void push(lua_State* L, int table, const char* bytes, uint32_t size) {
        if (size > kLongest) {
            lua_pushlstring(L, bytes, size);
            return;
        }
        // The first and the last 8 bytes decide most strings, and the slot.
        const uint64_t head = first8(bytes, size);
        const uint64_t tail = size > 8 ? first8(bytes + size - 8, 8) : 0;
        const uint64_t mixed =
            (head * 0x9E3779B97F4A7C15u) ^ (tail * 0xC2B2AE3D27D4EB4Fu) ^ uint64_t(size);
        const int slot = int((mixed * 0x9E3779B97F4A7C15u) >> 56);
        Kept& kept = kept_[slot];
        if (kept.bytes != nullptr && kept.size == size && kept.head == head && kept.tail == tail &&
            (size <= 16 || std::memcmp(kept.bytes + 8, bytes + 8, size - 16) == 0)) {
            lua_rawgeti(L, table, slot + 1);
            return;
        }
        lua_pushlstring(L, bytes, size);
        lua_pushvalue(L, -1);
        lua_rawseti(L, table, slot + 1);  // into the array part: no allocation
        kept = {bytes, size, head, tail};
    }

  private:
    static constexpr uint32_t kLongest = 40;  // the strings Lua interns

    struct Kept {
        const char* bytes = nullptr;
        uint32_t size = 0;
        uint64_t head = 0, tail = 0;
    };

    // The 8 bytes at p as a word, those from size on zero.
    static uint64_t first8(const char* p, uint32_t size) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (size >= 8) return word;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return word & ~(~uint64_t(0) >> (8 * size));
#else
        return word & ((uint64_t(1) << (8 * size)) - 1);
#endif
    }

    Kept kept_[kSlots];
};

// Texts this long and more have a string cache when decoded, and so has each
// lines iterator. LuaJIT makes a short string for less than a look in the
// cache costs: there the cache is left out.
#if defined(LUAJIT_VERSION_NUM)
constexpr bool kStringCache = false;
#else
constexpr bool kStringCache = true;
#endif
constexpr std::size_t kCachedText = 8 * 1024;

// What reads text after text: the reader, the tape and the builder's
// counters, kept for the texts of one lines iterator.
struct Readers {
    JsonReader reader;
    JsonTape tape;
    std::vector<uint32_t> counters;  // per open array, the index of its next item
};

// One text being read: what the builder needs, owned below its protected call.
struct Reading {
    Reading(Readers& r, bool release) : readers(r), tape(r.tape), releaseTape(release) {}
    JsonDecodeOptions options;
    Readers& readers;
    JsonTape& tape;
    bool releaseTape;              // each block of the tape is freed once built
    StringCache* cache = nullptr;  // with the cache table as deliver's third argument
    bool read = false;
    TextError fault;  // when not read
    std::string message;
};

// Reads the text at start of copy onto reading.tape, or places its fault
// with lines. text is the original, which reading in place leaves unchanged.
// A whole text is followed by white space alone; one of a sequence by white
// space or the end.
void readOne(Reading& reading, const TextCopy& copy, const char* text, std::size_t length,
             std::size_t start, JsonReadLimits limits, bool whole, LineCounter& lines,
             std::size_t& end) {
    limits.maxDepth = reading.options.maxDepth;
    JsonReadFault fault;
    reading.read = reading.readers.reader.read(text, copy.get(), length, start, limits,
                                               reading.tape, end, fault);
    if (reading.read) {
        const std::size_t rest = whole ? skipJsonSpace(text, length, end) : end;
        if (rest < length && (whole || skipJsonSpace(text, length, rest) == rest)) {
            reading.read = false;
            fault.offset = rest;
            fault.reason = text[rest] == 0 ? "a zero byte" : "text after the value";
        }
    }
    if (reading.read && limits.checkUtf8 && !isUtf8(text + start, end - start)) {
        // Bytes that are not UTF-8 where the reader found no fault.
        reading.read = false;
        fault.offset = start;
        fault.reason = "invalid UTF-8";
    }
    if (reading.read) {
        reading.readers.counters.resize(std::size_t(reading.tape.deepest) + 1);
        return;
    }
    lines.place(reading.fault, fault.offset, fault.reason);
    reading.message = reading.fault.message();
}

// Builds the tape's value on top of the stack; arrayMt is the stack index of
// json.array_mt, cached that of the cache table (with reading.cache). Raises
// on lack of memory: no C++ object lives here.
void build(lua_State* L, Reading& reading, int arrayMt, int cached) {
    StringCache* cache = reading.cache;
    JsonTape::Cursor cursor(reading.tape, reading.releaseTape);
    const bool nullAsNil = reading.options.nullAsNil, marked = reading.options.arrayMt;
    uint32_t* counters = reading.readers.counters.data();  // 0 for an open object
    // The caller found the room; this frame, which pushes, claims it: a C
    // function may use only the stack room it asked for itself.
    luaL_checkstack(L, int(reading.tape.deepest) + 3, nullptr);
    const int base = lua_gettop(L);  // the container at depth d is at base + d
    int depth = 0;
    JsonItem item;
    while (cursor.next(item)) {
        bool container = false;
        switch (item.event) {
            case JsonEvent::Key:
                if (cache != nullptr)
                    cache->push(L, cached, item.text, item.size);
                else
                    lua_pushlstring(L, item.text, item.size);
                continue;
            case JsonEvent::End:
                if (--depth == 0) return;
                lua_settop(L, -2);
                continue;
            case JsonEvent::Null:
                if (nullAsNil) {
                    if (depth == 0) {
                        lua_pushnil(L);
                        return;
                    }
                    if (counters[depth] > 0)
                        ++counters[depth];
                    else
                        lua_settop(L, -2);  // the key
                    continue;
                }
                lua_pushlightuserdata(L, nullptr);
                break;
            case JsonEvent::False:
            case JsonEvent::True:
                lua_pushboolean(L, item.event == JsonEvent::True);
                break;
            case JsonEvent::Integer:
                lua_pushinteger(L, lua_Integer(item.integer));
                break;
            case JsonEvent::Float:
                lua_pushnumber(L, lua_Number(item.number));
                break;
            case JsonEvent::String:
                if (cache != nullptr)
                    cache->push(L, cached, item.text, item.size);
                else
                    lua_pushlstring(L, item.text, item.size);
                break;
            case JsonEvent::Array:
                lua_createtable(L, int(item.size), 0);
                if (marked) {
                    lua_pushvalue(L, arrayMt);
                    lua_setmetatable(L, -2);
                }
                container = true;
                break;
            case JsonEvent::Object:
                lua_createtable(L, 0, int(item.size));
                container = true;
                break;
        }
        if (depth > 0) {
            const int parent = base + depth;
            if (counters[depth] > 0) {
                if (container) lua_pushvalue(L, -1);
                lua_rawseti(L, parent, counters[depth]++);
            } else {
                // The key is below the value; a container stays on top.
                if (container) {
                    lua_pushvalue(L, -1);
                    lua_insert(L, -3);
                }
                lua_rawset(L, parent);
            }
        }
        if (container) {
            counters[++depth] = item.event == JsonEvent::Array ? 1 : 0;
        } else if (depth == 0) {
            return;
        }
    }
}

// The protected part: (reading, json.array_mt) -> value | nil, message.
// The protected part: (reading, json.array_mt [, cache table]) -> value |
// nil, message. A cache table is made here when the reading has a cache but
// was given none.
int deliver(lua_State* L) {
    Reading& reading = *static_cast<Reading*>(lua_touserdata(L, 1));
    if (!reading.read) {
        lua_pushnil(L);
        lua_pushlstring(L, reading.message.data(), reading.message.size());
        return 2;
    }
    lua_settop(L, 3);
    if (reading.cache != nullptr && lua_isnil(L, 3)) {
        lua_createtable(L, StringCache::kSlots, 0);
        lua_replace(L, 3);
    }
    build(L, reading, 2, 3);
    return 1;
}

// Room on the Lua stack for the tape's nesting; false when this Lua has
// none (LuaJIT gives a C function some 8000 slots).
bool stackRoom(lua_State* L, const Reading& reading) {
    return lua_checkstack(L, reading.tape.deepest + 8) != 0;
}

// The deepest nesting the Lua stack can take, found by halving.
int deepestRoom(lua_State* L, int most) {
    int low = 0;
    while (low < most) {
        const int mid = low + (most - low + 1) / 2;
        if (lua_checkstack(L, mid + 8))
            low = mid;
        else
            most = mid - 1;
    }
    return low;
}

const char* checkText(lua_State* L, int arg, std::size_t& length) {
    if (lua_type(L, arg) != LUA_TSTRING)
        luaL_argerror(L, arg, lua_pushfstring(L, "string expected, got %s", luaL_typename(L, arg)));
    return lua_tolstring(L, arg, &length);
}

}  // namespace

int jsonDecode(lua_State* L) {
    std::size_t length = 0;
    const char* text = checkText(L, 1, length);
    JsonDecodeOptions options;
    readDecodeOptions(L, 2, options);
    luaL_checkstack(L, 8, nullptr);
    lua_pushcfunction(L, deliver);  // LuaJIT allocates here: before any C++ object
    const int top = lua_gettop(L) - 1;
    int status = LUA_OK;
    bool noMemory = false;
    {
        Readers readers;
        Reading reading(readers, true);
        reading.options = options;
        TextCopy copy;
        std::unique_ptr<StringCache> cache;
        try {
            copy.assign(text, length,
                        static_cast<StateBuffer*>(lua_touserdata(L, lua_upvalueindex(kBuffer))));
            if (kStringCache && length >= kCachedText) {
                cache.reset(new StringCache());
                reading.cache = cache.get();
            }
            LineCounter lines(text);
            std::size_t end = 0;
            const JsonReadLimits limits = limitsFor(text, length, options.maxDepth);
            readOne(reading, copy, text, length, 0, limits, true, lines, end);
            if (reading.read && !stackRoom(L, reading)) {
                reading.options.maxDepth = deepestRoom(L, reading.tape.deepest);
                readOne(reading, copy, text, length, 0, limits, true, lines, end);
                reading.message += " for the Lua stack";
            }
        } catch (const std::exception&) {
            noMemory = true;
        }
        if (!noMemory) {
            lua_pushlightuserdata(L, &reading);
            lua_pushvalue(L, lua_upvalueindex(kArrayMt));
            status = lua_pcall(L, 2, LUA_MULTRET, 0);
        }
    }
    if (noMemory) return luaL_error(L, "not enough memory");
    if (status != LUA_OK) return lua_error(L);
    return lua_gettop(L) - top;
}

namespace {

// A lines iterator's own state, in a full userdata that its closure holds.
struct LinesState {
    JsonDecodeOptions options;
    TextCopy copy;
    Readers readers;
    StringCache cache;     // its strings point into copy
    std::size_t next = 0;  // where the next text may start
    lua_Integer count = 0;
    JsonReadLimits limits;  // of the whole text
    bool busy = false;
    LineCounter lines{nullptr};
};

int nextText(lua_State* L) {
    LinesState& state = *static_cast<LinesState*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::size_t length = 0;
    const char* text = lua_tolstring(L, lua_upvalueindex(2), &length);
    if (state.busy) return luaL_error(L, "a json.lines iterator was called from within itself");
    const std::size_t start = skipJsonSpace(text, length, state.next);
    if (start >= length) {
        state.next = length;
        return 0;
    }
    luaL_checkstack(L, 8, nullptr);
    lua_pushcfunction(L, deliver);
    const int top = lua_gettop(L) - 1;
    lua_pushinteger(L, ++state.count);
    int status = LUA_OK;
    bool noMemory = false;
    state.busy = true;
    {
        // The state's readers and cache serve text after text.
        Reading reading(state.readers, false);
        reading.options = state.options;
        reading.cache = kStringCache ? &state.cache : nullptr;
        try {
            std::size_t end = length;
            readOne(reading, state.copy, text, length, start, state.limits, false, state.lines,
                    end);
            if (reading.read && !stackRoom(L, reading)) {
                reading.options.maxDepth = deepestRoom(L, reading.tape.deepest);
                readOne(reading, state.copy, text, length, start, state.limits, false, state.lines,
                        end);
                reading.message += " for the Lua stack";
            }
            if (reading.read) {
                state.next = end;
            } else {
                // Resume at the line after the fault.
                const void* lf = std::memchr(text + reading.fault.offset, '\n',
                                             length - std::size_t(reading.fault.offset));
                state.next =
                    lf != nullptr ? std::size_t(static_cast<const char*>(lf) - text) + 1 : length;
            }
        } catch (const std::exception&) {
            noMemory = true;
        }
        if (!noMemory) {
            lua_pushvalue(L, -2);  // deliver
            lua_pushlightuserdata(L, &reading);
            lua_pushvalue(L, lua_upvalueindex(3));
            lua_pushvalue(L, lua_upvalueindex(4));
            status = lua_pcall(L, 3, LUA_MULTRET, 0);
        }
    }
    state.busy = false;
    if (noMemory) return luaL_error(L, "not enough memory");
    if (status != LUA_OK) return lua_error(L);
    // (n, value) or (n, nil, message), without the deliver function below them.
    lua_remove(L, top + 1);
    return lua_gettop(L) - top;
}

}  // namespace

int jsonLines(lua_State* L) {
    std::size_t length = 0;
    const char* text = checkText(L, 1, length);
    JsonDecodeOptions options;
    readDecodeOptions(L, 2, options);
    luaL_checkstack(L, 6, nullptr);
    auto* state = static_cast<LinesState*>(lua_newuserdata(L, sizeof(LinesState)));
    new (state) LinesState();
    lua_pushvalue(L, lua_upvalueindex(kLinesMt));
    lua_setmetatable(L, -2);
    bool noMemory = false;
    try {
        state->options = options;
        state->copy.assign(text, length);
        state->limits = limitsFor(text, length, options.maxDepth);
        state->lines = LineCounter(text);
    } catch (const std::exception&) {
        noMemory = true;
    }
    if (noMemory) return luaL_error(L, "not enough memory");
    lua_pushvalue(L, 1);
    lua_pushvalue(L, lua_upvalueindex(kArrayMt));
    lua_createtable(L, kStringCache ? StringCache::kSlots : 0, 0);  // the cache table
    lua_pushcclosure(L, nextText, 4);
    return 1;
}

int collectLinesState(lua_State* L) {
    return collectObject<LinesState>(L);
}

}  // namespace olvane::detail
