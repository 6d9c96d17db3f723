// Reading documents: pugixml parses, then one breadth-first pass lays the
// tags out so that each tag's sub-tags and attributes are contiguous.
#include <algorithm>
#include <cstring>
#include <new>

#include "zemXMLEncoding.h"
#include "zemXMLTree.h"

// Why the last read gave no root. A fixed reason needs no memory, for when
// there is none left.
struct ReadFailure {
    zemxml::ReadError error;
    const char* fixed = nullptr;
    bool failed = false;

    void clear() noexcept {
        failed = false;
        fixed = nullptr;
        error.reason.clear();
        error.offset = 0;
    }
    void set(const char* reason, uint64_t offset) noexcept {
        failed = true;
        fixed = reason;
        error.offset = offset;
    }
    const char* reason(uint64_t* offset) const noexcept {
        if (!failed) return nullptr;
        if (offset != nullptr) *offset = error.offset;
        return fixed ? fixed : error.reason.c_str();
    }
};

struct zemXMLParserData {
    zemxml::DocumentPtr document;
    std::string pending;            // bytes of a document that is not complete yet
    const char* spoiled = nullptr;  // a refused chunk, why: the document cannot be read
    ReadFailure failure;
};

namespace zemxml {
namespace {

// Default parsing (escapes, CDATA, line ends, attribute white space) without
// DOCTYPE processing. Fragment mode keeps top-level text so that it can be
// refused; embedded PCDATA saves a node per leaf text; comments and
// processing instructions are kept as nodes only to tell where a leaf's text
// may have lost a piece of white space.
constexpr unsigned baseOptions = pugi::parse_default | pugi::parse_fragment |
                                 pugi::parse_embed_pcdata | pugi::parse_comments | pugi::parse_pi;
// Lone white space in an element is kept as its text; other white space only
// text is dropped, which costs nothing in indented documents.
constexpr unsigned singleSpaceOptions = baseOptions | pugi::parse_ws_pcdata_single;
// Every piece of white space kept: for documents where a leaf's text has more
// than one piece (around a comment, a processing instruction, CDATA).
constexpr unsigned allSpaceOptions = baseOptions | pugi::parse_ws_pcdata;

bool isSpaceOnly(const char* text) {
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// Where node starts in the bytes pugixml parsed: its '<', or the first byte
// of a text that is not white space.
uint64_t nodeOffset(pugi::xml_node node) {
    ptrdiff_t offset = node.offset_debug();
    if (offset < 0) return 0;
    if (node.type() == pugi::node_element) return uint64_t(offset > 0 ? offset - 1 : 0);
    if (node.type() == pugi::node_cdata) {
        const ptrdiff_t open = sizeof "<![CDATA[" - 1;
        return uint64_t(offset >= open ? offset - open : 0);
    }
    const char* text = node.value();
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text, ++offset;
    return uint64_t(offset);
}

// The one element at the top level, or an empty node with error set.
pugi::xml_node documentElement(const pugi::xml_document& xml, std::size_t size, ReadError& error) {
    pugi::xml_node root;
    for (pugi::xml_node node = xml.first_child(); node; node = node.next_sibling()) {
        switch (node.type()) {
            case pugi::node_element:
                if (root) {
                    error.reason = "two root elements";
                    error.offset = nodeOffset(node);
                    return pugi::xml_node();
                }
                root = node;
                break;
            case pugi::node_pcdata:
                if (isSpaceOnly(node.value())) break;
                [[fallthrough]];
            case pugi::node_cdata:
                error.reason = "text outside the root element";
                error.offset = nodeOffset(node);
                return pugi::xml_node();
            default:
                break;
        }
    }
    if (!root) {
        error.reason = "no root element";
        error.offset = size;
    }
    return root;
}

// Where the first needle after from starts, or end.
const char* find(const char* from, const char* end, const char* needle, std::size_t length) {
    const void* at = memmem(from, std::size_t(end - from), needle, length);
    return at ? static_cast<const char*>(at) : end;
}

// Where the markup declaration at p ("<!" and not a comment or CDATA) ends:
// its first '>' outside quotes, or the '[' that opens a DOCTYPE's internal
// subset, whose declarations are met one by one after it.
const char* declarationEnd(const char* p, const char* end) {
    char quote = 0;
    for (p += 2; p != end; ++p) {
        if (quote != 0) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>' || *p == '[') {
            return p;
        }
    }
    return end;
}

// How many elements size bytes of an 8-bit encoding can hold: the '<' that
// start a tag, skipping end tags, comments, CDATA sections, processing
// instructions and declarations, whatever they hold. Each element takes at
// least four bytes (<a/>). Reserving for that many saves growing the arrays.
std::size_t elementBound(const char* data, std::size_t size) {
    std::size_t count = 0;
    const char* end = data + size;
    for (const char* p = data;
         (p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p))));) {
        if (end - p < 2) break;
        if (p[1] == '!') {
            if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0)
                p = find(p + 4, end, "-->", 3);
            else if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0)
                p = find(p + 9, end, "]]>", 3);
            else
                p = declarationEnd(p, end);
        } else if (p[1] == '?') {
            p = find(p + 2, end, "?>", 2);
        } else {
            count += p[1] != '/';
            ++p;
        }
    }
    return std::min(count, size / 4 + 1);
}

