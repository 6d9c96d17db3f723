#pragma once
// The inside of zemXML's handles. Internal to the library.
//
// Two kinds of tag share the head of their record, zemXMLTagData (the handle):
//   - a parsed tag is a ParsedTag in its Document's tag array, laid out
//     breadth first, so that the sub-tags of one tag are contiguous
//     (firstSub, subCount), as are its attributes; names and texts point into
//     pugixml's own buffers.
//     One that gains sub-tags gets a list of them by pointer, in its Document.
//   - a created tag is a CreatedTag, placed with a copy of its name in the
//     creating thread's current Arena (see zemXMLArena.cpp), so that the tags
//     of a tree built in one go share a few blocks, freed when their last tag
//     is deleted; its sub-tags form a ring through their links, indexed only
//     when asked by index, so that building a tree allocates nothing per
//     sub-tag.
//
// Units of ownership are created tags and whole Documents (through their
// root): a created tag owns its chain of sub-tags, a Document the units added
// to any of its tags. Each unit has one link: the next in its parent's chain
// while it has a parent, the next to delete while it is being deleted.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "zemXML.h"

namespace zemxml {
struct Document;
struct ParsedTag;
struct CreatedTag;
}  // namespace zemxml

// What both kinds of tag have; the rest lives in ParsedTag and CreatedTag,
// so that a created tag, of which a written document makes one per element,
// stays small.
struct zemXMLTagData {
    enum Kind : uint8_t { Parsed, Created };

    const char* name = "";
    const char* value = nullptr;  // null: no text
    // Parsed: the sub-tags in document->tags, unless the tag has a list.
    // Created: the length of its chain of sub-tags.
    uint32_t subCount = 0;
    // Parsed: its attributes, in document->attributes. Created: none; the
    // byte length of its text instead, where textKind knows it.
    uint32_t attrOrTextSize = 0;
    // Created: the name's length when it is an XML name, else 0 (found once,
    // when the tag is made, rather than at every print).
    uint32_t nameSize = 0;
    Kind kind = Parsed;
    // Belongs to a parent or a parser, not to the caller.
    bool owned = false;
    // Created: a text was placed beside the tag once.
    bool textPlaced = false;
    // Created: what printing its text takes, found when it was set (a
    // zemxml::TextKind plus one), or 0: found when it is printed.
    uint8_t textKind = 0;

    uint32_t attributeCount() const { return kind == Parsed ? attrOrTextSize : 0; }

    inline uint32_t subTagCount() const;
    // index must be below the count; may build the index of a created tag.
    zemXMLTagData* subTag(uint32_t index);
    // The Document a parsed tag lives in; null for a created one.
    inline zemxml::Document* documentOf() const;
};

namespace zemxml {

// A tag of a read document, in its Document's tag array.
struct ParsedTag : zemXMLTagData {
    Document* document = nullptr;
    // Gained sub-tags: all of them. Null otherwise.
    std::vector<zemXMLTagData*>* list = nullptr;
    uint32_t firstSub = 0;   // in document->tags
    uint32_t firstAttr = 0;  // in document->attributes
};

inline ParsedTag* parsed(zemXMLTagData* tag) {
    return static_cast<ParsedTag*>(tag);
}
inline const ParsedTag* parsed(const zemXMLTagData* tag) {
    return static_cast<const ParsedTag*>(tag);
}

}  // namespace zemxml

inline uint32_t zemXMLTagData::subTagCount() const {
    if (kind == Parsed) {
        const zemxml::ParsedTag* self = zemxml::parsed(this);
        if (self->list != nullptr) return uint32_t(self->list->size());
    }
    return subCount;
}

inline zemxml::Document* zemXMLTagData::documentOf() const {
    return kind == Parsed ? zemxml::parsed(this)->document : nullptr;
}

namespace zemxml {

struct Attribute {
    const char* name;
    const char* value;
};

struct Document {
    pugi::xml_document xml;
    std::vector<ParsedTag> tags;  // tags[0] is the root
    std::vector<Attribute> attributes;
    std::deque<std::string> joined;  // texts of more than one piece; addresses stay put
    // Texts set later, and printed forms, one per tag at most.
    std::unordered_map<const zemXMLTagData*, std::string> setTexts, printed;
    std::deque<std::vector<zemXMLTagData*>> lists;  // of tags that gained sub-tags
    std::vector<zemXMLTagData*> adopted;            // units added from outside
    zemXMLTagData* link = nullptr;                  // the root's, as a unit
};

// A block that created tags are placed in. live counts its tags not yet
// deleted, plus, while it is a thread's current block, one and the tags it
// may still get (zemXMLArena.cpp); the last release frees it. Tags may be
// deleted on another thread than the one that made them.
struct Arena {
    std::atomic<uint32_t> live{1};
    // The thread filling it, while it is that thread's current block (its
    // thread pointer): set and cleared by that thread, read by any.
    std::atomic<const void*> filler{nullptr};
    std::size_t used = 0, size = 0;
};

struct CreatedTag : zemXMLTagData {
    // The last sub-tag, null for none. The sub-tags form a ring through
    // their links, from link(tail) round to tail: one pointer keeps both ends.
    zemXMLTagData* tail = nullptr;
    zemXMLTagData* link = nullptr;
    Arena* arena = nullptr;
    // What few tags need, made on first use, so that a tag stays small.
    struct Extra {
        std::string valueText;  // texts set after the first
        std::string printed;
        std::vector<zemXMLTagData*> index;  // the first index.size() sub-tags
    };
    std::unique_ptr<Extra> extra;

    Extra& more() {
        if (!extra) extra = std::make_unique<Extra>();
        return *extra;
    }

    CreatedTag(const char* nameCopy, uint32_t xmlNameSize, Arena* home) : arena(home) {
        name = nameCopy;
        nameSize = xmlNameSize;
        kind = Created;
    }
};

// A new created tag with a copy of name, placed in the current Arena;
// throws std::bad_alloc.
CreatedTag* createTag(const char* name);
// Sets the text of a created tag to a copy of text; throws std::bad_alloc.
void setCreatedText(CreatedTag* tag, const char* text);

// Destroys created tags and gives their places back to their Arenas, a
// run of tags from one Arena at a time.
class TagReleaser {
  public:
    void destroy(CreatedTag* tag) noexcept;
    ~TagReleaser();

  private:
    Arena* arena_ = nullptr;
    uint32_t count_ = 0;
};

inline CreatedTag* created(zemXMLTagData* tag) {
    return static_cast<CreatedTag*>(tag);
}

// The link of a unit.
inline zemXMLTagData*& link(zemXMLTagData* unit) {
    return unit->kind == zemXMLTagData::Created ? created(unit)->link
                                                : parsed(unit)->document->link;
}

// The first sub-tag of a created tag, or null.
inline zemXMLTagData* firstSub(const CreatedTag* tag) {
    return tag->tail != nullptr ? link(tag->tail) : nullptr;
}

// Deletes a unit with all the units it owns, without recursion.
void deleteUnit(zemXMLTagData* tag) noexcept;

struct DocumentDelete {
    void operator()(Document* doc) const noexcept {
        // Only a complete Document can have adopted units.
        if (doc->adopted.empty())
            delete doc;
        else
            deleteUnit(&doc->tags[0]);
    }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDelete>;

// Why bytes gave no document, and where: the count of bytes before the fault.
struct ReadError {
    std::string reason;
    uint64_t offset = 0;
};

// The Document read from size bytes, or null when they hold no document that
// can be read (see zemXML.h); error then says why.
DocumentPtr readDocument(const char* data, std::size_t size, ReadError& error);

}  // namespace zemxml
