// Reading documents: pugixml parses, then one breadth-first pass lays the
// tags out so that each tag's sub-tags and attributes are contiguous.
#include <algorithm>
#include <cstring>
#include <new>

#include "zemXMLTree.h"

struct zemXMLParserData {
    zemxml::DocumentPtr document;
    std::string pending;   // bytes of a document that is not complete yet
    bool spoiled = false;  // a refused chunk: the document cannot be read
};

namespace zemxml {
namespace {

// Default parsing (escapes, CDATA, line ends, attribute white space) without
// DOCTYPE processing. Fragment mode keeps top-level text so that it can be
// refused; embedded PCDATA saves a node per leaf text; lone white space in an
// element is kept as its text.
constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                  pugi::parse_fragment | pugi::parse_embed_pcdata;

// The one element at the top level, or an empty node.
pugi::xml_node documentElement(const pugi::xml_document& xml) {
    pugi::xml_node root;
    for (pugi::xml_node node = xml.first_child(); node; node = node.next_sibling()) {
        switch (node.type()) {
            case pugi::node_element:
                if (root) return pugi::xml_node();
                root = node;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                return pugi::xml_node();
            default:
                break;
        }
    }
    return root;
}

// Every element takes a '<' not followed by '/' and at least four bytes
// (<a/>), in any encoding. Reserving for that many costs address space more
// than memory, and saves growing the arrays; end tags are not counted, so
// that the reserve stays near the tags there are.
std::size_t elementBound(const char* data, std::size_t size) {
    std::size_t count = 0, i = 0;
    for (; i + 65 <= size; i += 64) {  // fixed blocks, which the compiler vectorizes
        unsigned block = 0;
        for (int j = 0; j < 64; ++j) block += (data[i + j] == '<') & (data[i + j + 1] != '/');
        count += block;
    }
    for (; i < size; ++i) count += data[i] == '<' && (i + 1 == size || data[i + 1] != '/');
    return std::min(count, size / 4 + 1);
}

// Lays out the tags below root breadth first. False when the tree is deeper
// than the limit.
bool index(Document& doc, pugi::xml_node root, std::size_t bound) {
    std::vector<pugi::xml_node_struct*> nodes;  // the node of each tag, while indexing
    nodes.reserve(bound);
    doc.tags.reserve(bound);
    doc.tags.emplace_back();
    nodes.push_back(root.internal_object());
    std::size_t levelEnd = 1;
    unsigned depth = 1;
    for (std::size_t i = 0; i < doc.tags.size(); ++i) {
        if (i == levelEnd) {
            if (++depth > ZEM_XML_MAX_DEPTH) return false;
            levelEnd = doc.tags.size();
        }
        pugi::xml_node node(nodes[i]);
        std::size_t firstSub = doc.tags.size();
        std::size_t firstAttr = doc.attributes.size();
        // An embedded first text is the element's value; further pieces are nodes.
        const char* text = *node.value() ? node.value() : nullptr;
        std::string* joined = nullptr;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            pugi::xml_node_type type = child.type();
            if (type == pugi::node_element) {
                doc.tags.emplace_back();
                nodes.push_back(child.internal_object());
            } else if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                if (text == nullptr) {
                    text = child.value();
                } else {
                    if (joined == nullptr) joined = &doc.joined.emplace_back(text);
                    joined->append(child.value());
                }
            }
        }
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            doc.attributes.push_back({a.name(), a.value()});
        if (doc.tags.size() > UINT32_MAX || doc.attributes.size() > UINT32_MAX) return false;

        zemXMLTagData& tag = doc.tags[i];
        tag.name = node.name();
        tag.value = joined ? joined->c_str() : text;
        tag.document = &doc;
        tag.firstSub = uint32_t(firstSub);
        tag.subCount = uint32_t(doc.tags.size() - firstSub);
        tag.firstAttr = uint32_t(firstAttr);
        tag.attrCount = uint32_t(doc.attributes.size() - firstAttr);
        tag.owned = i != 0;
    }
    return true;
}

}  // namespace

DocumentPtr readDocument(const char* data, std::size_t size) {
    DocumentPtr doc(new Document());
    if (!doc->xml.load_buffer(data, size, parseOptions)) return nullptr;
    pugi::xml_node root = documentElement(doc->xml);
    if (!root || !index(*doc, root, elementBound(data, size))) return nullptr;
    // The tags point into pugixml's buffer, never into its nodes: release the
    // nodes now, so that they are not alive beside the caller's tree. pugixml
    // frees each page of nodes once its last node goes; the buffer stays.
    // (Its walk recurses per level, within the depth limit checked above.)
    doc->xml.remove_children();
    return doc;
}

}  // namespace zemxml

namespace {

// The byte count of a text given as data and length, or -1 when refused.
int64_t byteCount(const char* data, int32_t length) {
    if (data == nullptr || length < -1) return -1;
    return length == -1 ? int64_t(std::strlen(data)) : int64_t(length);
}

}  // namespace

extern "C" {

zemXMLParser zemCreateXMLParser(void) {
    return new (std::nothrow) zemXMLParserData();
}

int32_t zemParserXMLBuffer(zemXMLParser parser, const char* data, int32_t length, int32_t whole) {
    if (parser == nullptr) return 0;
    int64_t size = byteCount(data, length);
    try {
        if (whole == 0) {
            if (size < 0) parser->spoiled = true;
            if (parser->spoiled) return 0;
            parser->pending.append(data, std::size_t(size));
            return 1;
        }
        parser->document.reset();
        bool spoiled = parser->spoiled || size < 0;
        std::string pending;
        pending.swap(parser->pending);
        parser->spoiled = false;
        if (spoiled) return 0;
        if (pending.empty()) {
            parser->document = zemxml::readDocument(data, std::size_t(size));
        } else {
            pending.append(data, std::size_t(size));
            parser->document = zemxml::readDocument(pending.data(), pending.size());
        }
    } catch (const std::bad_alloc&) {
        parser->document.reset();
        return 0;
    }
    if (!parser->document) return 0;
    parser->document->tags[0].owned = true;  // the parser's until handed over
    return 1;
}

zemXMLTag zemGetParserXML(zemXMLParser parser, int32_t detach) {
    if (parser == nullptr || !parser->document) return nullptr;
    zemXMLTag root = &parser->document->tags[0];
    if (detach != 0) {
        parser->document.release();
        root->owned = false;
    }
    return root;
}

void zemDeleteXMLParser(zemXMLParser parser) {
    delete parser;
}

zemXMLTag zemXMLFromString(const char* text) {
    if (text == nullptr) return nullptr;
    try {
        zemxml::DocumentPtr doc = zemxml::readDocument(text, std::strlen(text));
        return doc ? &doc.release()->tags[0] : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // extern "C"
