#include "serial/JsonSerializer.h"

#include <json-c/json.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

#include "serial/TextPlace.h"
#include "value/ValueAccess.h"

namespace olvane {
namespace {

// Set once, in the constructor that the first instance() runs (on any
// thread); read by isCreated, on any other.
std::atomic<bool> created{false};

// What the reader yields when there is nothing to read.
const Value jsonNull;

struct JsonPut {
    void operator()(json_object* object) const { json_object_put(object); }
};
using JsonPtr = std::unique_ptr<json_object, JsonPut>;

struct TokenerFree {
    void operator()(json_tokener* tokener) const { json_tokener_free(tokener); }
};

// json-c reports allocation failure as a null object; surface it as C++ does.
json_object* checked(json_object* object) {
    if (object == nullptr) throw std::bad_alloc();
    return object;
}

}  // namespace

JsonSerializer& JsonSerializer::instance() {
    static JsonSerializer serializer;
    return serializer;
}

JsonSerializer::JsonSerializer() {
    created.store(true, std::memory_order_relaxed);
}

bool JsonSerializer::isCreated() noexcept {
    return created.load(std::memory_order_relaxed);
}

Value JsonSerializer::parse(const std::string& text) const {
    return parse(text.c_str(), -1, nullptr);
}

Value JsonSerializer::parse(const char* data, int32_t length) const {
    return parse(data, length, nullptr);
}

Value JsonSerializer::parse(const std::string& text, TextError* error) const {
    return parse(text.c_str(), -1, error);
}

namespace {

// Where json-c's tokenizer stopped, in the caller's bytes.
uint64_t stopOffset(json_tokener* tokener, const char* data, int32_t length) {
    uint64_t offset = json_tokener_get_parse_end(tokener);
    // Reading up to a zero byte, json-c counts that byte too; it is not the caller's.
    uint64_t read = length < 0 ? uint64_t(strnlen(data, std::size_t(offset))) : uint64_t(length);
    return offset > read ? read : offset;
}

// Tells where json-c's tokenizer stopped and why; root is null.
void tellFault(json_tokener* tokener, const char* data, int32_t length, TextError& error) {
    json_tokener_error code = json_tokener_get_error(tokener);
    // Counted bytes that end inside a value leave the tokenizer waiting for
    // more: to the caller that is the end of the data.
    if (code == json_tokener_continue) code = json_tokener_error_parse_eof;
    detail::placeFault(error, data, stopOffset(tokener, data, length),
                       json_tokener_error_desc(code));
}

// Whether the size bytes that json-c read hold the literal null, in any case
// as json-c takes it, after white space and comments.
bool isNullText(const char* data, uint64_t size) {
    const char* p = data;
    const char* end = data + size;
    while (p != end) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
            ++p;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
            const char* close = nullptr;
            for (const char* q = p + 2; close == nullptr && end - q >= 2; ++q)
                if (q[0] == '*' && q[1] == '/') close = q + 2;
            if (close == nullptr) return false;
            p = close;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
            const void* lf = std::memchr(p, '\n', std::size_t(end - p));
            p = lf ? static_cast<const char*>(lf) + 1 : end;
        } else {
            break;
        }
    }
    if (end - p < 4) return false;
    for (int i = 0; i < 4; ++i)
        if ((p[i] | 0x20) != "null"[i]) return false;
    return true;
}

// json-c 0.16 meets a failed allocation by leaving out what it was making (a
// value, a member, the whole root) and still reports success. A failed
// allocation sets errno to ENOMEM, so a parse that ends with it set lost
// something; and a null root with success from a text that is not null is
// such a loss even where an allocator leaves errno alone. (json-c clears
// errno before each integer it reads: a loss with an integer after it, which
// only a table or buffer of json-c's that cannot grow gives, stays unseen.)
bool starved(bool sawNoMemory, json_object* root, json_tokener* tokener, const char* data,
             int32_t length) {
    if (sawNoMemory) return true;
    return root == nullptr && json_tokener_get_error(tokener) == json_tokener_success &&
           !isNullText(data, stopOffset(tokener, data, length));
}

