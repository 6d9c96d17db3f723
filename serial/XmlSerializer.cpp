#include "serial/XmlSerializer.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/TextPlace.h"
#include "value/NumberText.h"
#include "value/ValueAccess.h"

namespace olvane {
namespace {

// Set once, in the constructor that the first instance() runs (on any
// thread); read by isCreated, on any other.
std::atomic<bool> created{false};

// What the reader yields when there is nothing to read.
const Value xmlNull;

struct TagDelete {
    void operator()(zemXMLTag tag) const { zemDeleteXMLTag(tag); }
};
using TagPtr = std::unique_ptr<zemXMLTagData, TagDelete>;

// zemXML has nothing to make a tag or text from only when memory runs out.
zemXMLTag checked(zemXMLTag tag) {
    if (tag == nullptr) throw std::bad_alloc();
    return tag;
}

void setText(zemXMLTag tag, const char* text) {
    zemSetXMLTagValue(tag, text);
    if (zemGetXMLTagValue(tag) == nullptr) throw std::bad_alloc();
}

// Names are never null from zemXML; should one be, it reads as the empty name.
const char* name(const char* text) {
    return text ? text : "";
}

// The next item of a list slot, Null, with room for the coming ones: a slot
// that holds one earlier value becomes a list with that value as item 0.
// The capacity grows at least geometrically, so that runs of a name that
// alternate with others still cost linear time.
Value& nextItem(Value& slot, std::size_t coming) {
    if (!slot.isArray() || slot.itemCount() == 0) {
        Value first(std::move(slot));  // leaves the slot Null
        std::vector<Value>& items = detail::ValueAccess::initArray(slot).items;
        items.reserve(1 + coming);
        items.push_back(std::move(first));
        return items.emplace_back();
    }
    std::vector<Value>& items = detail::ValueAccess::array(slot).items;
    std::size_t needed = items.size() + coming;
    if (needed > items.capacity()) items.reserve(std::max(needed, 2 * items.capacity()));
    return items.emplace_back();
}

// The member of that name, inserted as Null if absent. The last member is
// tried first: names that come in increasing order need no search.
Value& memberOf(MemberMap& members, const char* text) {
    std::string_view key(text);
    auto at = members.end();
    if (!members.empty()) {
        auto last = std::prev(at);
        NameOrder less;
        if (!less(last->first, key)) {
            if (!less(key, last->first)) return last->second;
            at = members.lower_bound(key);  // not the end: key is below the last
            if (at->first == key) return at->second;
        }
    }
    return members
        .emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                      std::forward_as_tuple())
        ->second;
}

// A leaf's text, or a first attribute value, into a Null slot.
void readScalar(const char* text, Value& into) {
    int32_t number;
    if (parseInteger(text, number))
        detail::ValueAccess::initInteger(into, number);
    else
        detail::ValueAccess::initString(into, text, std::strlen(text));
}

// Builds the Value of tag in into, which is Null, so that no level is built
// apart and moved into its parent's slot.
void readInto(zemXMLTag tag, Value& into) {
    uint32_t attributes = zemGetXMLTagAttrCount(tag);
    uint32_t subTags = zemGetXMLTagSubTagCount(tag);
    if (attributes == 0 && subTags == 0) {
        const char* text = zemGetXMLTagValue(tag);
        if (text != nullptr && *text != '\0') readScalar(text, into);
        return;
    }
    // The element's own text is not read once it has attributes or sub-tags.
    MemberMap& members = detail::ValueAccess::initArray(into).members;
    for (uint32_t i = 0; i < attributes; ++i) {
        Value& slot = memberOf(members, name(zemGetXMLTagAttrName(tag, i)));
        const char* text = name(zemGetXMLTagAttrValue(tag, i));
        if (slot.isNull()) {
            readScalar(text, slot);
        } else {
            // later values stay Strings
            detail::ValueAccess::initString(nextItem(slot, 1), text, std::strlen(text));
        }
    }
    // Siblings of one name often come in runs (a list's elements): the run's
    // slot is found once, and its length known before its items are made.
    uint32_t j = 0;
    while (j < subTags) {
        zemXMLTag sub = zemGetXMLTagSubTag(tag, j, 0);
        const char* runName = name(zemGetXMLTagName(sub));
        uint32_t runEnd = j + 1;
        while (runEnd < subTags &&
               std::strcmp(name(zemGetXMLTagName(zemGetXMLTagSubTag(tag, runEnd, 0))), runName) ==
                   0)
            ++runEnd;
        Value& slot = memberOf(members, runName);
        for (;;) {
            // A slot that still reads as Null is taken as if it were new.
            if (slot.isNull())
                readInto(sub, slot);
            else
                readInto(sub, nextItem(slot, runEnd - j));
            if (++j == runEnd) break;
            sub = zemGetXMLTagSubTag(tag, j, 0);
        }
    }
}

// The document of a root: one member named after it.
Value readDocument(zemXMLTag root) {
    Value document;
    readInto(root, document.member(name(zemGetXMLTagName(root))));
    return document;
}

// A fault after offset of the size bytes read; a reason even where zemXML has none.
void placeFault(TextError& error, const char* data, std::size_t size, uint64_t offset,
                const char* reason) {
    if (reason == nullptr || *reason == '\0') reason = "no root element";
    if (data == nullptr) offset = 0;
    detail::placeFault(error, data, offset < size ? offset : size, reason);
}

}  // namespace