// Adds a piece to an element's text: the first is kept where it is, the
// others joined in a text of the Document's.
void addPiece(Document& doc, const char*& text, std::string*& joined, const char* piece) {
    if (text == nullptr) {
        text = piece;
    } else {
        if (joined == nullptr) joined = &doc.joined.emplace_back(text);
        joined->append(piece);
    }
}

enum class Indexed { Done, TooDeep, TooMany, PiecesLost };

// Lays out the tags below root breadth first. With lost set, pugixml dropped
// white space only pieces of text, and a leaf's text with more than one piece
// asks to read the document again keeping them.
Indexed index(Document& doc, pugi::xml_node root, std::size_t bound, bool lost,
              pugi::xml_node& at) {
    std::vector<pugi::xml_node_struct*> nodes;  // the node of each tag, while indexing
    nodes.reserve(bound);
    doc.tags.reserve(bound);
    doc.tags.emplace_back();
    nodes.push_back(root.internal_object());
    std::size_t levelEnd = 1;
    unsigned depth = 1;
    for (std::size_t i = 0; i < doc.tags.size(); ++i) {
        if (i == levelEnd) {
            if (++depth > ZEM_XML_MAX_DEPTH) {
                at = pugi::xml_node(nodes[i]);
                return Indexed::TooDeep;
            }
            levelEnd = doc.tags.size();
        }
        pugi::xml_node node(nodes[i]);
        std::size_t firstSub = doc.tags.size();
        std::size_t firstAttr = doc.attributes.size();
        bool hasElements = false, hasOthers = false;
        // An embedded first text is the element's value; further pieces are nodes.
        const char* text = *node.value() ? node.value() : nullptr;
        std::string* joined = nullptr;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            pugi::xml_node_type type = child.type();
            if (type == pugi::node_element) {
                hasElements = true;
                doc.tags.emplace_back();
                nodes.push_back(child.internal_object());
            } else if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                addPiece(doc, text, joined, child.value());
                hasOthers |= type == pugi::node_cdata;  // white space around it may be gone
            } else {
                hasOthers = true;
            }
        }
        // A text of white space only, in however many pieces, is no text:
        // then the pieces pugixml dropped were white space too.
        const bool blank = text == nullptr || isSpaceOnly(joined ? joined->c_str() : text);
        if (lost && hasOthers && !hasElements && !blank) return Indexed::PiecesLost;
        if (hasElements && !blank) {
            // Beside sub-tags, white space only pieces are layout, not text.
            text = *node.value() && !isSpaceOnly(node.value()) ? node.value() : nullptr;
            joined = nullptr;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
                if ((child.type() == pugi::node_pcdata && !isSpaceOnly(child.value())) ||
                    child.type() == pugi::node_cdata)
                    addPiece(doc, text, joined, child.value());
        }
        if (blank) {
            text = nullptr;
            joined = nullptr;
        }
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            doc.attributes.push_back({a.name(), a.value()});
        if (doc.tags.size() > UINT32_MAX || doc.attributes.size() > UINT32_MAX) {
            at = node;
            return Indexed::TooMany;
        }

        ParsedTag& tag = doc.tags[i];
        tag.name = node.name();
        tag.value = joined ? joined->c_str() : text;
        tag.document = &doc;
        tag.firstSub = uint32_t(firstSub);
        tag.subCount = uint32_t(doc.tags.size() - firstSub);
        tag.firstAttr = uint32_t(firstAttr);
        tag.attrOrTextSize = uint32_t(doc.attributes.size() - firstAttr);
        tag.owned = i != 0;
    }
    return Indexed::Done;
}

// The iconv name of what pugixml converted from, or null for UTF-8.
const char* convertedFrom(pugi::xml_encoding encoding) {
    switch (encoding) {
        case pugi::encoding_utf16_le:
            return "UTF-16LE";
        case pugi::encoding_utf16_be:
            return "UTF-16BE";
        case pugi::encoding_utf32_le:
            return "UTF-32LE";
        case pugi::encoding_utf32_be:
            return "UTF-32BE";
        case pugi::encoding_latin1:
            return "ISO-8859-1";
        default:
            return nullptr;
    }
}

std::string lowerFirst(const char* text) {
    std::string s(text);
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] - 'A' + 'a');
    return s;
}