// json-c 0.16 meets a zero byte (the end of a text read with length -1)
// inside a comment as if the value just before the comment closed the text:
// it reports success with that value (1 for "[1//") or with none, though
// brackets are still open. Its depth, which its header no longer documents
// but which it keeps, tells; nothing else it reports does.
bool endedInsideBrackets(json_tokener* tokener) {
    return json_tokener_get_error(tokener) == json_tokener_success && tokener->depth > 0;
}

}  // namespace

namespace {

using detail::ValueAccess;

// json-c holds an integer as 64 bits, signed or (above INT64_MAX) unsigned;
// one outside int32 reads as the nearest double rather than json-c's int32
// narrowing, so that ids and timestamps keep their value.
void readInteger(json_object* object, Value& target) {
    int64_t value = json_object_get_int64(object);
    if (value >= INT32_MIN && value <= INT32_MAX)
        ValueAccess::initInteger(target, int32_t(value));
    else if (value == INT64_MAX)  // the signed getter saturates; the unsigned one does not
        ValueAccess::initNumber(target, double(json_object_get_uint64(object)));
    else
        ValueAccess::initNumber(target, double(value));
}

// Reads object into target, which is Null. Each Value is built where it will
// live, in its item or member slot, so none is moved or copied on the way up.
// With release, each child of an array or object is released from the
// json-c tree as soon as its Value is built, so the two trees are never
// both whole; the Value is the same either way.
// Arrays and objects are read out of line, which keeps this frame small for
// the scalars that make up most of a tree.
template <bool release>
void readInto(json_object* object, Value& target);

template <bool release>
[[gnu::noinline]] void readMembers(json_object* object, Value& target) {
    MemberMap& members = ValueAccess::initArray(target).members;
    lh_table* table = json_object_get_object(object);
    for (lh_entry* entry = lh_table_head(table); entry != nullptr;) {
        lh_entry* next = lh_entry_next(entry);
        auto [slot, fresh] =
            members.emplace(std::piecewise_construct,
                            std::forward_as_tuple(static_cast<const char*>(lh_entry_k(entry))),
                            std::forward_as_tuple());
        // Keys cut at a zero byte may meet an earlier one: the later wins.
        if (!fresh) slot->second.clear();
        readInto<release>(static_cast<json_object*>(lh_entry_v(entry)), slot->second);
        // Unlinks the entry and releases its key and value, in constant time.
        if (release) lh_table_delete_entry(table, entry);
        entry = next;
    }
}

template <bool release>
[[gnu::noinline]] void readItems(json_object* object, std::size_t count, Value& target) {
    std::vector<Value>& items = ValueAccess::initArray(target).items;
    items.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        readInto<release>(json_object_array_get_idx(object, i), items[i]);
        // Releases the element in its slot; the slot exists, so nothing grows.
        if (release) json_object_array_put_idx(object, i, nullptr);
    }
}

template <bool release>
void readInto(json_object* object, Value& target) {
    switch (json_object_get_type(object)) {
        case json_type_null:
            break;
        case json_type_boolean:
            ValueAccess::initBoolean(target, json_object_get_boolean(object) != 0);
            break;
        case json_type_double:
            ValueAccess::initNumber(target, json_object_get_double(object));
            break;
        case json_type_int:
            readInteger(object, target);
            break;
        case json_type_object:
            if (json_object_object_length(object) > 0) readMembers<release>(object, target);
            break;
        case json_type_array:
            if (std::size_t count = json_object_array_length(object))
                readItems<release>(object, count, target);
            break;
        case json_type_string: {
            const char* text = json_object_get_string(object);
            std::size_t length = std::size_t(json_object_get_string_len(object));
            if (const void* zero = std::memchr(text, 0, length))
                length = std::size_t(static_cast<const char*>(zero) - text);
            ValueAccess::initString(target, text, length);
            break;
        }
    }
}

}  // namespace