XmlSerializer& XmlSerializer::instance() {
    static XmlSerializer serializer;
    return serializer;
}

XmlSerializer::XmlSerializer() {
    created.store(true, std::memory_order_relaxed);
}

bool XmlSerializer::isCreated() noexcept {
    return created.load(std::memory_order_relaxed);
}

std::string XmlSerializer::serialize(const Value& value) const {
    return serialize(value, TextStyle::Compact);
}

namespace {

// Sets value's text on tag; returns the text's length.
std::size_t writeScalar(const Value& value, zemXMLTag tag) {
    switch (value.type()) {
        case Null:
        case Array:
            return 0;
        case Boolean:
            setText(tag, value.asBool() ? "true" : "false");
            return value.asBool() ? 4 : 5;
        case Integer: {
            // An int32 has at most 10 digits, so "%.14g" gives its plain digits.
            char digits[16];
            char* end = std::to_chars(digits, digits + sizeof digits - 1, value.asInt()).ptr;
            *end = '\0';
            setText(tag, digits);
            return std::size_t(end - digits);
        }
        case Number: {
            std::string text = value.asString();
            setText(tag, text.c_str());
            return text.size();
        }
        case String: {
            const std::string& text = detail::ValueAccess::string(value);
            setText(tag, text.c_str());
            return text.size();
        }
    }
    return 0;
}

// The bytes an element takes in compact text, its sub-elements aside, as
// long as its text needs no escapes: <name>text</name>, or <name/>.
std::size_t elementBytes(std::size_t name, std::size_t text, bool empty) {
    return empty ? name + 3 : 2 * name + 5 + text;
}

// One Array being written into its tag: the member and, for a list, the item
// that come next. A level's tag is appended to its parent once its own
// sub-tags are, so the calls into zemXML come in the order of a recursive
// walk, while the depth costs heap rather than C stack. The payloads are read
// in place: the walk touches each member once, and calls cost more than that.
struct Level {
    MemberMap::const_iterator member, end;
    uint32_t item;
    uint32_t subTags;  // appended to tag so far
    TagPtr owned;      // null for the caller's tag
    zemXMLTag tag;
};

const ArrayData& payload(const Value& array) {
    return detail::ValueAccess::array(array);
}

// Appends child as the last sub-tag of level's tag. Onto a tag of our own
// an append cannot fail (zemXML allocates nothing for it), so only the
// caller's tag, which may be a parsed one, is counted again after it; a
// count that ever falls behind shows at the next append, or at the end.
void append(Level& level, TagPtr& child) {
    uint32_t position = zemGetXMLTagSubTagCount(level.tag);
    if (position != level.subTags) throw std::bad_alloc();
    zemAddXMLTagSubTag(level.tag, position, child.get());
    if (!level.owned && zemGetXMLTagSubTagCount(level.tag) == position) throw std::bad_alloc();
    ++level.subTags;
    child.release();  // the parent's now
}

void sealed(const Level& level) {
    if (zemGetXMLTagSubTagCount(level.tag) != level.subTags) throw std::bad_alloc();
}

// writeTag, adding to bytes what the sub-elements take in compact text.
void writeTree(const Value& value, zemXMLTag tag, std::size_t& bytes) {
    if (!value.isArray()) return;
    std::vector<Level> levels;
    const MemberMap& top = payload(value).members;
    levels.push_back({top.begin(), top.end(), 0, zemGetXMLTagSubTagCount(tag), nullptr, tag});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.member == level.end) {
            sealed(level);
            TagPtr done = std::move(level.owned);
            levels.pop_back();
            if (done) append(levels.back(), done);
            continue;
        }
        const std::string& name = level.member->first;
        const Value& member = level.member->second;
        // A list is a run of elements; one element otherwise.
        const std::vector<Value>* items = member.isArray() ? &payload(member).items : nullptr;
        bool list = items != nullptr && !items->empty();
        const Value& content = list ? (*items)[level.item] : member;
        TagPtr child(checked(zemCreateXMLTag(name.c_str())));
        if (!list || ++level.item == items->size()) {
            ++level.member;
            level.item = 0;
        }
        if (content.isArray()) {
            const MemberMap& members = payload(content).members;
            bytes += elementBytes(name.size(), 0, members.empty());
            zemXMLTag childTag = child.get();
            levels.push_back({members.begin(), members.end(), 0, 0, std::move(child), childTag});
        } else {
            std::size_t text = writeScalar(content, child.get());
            bytes += elementBytes(name.size(), text, text == 0);
            append(level, child);
        }
    }
}

