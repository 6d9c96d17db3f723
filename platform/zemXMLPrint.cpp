// Printing a tag tree: checked against XML's rules for names and characters,
// copied into a pugixml tree without recursion, printed by pugixml raw.
#include <new>

#include "zemXMLTree.h"

namespace zemxml {
namespace {

// Decodes one UTF-8 character at s, advancing s; 0 for a malformed sequence.
uint32_t nextChar(const unsigned char*& s) {
    uint32_t c = *s++;
    if (c < 0x80) return c;
    int extra;
    uint32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1, min = 0x80, c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2, min = 0x800, c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3, min = 0x10000, c &= 0x07;
    } else {
        return 0;
    }
    for (int i = 0; i < extra; ++i, ++s) {
        if ((*s & 0xC0) != 0x80) return 0;
        c = (c << 6) | (*s & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return c;
}

bool isNameStart(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(uint32_t c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The Name production of XML 1.0, over UTF-8.
bool isXmlName(const char* name) {
    auto s = reinterpret_cast<const unsigned char*>(name);
    if (*s == 0 || !isNameStart(nextChar(s))) return false;
    while (*s != 0)
        if (!isNameChar(nextChar(s))) return false;
    return true;
}

// True when text holds a character that no XML 1.0 document may contain.
// Other bytes that are not UTF-8 pass: texts are byte strings.
bool hasForbiddenChar(const char* text) {
    for (auto s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
        unsigned char b = *s;
        if (b >= 0x20 && b < 0xED) continue;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return true;
        if (b == 0xED && s[1] >= 0xA0 && s[1] <= 0xBF) return true;  // a surrogate
        if (b == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) return true;
    }
    return false;
}

struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

void check(bool done) {
    if (!done) throw std::bad_alloc();  // pugixml reports no memory as false
}

// Copies the tree below tag into out. False when it cannot be printed.
bool copyTree(zemXMLTag tag, pugi::xml_document& out) {
    struct Step {
        zemXMLTag tag;
        pugi::xml_node parent;
    };
    std::vector<Step> steps{{tag, out}};
    while (!steps.empty()) {
        Step step = steps.back();
        steps.pop_back();
        zemXMLTag t = step.tag;
        if (!isXmlName(t->name)) return false;
        pugi::xml_node element = step.parent.append_child(pugi::node_element);
        check(element && element.set_name(t->name));
        for (uint32_t i = 0; i < t->attrCount; ++i) {
            const Attribute& a = t->document->attributes[t->firstAttr + i];
            if (!isXmlName(a.name) || hasForbiddenChar(a.value)) return false;
            pugi::xml_attribute attribute = element.append_attribute(a.name);
            check(attribute && attribute.set_value(a.value));
        }
        if (t->value != nullptr && *t->value != 0) {
            if (hasForbiddenChar(t->value)) return false;
            pugi::xml_node text = element.append_child(pugi::node_pcdata);
            check(text && text.set_value(t->value));
        }
        // Last sub-tag first on the stack, so that they come out in order.
        for (uint32_t i = t->subTagCount(); i-- > 0;) steps.push_back({t->subTag(i), element});
    }
    return true;
}

}  // namespace
}  // namespace zemxml

extern "C" const char* zemXMLToString(zemXMLTag tag) {
    if (tag == nullptr) return nullptr;
    try {
        pugi::xml_document out;
        if (!zemxml::copyTree(tag, out)) return nullptr;
        std::string& text = tag->kind == zemXMLTagData::Created
                                ? static_cast<zemxml::CreatedTag*>(tag)->printed
                                : tag->document->texts.emplace_back();
        text.clear();
        zemxml::StringWriter writer(text);
        out.first_child().print(writer, "", pugi::format_raw);
        return text.c_str();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
