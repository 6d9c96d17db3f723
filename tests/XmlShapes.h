#pragma once
// Short text pictures of XML trees, for tables of cases (Values print with
// their own <<). xmlShape reads XML text back with pugixml itself:
//     <r id="7"><v>1</v><v/></r>   ->   r[@id=7 v=1 v]

#include <pugixml.hpp>
#include <string>

namespace shapes {

inline std::string nodeShape(pugi::xml_node node) {
    std::string out = node.name();
    std::string text, inner;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        inner += std::string(inner.empty() ? "" : " ") + "@" + a.name() + "=" + a.value();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            inner += (inner.empty() ? "" : " ") + nodeShape(child);
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    }
    if (!text.empty()) out += "=" + text;
    if (!inner.empty()) out += "[" + inner + "]";
    return out;
}

// The shape of the one root element of xml, "" for empty text, or "!" and
// pugixml's complaint when it cannot read it as one document.
inline std::string xmlShape(const std::string& xml) {
    if (xml.empty()) return "";
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default);
    if (!parsed) return std::string("!") + parsed.description();
    int roots = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) roots++;
    if (roots != 1) return "!roots";
    return nodeShape(doc.document_element());
}

}  // namespace shapes
