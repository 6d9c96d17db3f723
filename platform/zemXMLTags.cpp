// Tags: making, joining, reading and deleting them.
#include <new>

#include "zemXMLTree.h"

namespace zemxml {
namespace {

CreatedTag* created(zemXMLTag tag) {
    return static_cast<CreatedTag*>(tag);
}

// Where a unit keeps its link while it waits to be deleted.
zemXMLTagData*& deadLink(zemXMLTagData* unit) {
    return unit->kind == zemXMLTagData::Created ? created(unit)->nextDead
                                                : unit->document->nextDead;
}

}  // namespace

void deleteUnit(zemXMLTagData* tag) noexcept {
    // A stack of units linked through themselves: deep or wide, nothing recurses
    // and nothing is allocated.
    deadLink(tag) = nullptr;
    while (tag != nullptr) {
        zemXMLTagData* next = deadLink(tag);
        bool isCreated = tag->kind == zemXMLTagData::Created;
        const std::vector<zemXMLTagData*>& units =
            isCreated ? created(tag)->subs : tag->document->adopted;
        for (zemXMLTagData* unit : units) {
            deadLink(unit) = next;
            next = unit;
        }
        if (isCreated)
            delete created(tag);
        else
            delete tag->document;
        tag = next;
    }
}

}  // namespace zemxml

extern "C" {

zemXMLTag zemCreateXMLTag(const char* name) {
    if (name == nullptr) return nullptr;
    return new (std::nothrow) zemxml::CreatedTag(name);
}

void zemDeleteXMLTag(zemXMLTag tag) {
    if (tag == nullptr || tag->owned) return;
    zemxml::deleteUnit(tag);
}

const char* zemGetXMLTagName(zemXMLTag tag) {
    return tag ? tag->name : "";
}

const char* zemGetXMLTagValue(zemXMLTag tag) {
    return tag ? tag->value : nullptr;
}

void zemSetXMLTagValue(zemXMLTag tag, const char* text) {
    if (tag == nullptr) return;
    try {
        if (text == nullptr) {
            tag->value = nullptr;
        } else if (tag->kind == zemXMLTagData::Created) {
            std::string& own = zemxml::created(tag)->valueText;
            own.assign(text);
            tag->value = own.c_str();
        } else {
            tag->value = tag->document->texts.emplace_back(text).c_str();
        }
    } catch (const std::bad_alloc&) {
        // The tag keeps its previous text.
    }
}

uint32_t zemGetXMLTagSubTagCount(zemXMLTag tag) {
    return tag ? tag->subTagCount() : 0;
}

zemXMLTag zemGetXMLTagSubTag(zemXMLTag tag, uint32_t index, int32_t flags) {
    if (tag == nullptr || flags != 0 || index >= tag->subTagCount()) return nullptr;
    return tag->subTag(index);
}

void zemAddXMLTagSubTag(zemXMLTag parent, uint32_t position, zemXMLTag child) {
    if (parent == nullptr || child == nullptr || child == parent || child->owned) return;
    zemxml::Document* doc = parent->document;
    // A document's own root cannot go below one of its tags.
    if (doc != nullptr && child->document == doc) return;
    try {
        if (parent->list == nullptr) {
            // A parsed tag's first added sub-tag: list the ones it has.
            std::vector<zemXMLTagData*>& list = doc->lists.emplace_back();
            list.reserve(parent->subCount + 1);
            for (uint32_t i = 0; i < parent->subCount; ++i) list.push_back(parent->subTag(i));
            parent->list = &list;
        }
        std::vector<zemXMLTagData*>& list = *parent->list;
        if (doc != nullptr) doc->adopted.reserve(doc->adopted.size() + 1);
        std::size_t at = position < list.size() ? position : list.size();
        list.insert(list.begin() + std::ptrdiff_t(at), child);
        if (doc != nullptr) doc->adopted.push_back(child);  // reserved: cannot throw
    } catch (const std::bad_alloc&) {
        return;
    }
    child->owned = true;
}

uint32_t zemGetXMLTagAttrCount(zemXMLTag tag) {
    return tag ? tag->attrCount : 0;
}

const char* zemGetXMLTagAttrName(zemXMLTag tag, uint32_t index) {
    if (tag == nullptr || index >= tag->attrCount) return nullptr;
    return tag->document->attributes[tag->firstAttr + index].name;
}

const char* zemGetXMLTagAttrValue(zemXMLTag tag, uint32_t index) {
    if (tag == nullptr || index >= tag->attrCount) return nullptr;
    return tag->document->attributes[tag->firstAttr + index].value;
}

}  // extern "C"
