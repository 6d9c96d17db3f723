#pragma once
// Short text pictures of XML trees and Value trees, for tables of cases.
//
// xmlShape reads XML text back with pugixml itself:
//     <r id="7"><v>1</v><v/></r>   ->   r[@id=7 v=1 v]
// valueShape draws a Value:
//     r = { id = 7, v = [1, Null] }   ->   {r:{id:7,v:[1,null]}}

#include <Olvane.h>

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

inline std::string valueShape(const olvane::Value& v) {
    using namespace olvane;
    switch (v.type()) {
        case Null:
            return "null";
        case Boolean:
            return v.asBool() ? "true" : "false";
        case Integer:
        case Number:
            return v.asString();
        case String:
            return "\"" + v.asString() + "\"";
        case Array:
            break;
    }
    std::string out;
    if (v.memberCount() > 0 || v.itemCount() == 0) {
        out += "{";
        for (auto it = v.memberBegin(); it != v.memberEnd(); ++it)
            out += (it == v.memberBegin() ? "" : ",") + it->first + ":" + valueShape(it->second);
        out += "}";
    }
    if (v.itemCount() > 0) {
        out += "[";
        for (uint32_t i = 0; i < v.itemCount(); ++i) out += (i ? "," : "") + valueShape(v.item(i));
        out += "]";
    }
    return out;
}

}  // namespace shapes