// Reads bytes that are UTF-8 or that pugixml decodes itself; error.offset
// counts the bytes pugixml parsed (after its own decoding).
DocumentPtr readDecoded(const char* data, std::size_t size, pugi::xml_encoding encoding,
                        ReadError& error, pugi::xml_encoding& seen) {
    bool lost = true;
    for (;;) {
        DocumentPtr doc(new Document());
        pugi::xml_parse_result result =
            doc->xml.load_buffer(data, size, lost ? singleSpaceOptions : allSpaceOptions, encoding);
        seen = result.encoding;
        if (!result) {
            error.reason = lowerFirst(result.description());
            error.offset = uint64_t(result.offset);
            return nullptr;
        }
        pugi::xml_node root = documentElement(doc->xml, size, error);
        if (!root) return nullptr;
        pugi::xml_node at;
        // The bytes pugixml converted itself from UTF-16 or UTF-32 are not
        // counted: the arrays grow instead.
        const bool wide = seen != pugi::encoding_utf8 && seen != pugi::encoding_latin1;
        switch (index(*doc, root, wide ? 0 : elementBound(data, size), lost, at)) {
            case Indexed::Done:
                // The tags point into pugixml's buffer, never into its nodes:
                // release the nodes now, so that they are not alive beside the
                // caller's tree. pugixml frees each page of nodes once its last
                // node goes; the buffer stays. (Its walk recurses per level,
                // within the depth limit that index checked.)
                doc->xml.remove_children();
                return doc;
            case Indexed::PiecesLost:
                lost = false;
                continue;
            case Indexed::TooDeep:
                error.reason =
                    "nested deeper than " + std::to_string(ZEM_XML_MAX_DEPTH) + " elements";
                error.offset = nodeOffset(at);
                return nullptr;
            case Indexed::TooMany:
                error.reason = "too many elements or attributes";
                error.offset = nodeOffset(at);
                return nullptr;
        }
    }
}

}  // namespace

DocumentPtr readDocument(const char* data, std::size_t size, ReadError& error) {
    std::size_t nameOffset = 0;
    std::string encoding;
    pugi::xml_encoding seen = pugi::encoding_utf8;
    DocumentPtr doc;
    const char* from = nullptr;
    if (markDisagrees(data, size, error)) return nullptr;
    if (!declaredEncoding(data, size, encoding, nameOffset)) {
        doc = readDecoded(data, size, pugi::encoding_auto, error, seen);
        from = convertedFrom(seen);
        if (doc || from == nullptr) return doc;
    } else {
        std::string decoded;
        if (!decode(data, size, encoding, nameOffset, decoded, error)) return nullptr;
        doc = readDecoded(decoded.data(), decoded.size(), pugi::encoding_utf8, error, seen);
        if (doc) return doc;
        // A fault found after the end lies at the end of the caller's bytes.
        if (error.offset >= decoded.size()) {
            error.offset = size;
            return nullptr;
        }
        from = encoding.c_str();
    }
    // Offsets into decoded text count the caller's bytes again.
    error.offset = sourceOffset(data, size, from, error.offset);
    return nullptr;
}

}  // namespace zemxml

namespace {

// The byte count of a text given as data and length, or -1 when refused.
int64_t byteCount(const char* data, int32_t length) {
    if (data == nullptr || length < -1) return -1;
    return length == -1 ? int64_t(std::strlen(data)) : int64_t(length);
}

const char* refusal(const char* data) {
    return data == nullptr ? "no data (a null pointer)" : "a negative length";
}

// The root read from size bytes, with failure told.
zemxml::DocumentPtr read(const char* data, std::size_t size, ReadFailure& failure) {
    failure.clear();
    zemxml::DocumentPtr doc;
    try {
        doc = zemxml::readDocument(data, size, failure.error);
    } catch (const std::bad_alloc&) {
        failure.set("out of memory", 0);
        return nullptr;
    }
    failure.failed = !doc;
    return doc;
}

thread_local ReadFailure stringFailure;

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
            if (size < 0 && !parser->spoiled) parser->spoiled = refusal(data);
            if (parser->spoiled) return 0;
            parser->pending.append(data, std::size_t(size));
            return 1;
        }
        parser->document.reset();
        const char* spoiled = size < 0 ? refusal(data) : parser->spoiled;
        std::string pending;
        pending.swap(parser->pending);
        parser->spoiled = nullptr;
        if (spoiled) {
            parser->failure.set(spoiled, 0);
            return 0;
        }
        if (pending.empty()) {
            parser->document = read(data, std::size_t(size), parser->failure);
        } else {
            pending.append(data, std::size_t(size));
            parser->document = read(pending.data(), pending.size(), parser->failure);
        }
    } catch (const std::bad_alloc&) {
        parser->document.reset();
        parser->failure.set("out of memory", 0);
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

const char* zemGetParserXMLError(zemXMLParser parser, uint64_t* offset) {
    return parser ? parser->failure.reason(offset) : nullptr;
}

zemXMLTag zemXMLFromString(const char* text) {
    if (text == nullptr) {
        stringFailure.set(refusal(text), 0);
        return nullptr;
    }
    zemxml::DocumentPtr doc = read(text, std::strlen(text), stringFailure);
    return doc ? &doc.release()->tags[0] : nullptr;
}

const char* zemGetXMLStringError(uint64_t* offset) {
    return stringFailure.reason(offset);
}

}  // extern "C"
