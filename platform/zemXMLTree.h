#pragma once
// The inside of zemXML's handles. Internal to the library.
//
// Two kinds of tag share one record:
//   - a parsed tag lives in its Document's tag array, laid out breadth first,
//     so that the sub-tags of one tag are contiguous (firstSub, subCount), as
//     are its attributes; names and texts point into pugixml's own buffers;
//   - a created tag is a CreatedTag of its own, holding its name, its text and
//     the list of its sub-tags.
// A parsed tag that gains sub-tags gets such a list too (in its Document).
//
// Units of ownership are created tags and whole Documents: a created tag owns
// the units in its list, a Document owns the units added to any of its tags.

#include <cstdint>
#include <deque>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "zemXML.h"

namespace zemxml {
struct Document;
}

struct zemXMLTagData {
    enum Kind : uint8_t { Parsed, Created };

    const char* name = "";
    const char* value = nullptr;  // null: no text
    // Parsed: the Document the tag lives in. Created: null.
    zemxml::Document* document = nullptr;
    // The sub-tags by pointer; null for a parsed tag that gained none.
    std::vector<zemXMLTagData*>* list = nullptr;
    uint32_t firstSub = 0, subCount = 0;    // in document->tags, when list is null
    uint32_t firstAttr = 0, attrCount = 0;  // in document->attributes
    Kind kind = Parsed;
    // Belongs to a parent or a parser, not to the caller.
    bool owned = false;

    uint32_t subTagCount() const { return list ? uint32_t(list->size()) : subCount; }
    zemXMLTagData* subTag(uint32_t index) const;
};

namespace zemxml {

struct Attribute {
    const char* name;
    const char* value;
};

struct Document {
    pugi::xml_document xml;
    std::vector<zemXMLTagData> tags;  // tags[0] is the root
    std::vector<Attribute> attributes;
    std::deque<std::string> texts;  // joined, set and printed texts; addresses stay put
    std::deque<std::vector<zemXMLTagData*>> lists;  // of tags that gained sub-tags
    std::vector<zemXMLTagData*> adopted;            // units added from outside
    zemXMLTagData* nextDead = nullptr;              // while deleting
};

struct CreatedTag : zemXMLTagData {
    std::string nameText, valueText, printed;
    std::vector<zemXMLTagData*> subs;
    zemXMLTagData* nextDead = nullptr;  // while deleting

    explicit CreatedTag(const char* text) : nameText(text) {
        name = nameText.c_str();
        list = &subs;
        kind = Created;
    }
};

// Deletes a unit (a created tag, or the root of a Document) with all the
// units it owns, without recursion.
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

// The Document read from size bytes, or null when they hold no document that
// can be read (see zemXML.h).
DocumentPtr readDocument(const char* data, std::size_t size);

}  // namespace zemxml

inline zemXMLTagData* zemXMLTagData::subTag(uint32_t index) const {
    return list ? (*list)[index] : &document->tags[firstSub + index];
}
