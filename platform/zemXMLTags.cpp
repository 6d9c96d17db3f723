// Tags: making, joining, reading and deleting them.
#include <new>

#include "zemXMLTree.h"

zemXMLTagData* zemXMLTagData::subTag(uint32_t index) {
    if (kind == Parsed) {
        zemxml::ParsedTag* self = zemxml::parsed(this);
        if (self->list != nullptr) return (*self->list)[index];
        return &self->document->tags[self->firstSub + index];
    }
    // Index the chain as far as it has grown since last asked.
    zemxml::CreatedTag* self = zemxml::created(this);
    std::vector<zemXMLTagData*>& known = self->more().index;
    if (index >= known.size()) {
        zemXMLTagData* next = known.empty() ? zemxml::firstSub(self) : zemxml::link(known.back());
        for (; known.size() < self->subCount; next = zemxml::link(next)) known.push_back(next);
    }
    return known[index];
}

namespace zemxml {

void deleteUnit(zemXMLTagData* tag) noexcept {
    // A stack of units linked through themselves: deep or wide, nothing recurses
    // and nothing is allocated.
    link(tag) = nullptr;
    TagReleaser released;
    while (tag != nullptr) {
        zemXMLTagData* next = link(tag);
        if (tag->kind == zemXMLTagData::Created) {
            CreatedTag* self = created(tag);
            // The ring of sub-tags is already linked through the same links:
            // open it and splice it onto the stack whole, so each tag is
            // touched once.
            if (self->tail != nullptr) {
                zemXMLTagData* first = link(self->tail);
                link(self->tail) = next;
                next = first;
            }
            released.destroy(self);
        } else {
            Document* doc = parsed(tag)->document;
            for (zemXMLTagData* unit : doc->adopted) {
                link(unit) = next;
                next = unit;
            }
            delete doc;
        }
        tag = next;
    }
}

namespace {

// A created tag after the last sub-tag of another; allocates nothing.
void appendCreated(CreatedTag* parent, CreatedTag* child) noexcept {
    if (parent->tail != nullptr) {
        child->link = link(parent->tail);
        link(parent->tail) = child;
    } else {
        child->link = child;
    }
    parent->tail = child;
    ++parent->subCount;
    child->owned = true;
}

void insertCreated(CreatedTag* parent, uint32_t position, zemXMLTagData* child) {
    if (parent->tail == nullptr) {
        link(child) = child;
        parent->tail = child;
    } else {
        // After the sub-tag before position: the tail, for position 0.
        zemXMLTagData* before = parent->tail;
        const bool last = position >= parent->subCount;
        for (uint32_t i = 0; !last && i < position; ++i) before = link(before);
        link(child) = link(before);
        link(before) = child;
        if (last) parent->tail = child;
        if (!last && parent->extra) parent->extra->index.clear();
    }
    ++parent->subCount;
}

void insertParsed(ParsedTag* parent, uint32_t position, zemXMLTagData* child) {
    Document* doc = parent->document;
    if (parent->list == nullptr) {
        // A parsed tag's first added sub-tag: list the ones it has.
        std::vector<zemXMLTagData*>& list = doc->lists.emplace_back();
        list.reserve(parent->subCount + 1);
        for (uint32_t i = 0; i < parent->subCount; ++i) list.push_back(parent->subTag(i));
        parent->list = &list;
    }
    std::vector<zemXMLTagData*>& list = *parent->list;
    std::size_t at = position < list.size() ? position : list.size();
    doc->adopted.push_back(child);
    try {
        list.insert(list.begin() + std::ptrdiff_t(at), child);
    } catch (...) {
        doc->adopted.pop_back();
        throw;
    }
}

}  // namespace
}  // namespace zemxml

extern "C" {

zemXMLTag zemCreateXMLTag(const char* name) {
    if (name == nullptr) return nullptr;
    try {
        return zemxml::createTag(name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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
            tag->textKind = 0;
        } else if (tag->kind == zemXMLTagData::Created) {
            zemxml::setCreatedText(zemxml::created(tag), text);
        } else {
            std::string& own = zemxml::parsed(tag)->document->setTexts[tag];
            own.assign(text);
            tag->value = own.c_str();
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
    try {
        return tag->subTag(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void zemAddXMLTagSubTag(zemXMLTag parent, uint32_t position, zemXMLTag child) {
    if (parent == nullptr || child == nullptr || child == parent || child->owned) return;
    // What a writer does for each element: a made tag appended to a made tag.
    if (parent->kind == zemXMLTagData::Created && child->kind == zemXMLTagData::Created &&
        position >= parent->subCount) {
        zemxml::appendCreated(zemxml::created(parent), zemxml::created(child));
        return;
    }
    // A document's own root cannot go below one of its tags.
    if (parent->documentOf() != nullptr && child->documentOf() == parent->documentOf()) return;
    try {
        if (parent->kind == zemXMLTagData::Created)
            zemxml::insertCreated(zemxml::created(parent), position, child);
        else
            zemxml::insertParsed(zemxml::parsed(parent), position, child);
    } catch (const std::bad_alloc&) {
        return;
    }
    child->owned = true;
}

uint32_t zemGetXMLTagAttrCount(zemXMLTag tag) {
    return tag ? tag->attributeCount() : 0;
}

const char* zemGetXMLTagAttrName(zemXMLTag tag, uint32_t index) {
    if (tag == nullptr || index >= tag->attributeCount()) return nullptr;
    const zemxml::ParsedTag* self = zemxml::parsed(tag);
    return self->document->attributes[self->firstAttr + index].name;
}

const char* zemGetXMLTagAttrValue(zemXMLTag tag, uint32_t index) {
    if (tag == nullptr || index >= tag->attributeCount()) return nullptr;
    const zemxml::ParsedTag* self = zemxml::parsed(tag);
    return self->document->attributes[self->firstAttr + index].value;
}

}  // extern "C"