// Collects the pieces zemXML prints into one text.
struct TextSink {
    std::string text;
    bool full = false;  // memory ran out

    static int32_t put(const char* data, std::size_t size, void* self) {
        TextSink& sink = *static_cast<TextSink*>(self);
        try {
            sink.text.append(data, size);
            return 1;
        } catch (const std::bad_alloc&) {
            sink.full = true;
            return 0;
        }
    }
};

}  // namespace

zemXMLTag XmlSerializer::writeTag(const Value& value, zemXMLTag tag) const {
    if (!value.isArray()) {
        writeScalar(value, tag);
        return tag;
    }
    std::size_t bytes = 0;
    writeTree(value, tag, bytes);
    return tag;
}

Value XmlSerializer::parse(const std::string& text) const {
    TagPtr root(zemXMLFromString(text.c_str()));
    return root ? readDocument(root.get()) : xmlNull;
}

Value XmlSerializer::parse(const char* data, int32_t length) const {
    zemXMLParser parser = zemCreateXMLParser();
    if (parser == nullptr) throw std::bad_alloc();
    zemParserXMLBuffer(parser, data, length, 1);
    TagPtr root(zemGetParserXML(parser, 1));
    zemDeleteXMLParser(parser);
    return root ? readDocument(root.get()) : xmlNull;
}

Value XmlSerializer::parse(const std::string& text, TextError* error) const {
    if (error == nullptr) return parse(text);
    TagPtr root(zemXMLFromString(text.c_str()));
    if (!root) {
        uint64_t offset = 0;
        const char* reason = zemGetXMLStringError(&offset);
        placeFault(*error, text.c_str(), std::strlen(text.c_str()), offset, reason);
        return xmlNull;
    }
    return readDocument(root.get());
}

Value XmlSerializer::parse(const char* data, int32_t length, TextError* error) const {
    if (error == nullptr) return parse(data, length);
    zemXMLParser parser = zemCreateXMLParser();
    if (parser == nullptr) throw std::bad_alloc();
    zemParserXMLBuffer(parser, data, length, 1);
    TagPtr root(zemGetParserXML(parser, 1));
    if (!root) {
        uint64_t offset = 0;
        // Copied before the parser goes, which owns the text.
        std::string reason = name(zemGetParserXMLError(parser, &offset));
        zemDeleteXMLParser(parser);
        std::size_t size = data == nullptr || length < -1 ? 0
                           : length == -1                 ? std::strlen(data)
                                                          : std::size_t(length);
        placeFault(*error, data, size, offset, reason.c_str());
        return xmlNull;
    }
    zemDeleteXMLParser(parser);
    return readDocument(root.get());
}

std::string XmlSerializer::serialize(const Value& value, TextStyle style) const {
    if (!value.isArray() || value.itemCount() != 0 || value.memberCount() != 1)
        return std::string();
    auto root = value.memberBegin();
    TagPtr tag(checked(zemCreateXMLTag(root->first.c_str())));
    const Value& content = root->second;
    std::size_t bytes = 0;
    if (content.isArray()) {
        writeTree(content, tag.get(), bytes);
        bytes += elementBytes(root->first.size(), 0, content.memberCount() == 0);
    } else {
        std::size_t text = writeScalar(content, tag.get());
        bytes += elementBytes(root->first.size(), text, text == 0);
    }
    // The text is printed straight into the result, sized once for the
    // compact form with room for a few escapes; more, or indentation, grow it.
    TextSink sink;
    sink.text.reserve(bytes + bytes / 64 + 64);
    const uint32_t flags = style == TextStyle::Pretty ? ZEM_XML_INDENT : 0;
    const int32_t printed = zemXMLWriteString(tag.get(), flags, &TextSink::put, &sink);
    if (sink.full || printed < 0) throw std::bad_alloc();
    return printed > 0 ? std::move(sink.text) : std::string();
}

Value XmlSerializer::readTag(zemXMLTag tag) const {
    Value result;
    readInto(tag, result);
    return result;
}

}  // namespace olvane