Value JsonSerializer::parse(const char* data, int32_t length, TextError* error) const {
    // json-c would dereference a null pointer; other negative lengths are no text.
    if (data == nullptr || length < -1) {
        if (error)
            detail::placeFault(*error, data == nullptr ? "null data pointer" : "length below -1");
        return jsonNull;
    }
    std::unique_ptr<json_tokener, TokenerFree> tokener(json_tokener_new());
    if (!tokener) throw std::bad_alloc();
    const int callerErrno = errno;
    errno = 0;
    JsonPtr root(json_tokener_parse_ex(tokener.get(), data, length));
    const bool sawNoMemory = errno == ENOMEM;
    errno = callerErrno;
    if (!sawNoMemory && endedInsideBrackets(tokener.get())) {
        if (error)
            detail::placeFault(*error, data, stopOffset(tokener.get(), data, length),
                               json_tokener_error_desc(json_tokener_error_parse_eof));
        return jsonNull;
    }
    if (starved(sawNoMemory, root.get(), tokener.get(), data, length)) {
        if (error)
            detail::placeFault(*error, data, stopOffset(tokener.get(), data, length),
                               "out of memory");
        return jsonNull;
    }
    if (!root) {
        // A null root with success is the text null.
        if (error && json_tokener_get_error(tokener.get()) != json_tokener_success)
            tellFault(tokener.get(), data, length, *error);
        return jsonNull;
    }
    tokener.reset();
    Value result;
    readInto<true>(root.get(), result);
    return result;
}

Value JsonSerializer::readJson(json_object* object) const {
    Value result;
    readInto<false>(object, result);
    return result;
}

