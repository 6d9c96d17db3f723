// The floors of the XML families: the job done the straightforward way on
// pugixml alone and the public Value API, with the mapping's rules and no
// zemXML in between. Each is checked once, before it is timed, to give
// exactly Olvane's Value or text.

#include <Olvane.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "BenchCase.h"
#include "XmlTree.h"

namespace olvane::bench {
namespace {

// The options zemXML parses with.
constexpr unsigned zemOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                pugi::parse_fragment | pugi::parse_embed_pcdata |
                                pugi::parse_comments | pugi::parse_pi;

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. The
// locale plays no part, unlike in std::isspace.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Returns the value 0 to 15, or -1 for anything else. The null at the end of a string also gives
// -1, which stops the loop in parseInteger.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The mapping's integer recognition, written out as a user would.
bool parseInteger(const char* s, int32_t& result) {
    // Refused up front: the closing test for the end of the string would let an empty one through
    // as 0.
    if (*s == '\0') return false;
    while (isSpace(*s)) ++s;
    // The sign is set aside and applied last, so the limit is tested on the magnitude.
    // "-2147483648" is therefore refused and stays text, though it would fit an int32_t.
    bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    // 64 bits leave room for one step past the limit, at most 2147483647 * 16 + 15. After that
    // step overflow is set and value no longer grows, however many digits follow.
    int64_t value = 0;
    bool overflow = false;
    // "0x1F" gives 1 * 16 + 15 = 31. A leading zero without x stays decimal, so "007" is 7.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        for (s += 2; hexDigit(*s) >= 0; ++s)
            if (!overflow) overflow = (value = value * 16 + hexDigit(*s)) > INT32_MAX;
    } else {
        for (; *s >= '0' && *s <= '9'; ++s)
            if (!overflow) overflow = (value = value * 10 + (*s - '0')) > INT32_MAX;
    }
    while (isSpace(*s)) ++s;
    // Anything left after the digits and blanks makes it text: " 42 " is 42, but "3.5" stops at
    // the point and is refused.
    if (overflow || *s != '\0') return false;
    result = int32_t(negative ? -value : value);
    return true;
}

// number is set only when parseInteger returns true, so it is not read otherwise. "12" is stored
// as an integer, "12a" as text.
void scalar(const char* text, Value& into) {
    int32_t number;
    if (parseInteger(text, number))
        into = number;
    else
        into = text;
}

// An element with no attributes and no child elements becomes a scalar. Any other becomes an array
// with a member for each name, and its own text is passed over.
void readElement(pugi::xml_node node, Value& into) {
    bool leaf = !node.first_attribute();
    for (pugi::xml_node child = node.first_child(); leaf && child; child = child.next_sibling())
        leaf = child.type() != pugi::node_element;
    if (leaf) {
        // The text: the embedded first piece, then any further pieces.
        std::string text = node.value();
        // Comments and processing instructions can split a text. They are skipped and the pieces
        // joined: a<!--x-->b reads as "ab".
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                text += child.value();
        // White space only is no text.
        if (text.find_first_not_of(" \t\n\r") != std::string::npos) scalar(text.c_str(), into);
        // With no text, into is left as it came, which is null for a slot just made.
        return;
    }
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        // Attributes and child elements share one set of names: <a x="1"><x>2</x></a> gives x as
        // the list 1, 2.
        Value& slot = into.member(a.name());
        if (slot.isNull()) {
            scalar(a.value(), slot);
        } else {
            if (!(slot.isArray() && slot.itemCount() >= 1)) {
                // The first value is moved out before item(0) turns the same slot into a list,
                // since that would otherwise change the value while it is being read.
                Value first(std::move(slot));
                slot.item(0) = std::move(first);
            }
            // Only the first value of a repeated attribute is tried as an integer; later ones go
            // in as text.
            slot.item(slot.itemCount()) = a.value();
        }
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        Value& slot = into.member(child.name());
        // An earlier empty element of this name also leaves null, so the next one takes its place
        // and no list is started.
        if (slot.isNull()) {
            readElement(child, slot);
        } else {
            // Being an array is not enough to be a list: a first <order n="1"/> is an array with a
            // name but no items, and has to be wrapped as item 0.
            if (!(slot.isArray() && slot.itemCount() >= 1)) {
                Value first(std::move(slot));
                slot.item(0) = std::move(first);
            }
            // The index is one past the last item, so the child is read straight into a new one.
            readElement(child, slot.item(slot.itemCount()));
        }
    }
}

Value readFloor(const std::string& text) {
    pugi::xml_document doc;
    Value document;
    // Text that does not parse gives an untouched Value, without the root member.
    if (!doc.load_buffer(text.data(), text.size(), zemOptions)) return document;
    pugi::xml_node root = doc.document_element();
    // The root's name is kept as the single member of the document, which writeFloor relies on.
    readElement(root, document.member(root.name()));
    return document;
}

// The reverse of readElement, except that a Value does not mark what was an attribute: <shop
// id="7"> comes back with an <id>7</id> element inside.
void writeElement(const Value& value, pugi::xml_node node) {
    if (!value.isArray()) {
        // An empty text prints as an empty element, as zemXML prints it.
        if (!value.isNull()) {
            std::string text = value.asString();
            if (!text.empty()) node.text().set(text.c_str());
        }
        return;
    }
    for (auto it = value.memberBegin(); it != value.memberEnd(); ++it) {
        const Value& member = it->second;
        uint32_t items = member.itemCount();
        if (member.isArray() && items >= 1) {
            // A list has no element of its own; each item repeats the name, so x with 1, 2 prints
            // as <x>1</x><x>2</x>.
            for (uint32_t i = 0; i < items; ++i)
                writeElement(member.item(i), node.append_child(it->first.c_str()));
        } else {
            writeElement(member, node.append_child(it->first.c_str()));
        }
    }
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

std::string writeFloor(const Value& value) {
    pugi::xml_document doc;
    // Only the first member is written, as the root. The iterator is followed untested, so value
    // must have at least one member.
    auto root = value.memberBegin();
    writeElement(root->second, doc.append_child(root->first.c_str()));
    StringWriter writer;
    // Without the declaration, since check compares these bytes with writtenXml.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    // text is a member of writer and not a local itself, so without std::move it would be copied.
    return std::move(writer.text);
}

// A floor that does not give Olvane's result measures another job: stop.
void check(bool same, const char* floor, const InputFile& file) {
    if (same) return;
    std::fprintf(stderr, "olvane-bench: the %s floor differs from Olvane on %s\n", floor,
                 file.name.c_str());
    // Ends the whole program with status 1, not just this case.
    std::exit(1);
}

void registerCases() {
    addCase("xml_read", Role::Floor, "pugixml DOM to Value", "xml",
            [](benchmark::State& state, const InputFile& file) {
                std::string expected = parsedXmlValue(file).toText(Json);
                // JSON text shows kinds as well as values, so 12 and "12" differ. The test for
                // empty keeps two failed reads from passing as equal.
                check(!expected.empty() && readFloor(file.text).toText(Json) == expected, "read",
                      file);
                for (auto _ : state) {
                    Value value = readFloor(file.text);
                    benchmark::DoNotOptimize(value);
                }
            });
    addCase("xml_write", Role::Floor, "Value to pugixml DOM, printed", "xml",
            [](benchmark::State& state, const InputFile& file) {
                const Value& value = parsedXmlValue(file);
                // Runs before the loop, so the comparison is not timed.
                check(writeFloor(value) == writtenXml(file), "write", file);
                for (auto _ : state) {
                    std::string text = writeFloor(value);
                    benchmark::DoNotOptimize(text.data());
                }
            });
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
