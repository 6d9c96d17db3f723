// Items and members of an Array, with the conversion of other kinds into one.

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include "value/Value.h"

namespace olvane {
namespace {

// The ranges that iteration gives on a non-Array; never modified.
MemberMap& emptyMembers() {
    static MemberMap empty;
    return empty;
}

std::vector<Value>& emptyItems() {
    static std::vector<Value> empty;
    return empty;
}

}  // namespace

uint32_t Value::itemCount() const noexcept {
    return tag_ == Array ? uint32_t(arr()->items.size()) : 0;
}

uint32_t Value::memberCount() const noexcept {
    return tag_ == Array ? uint32_t(arr()->members.size()) : 0;
}

ArrayData& Value::makeArray() {
    if (tag_ != Array) {
        clear();
        new (payload_) ArrayData();
        tag_ = Array;
    }
    return *arr();
}

// On an Array: grows the items to index + 1 if needed (both forms do).
const Value& Value::itemAt(uint32_t index) const {
    std::vector<Value>& items = arr()->items;
    if (index >= items.size()) {
        // index + 1 must fit in 32 bits and in the container.
        if (index == UINT32_MAX || std::size_t(index) + 1 > items.max_size())
            throw std::length_error("olvane::Value::item: index beyond the maximum item count");
        items.resize(std::size_t(index) + 1);
    }
    return items[index];
}

Value& Value::item(uint32_t index) {
    makeArray();
    return const_cast<Value&>(itemAt(index));
}

const Value& Value::item(uint32_t index) const {
    return tag_ == Array ? itemAt(index) : nullValue;
}

// One search for the read form of member() and for find(), so that a hit
// costs the same through either.
const Value* Value::memberSlot(const char* name, std::size_t length, bool insert) const {
    MemberMap& members = arr()->members;
    std::string_view key(name, length);
    auto it = members.lower_bound(key);
    if (it == members.end() || it->first != key) {
        if (!insert) return nullptr;
        it = members.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(name, length),
                                  std::forward_as_tuple());
    }
    return &it->second;
}

Value& Value::member(const char* name) {
    makeArray();
    return const_cast<Value&>(*memberSlot(name, std::strlen(name), true));
}

const Value& Value::member(const char* name) const {
    return tag_ == Array ? *memberSlot(name, std::strlen(name), true) : nullValue;
}

Value& Value::member(const std::string& name) {
    makeArray();
    return const_cast<Value&>(*memberSlot(name.data(), name.size(), true));
}

const Value& Value::member(const std::string& name) const {
    return tag_ == Array ? *memberSlot(name.data(), name.size(), true) : nullValue;
}

ValueRange<std::vector<Value>::iterator> Value::items() noexcept {
    std::vector<Value>& items = tag_ == Array ? arr()->items : emptyItems();
    return {items.begin(), items.end()};
}

ValueRange<std::vector<Value>::const_iterator> Value::items() const noexcept {
    const std::vector<Value>& items = tag_ == Array ? arr()->items : emptyItems();
    return {items.cbegin(), items.cend()};
}

Value& Value::append(Value value) {
    std::vector<Value>& items = makeArray().items;
    // The count must stay within itemCount()'s 32 bits, as with item().
    if (items.size() >= UINT32_MAX)
        throw std::length_error("olvane::Value::append: the maximum item count is reached");
    return items.emplace_back(std::move(value));
}

Value Value::list(std::initializer_list<Value> items) {
    Value v;
    v.makeArray().items.assign(items.begin(), items.end());
    return v;
}

Value Value::object(std::initializer_list<std::pair<std::string, Value>> members) {
    Value v;
    MemberMap& map = v.makeArray().members;
    for (const auto& [name, value] : members) map.insert_or_assign(name, value);
    return v;
}

MemberMap::iterator Value::memberBegin() noexcept {
    return tag_ == Array ? arr()->members.begin() : emptyMembers().begin();
}

MemberMap::iterator Value::memberEnd() noexcept {
    return tag_ == Array ? arr()->members.end() : emptyMembers().end();
}

MemberMap::const_iterator Value::memberBegin() const noexcept {
    return tag_ == Array ? arr()->members.cbegin() : emptyMembers().cbegin();
}

MemberMap::const_iterator Value::memberEnd() const noexcept {
    return tag_ == Array ? arr()->members.cend() : emptyMembers().cend();
}

}  // namespace olvane