namespace {

// A scalar's json-c object; null for Null, and for NaN and the infinities,
// which JSON has no text for: json-c would write NaN and Infinity, which no
// other reader takes.
json_object* buildScalar(const Value& value) {
    switch (value.type()) {
        case Boolean:
            return checked(json_object_new_boolean(value.asBool() ? 1 : 0));
        case Integer:
            return checked(json_object_new_int(value.asInt()));
        case Number: {
            double d = value.asNumber();
            if (!std::isfinite(d)) return nullptr;
            int32_t t = value.asInt();
            if (std::fabs(d - double(t)) < 0.000001) return checked(json_object_new_int(t));
            return checked(json_object_new_double(d));
        }
        case String:
            return checked(json_object_new_string(detail::ValueAccess::string(value).c_str()));
        default:
            return nullptr;
    }
}

// An Array's json-c container, still empty: an object when it has members,
// an array when it has items only, {} when it has neither.
json_object* buildContainer(const Value& value) {
    const uint32_t items = value.itemCount();
    if (value.memberCount() == 0 && items != 0)
        return checked(json_object_new_array_ext(int(items)));
    return checked(json_object_new_object());
}

// One container being filled: where the walk of its Array stands.
struct Level {
    json_object* container;
    const Value* items;
    uint32_t nextItem;
    uint32_t itemCount;
    MemberMap::const_iterator member;
    MemberMap::const_iterator memberEnd;
    bool isObject;
    bool digitNames;  // a member name starts with a digit: item keys may meet one
};

Level levelOf(const Value& value, json_object* container) {
    Level level;
    level.container = container;
    level.itemCount = value.itemCount();
    level.items = level.itemCount != 0 ? &value.item(0) : nullptr;
    level.nextItem = 0;
    level.member = value.memberBegin();
    level.memberEnd = value.memberEnd();
    level.isObject = value.memberCount() != 0;
    level.digitNames = false;
    return level;
}

// Builds the json-c tree of value, or null for a Null Value or one nested
// deeper than kJsonDepthLimit. With borrowNames the tree's object keys point
// into value's member names instead of copies, so the tree must be released
// before value changes or goes. One loop with a work list: the C stack does
// not grow with the depth.
json_object* build(const Value& value, bool borrowNames) {
    if (!value.isArray()) return buildScalar(value);
    JsonPtr root(buildContainer(value));
    std::vector<Level> levels;
    levels.reserve(16);
    levels.push_back(levelOf(value, root.get()));
    // Adds child to parent, which owns it from here (root's release takes it).
    auto add = [](json_object* parent, const char* name, json_object* child, unsigned flags) {
        const int status = name != nullptr ? json_object_object_add_ex(parent, name, child, flags)
                                           : json_object_array_add(parent, child);
        if (status != 0) {
            json_object_put(child);
            throw std::bad_alloc();
        }
    };
    while (!levels.empty()) {
        Level& level = levels.back();
        // The next Array met, once added to level's container: the walk fills
        // it before it moves on to a sibling that could replace it.
        const Value* nested = nullptr;
        json_object* opened = nullptr;
        while (level.member != level.memberEnd) {
            // A key is new unless a name cut at its zero byte meets an earlier
            // one, or an item's decimal key meets a member name: only then must
            // json-c look it up to replace the earlier value.
            const std::string& name = level.member->first;
            const Value& child = level.member->second;
            ++level.member;
            const bool cut = std::memchr(name.data(), 0, name.size()) != nullptr;
            level.digitNames =
                level.digitNames || (!name.empty() && name[0] >= '0' && name[0] <= '9');
            const unsigned flags = (cut ? 0 : JSON_C_OBJECT_ADD_KEY_IS_NEW) |
                                   (borrowNames ? JSON_C_OBJECT_ADD_CONSTANT_KEY : 0);
            if (child.isArray()) {
                if (levels.size() >= std::size_t(kJsonDepthLimit)) return nullptr;
                opened = buildContainer(child);
                add(level.container, name.c_str(), opened, flags);
                nested = &child;
                break;
            }
            add(level.container, name.c_str(), buildScalar(child), flags);
        }
        while (nested == nullptr && level.nextItem < level.itemCount) {
            char key[16];
            const char* name = nullptr;
            unsigned flags = 0;
            if (level.isObject) {
                *std::to_chars(key, key + sizeof key - 1, level.nextItem).ptr = '\0';
                name = key;
                flags = level.digitNames ? 0 : JSON_C_OBJECT_ADD_KEY_IS_NEW;
            }
            const Value& child = level.items[level.nextItem++];
            if (child.isArray()) {
                if (levels.size() >= std::size_t(kJsonDepthLimit)) return nullptr;
                opened = buildContainer(child);
                add(level.container, name, opened, flags);
                nested = &child;
                break;
            }
            add(level.container, name, buildScalar(child), flags);
        }
        if (nested != nullptr)
            levels.push_back(levelOf(*nested, opened));
        else
            levels.pop_back();  // this container is complete
    }
    return root.release();
}

}  // namespace

json_object* JsonSerializer::buildJson(const Value& value) const {
    return build(value, false);
}

std::string JsonSerializer::serialize(const Value& value) const {
    return serialize(value, TextStyle::Compact);
}

std::string JsonSerializer::serialize(const Value& value, TextStyle style) const {
    // value outlives the tree, which goes before this returns: no key copies.
    JsonPtr root(build(value, true));
    if (!root) return std::string();
    int flags = JSON_C_TO_STRING_SPACED;
    if (style == TextStyle::Pretty) flags |= JSON_C_TO_STRING_PRETTY;
    std::size_t length = 0;
    // json-c's printer skips a piece it has no room for and goes on; the
    // ENOMEM that the failed allocation leaves behind tells.
    const int callerErrno = errno;
    errno = 0;
    const char* text = json_object_to_json_string_length(root.get(), flags, &length);
    const bool sawNoMemory = errno == ENOMEM;
    errno = callerErrno;
    if (text == nullptr || sawNoMemory) throw std::bad_alloc();
    return std::string(text, length);
}

}  // namespace olvane
