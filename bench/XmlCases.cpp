// The XML families: Olvane's reader and writer beside pugixml alone.

#include <Olvane.h>

#include <map>
#include <memory>
#include <pugixml.hpp>

#include "BenchCase.h"
#include "XmlTree.h"

namespace olvane::bench {

// Also called by the floors in XmlFloors.cpp, which compare their results with this Value. It is
// therefore read once per InputFile address and handed out const.
const Value& parsedXmlValue(const InputFile& file) {
    static std::map<const InputFile*, std::unique_ptr<Value>> cache;
    auto& slot = cache[&file];
    if (!slot) {
        slot = std::make_unique<Value>();
        slot->fromText(file.text, Xml);
    }
    return *slot;
}

// Calls parsedXmlValue, so a first call may both parse and write. Call it before the timed loop,
// as the print cases do.
const std::string& writtenXml(const InputFile& file) {
    static std::map<const InputFile*, std::string> cache;
    // try_emplace reports whether the entry is new, so the text is written once even if it turns
    // out empty. The returned reference stays valid, since a std::map does not move its entries
    // when it grows.
    auto [slot, fresh] = cache.try_emplace(&file);
    if (fresh) slot->second = parsedXmlValue(file).toText(Xml);
    return slot->second;
}

namespace {

// The options zemXML parses with: what Olvane's reading cannot do without.
constexpr unsigned zemOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                pugi::parse_fragment | pugi::parse_embed_pcdata |
                                pugi::parse_comments | pugi::parse_pi;

// The walk the writer makes over value (members in name order, a list's
// items in turn), touching each name and each scalar's kind: less than the
// writer reads, since a long String's bytes stay untouched.
std::size_t walk(const Value& value) {
    // The sum has no meaning of its own. It makes every name and kind count towards a result, so
    // the reads cannot be optimised away.
    std::size_t touched = 0;
    for (const auto& [name, member] : value.members()) {
        touched += name.size();
        // A member with items is a list, and its items are visited in place of any names it has.
        // {"a": [1, 2]} adds 1 for the name, then the kind of each item.
        if (member.isArray() && member.itemCount() != 0) {
            for (const Value& item : member.items())
                touched += item.isArray() ? walk(item) : std::size_t(item.type());
        } else {
            // Reached by scalars, by arrays that have only names, and by empty ones, for which
            // walk returns 0.
            touched += member.isArray() ? walk(member) : std::size_t(member.type());
        }
    }
    return touched;
}

// pugixml hands its output over in pieces, so each call must append and not replace. The bytes
// come with a length and need not end in a null.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

void registerCases() {
    // Tinyxml2Cases.cpp and XmlFloors.cpp add entries under these same two names.
    describeFamily("xml_read", "XML text to Value (fromText)", "floor 0.8 peer 1.0");
    describeFamily("xml_write", "Value to XML text (toText)", "floor 0.8 peer 1.0");

    addCase("xml_read", Role::Olvane, "Olvane fromText", "xml",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    // Construction and release of the Value are both inside the timed pass.
                    Value value;
                    value.fromText(file.text, Xml);
                    benchmark::DoNotOptimize(value);
                }
            });
    // The TextError form beside the plain one: on a document it does the same work.
    addCase("xml_read", Role::Olvane, "Olvane fromText (TextError)", "xml",
            [](benchmark::State& state, const InputFile& file) {
                TextError error;
                for (auto _ : state) {
                    Value value;
                    benchmark::DoNotOptimize(value.fromText(file.text, Xml, error));
                    benchmark::DoNotOptimize(value);
                }
            });
    addCase("xml_read", Role::Scale, "pugixml parse", "xml",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    pugi::xml_document doc;
                    // load_buffer parses a private copy of the text. The in-place form would write
                    // into file.text, which later passes and other cases read again. The time thus
                    // includes that copy, but no Value is made.
                    auto result = doc.load_buffer(file.text.data(), file.text.size(), zemOptions);
                    benchmark::DoNotOptimize(result);
                }
            });
    addCase("xml_read", Role::Scale, "pugixml parse (default options)", "xml",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    pugi::xml_document doc;
                    // The default options drop comments, processing instructions and text of white
                    // space only, so the tree can be smaller than the one above.
                    auto result = doc.load_buffer(file.text.data(), file.text.size());
                    benchmark::DoNotOptimize(result);
                }
            });

    addCase("xml_write", Role::Olvane, "Olvane toText", "xml",
            [](benchmark::State& state, const InputFile& file) {
                // The tree is ready before the loop, so reading is not counted here or in the walk
                // and xmlLoss entries below.
                const Value& value = parsedXmlValue(file);
                for (auto _ : state) {
                    std::string text = value.toText(Xml);
                    benchmark::DoNotOptimize(text.data());
                }
            });
    // What no writer of the Value can go below, shown beside the writers.
    addCase("xml_write", Role::Scale, "the Value's walk alone", "xml",
            [](benchmark::State& state, const InputFile& file) {
                const Value& value = parsedXmlValue(file);
                // The walk's result is handed on so that the loop has an effect the compiler must
                // keep.
                for (auto _ : state) benchmark::DoNotOptimize(walk(value));
            });
    // What Olvane.xml.encode and olvane-host --convert xml run before each write.
    addCase("xml_write", Role::Scale, "xmlLoss", "xml",
            [](benchmark::State& state, const InputFile& file) {
                const Value& value = parsedXmlValue(file);
                for (auto _ : state) {
                    // The returned string is built and freed in each pass and belongs to the cost.
                    std::string loss = xmlLoss(value);
                    benchmark::DoNotOptimize(loss.data());
                }
            });
    addCase("xml_write", Role::Scale, "pugixml print", "xml",
            [](benchmark::State& state, const InputFile& file) {
                pugi::xml_document doc;
                // Starts from Olvane's text and not from file.text, where part of the data may sit
                // in attributes and would print as different elements.
                const std::string& text = writtenXml(file);
                doc.load_buffer(text.data(), text.size());
                for (auto _ : state) {
                    // A new writer for each pass, so the growth of its string is timed, as it is
                    // for a text returned by toText.
                    StringWriter writer;
                    // format_raw prints without indentation or line breaks. The declaration is
                    // left on, unlike in the floor of XmlFloors.cpp, whose bytes are compared with
                    // Olvane's.
                    doc.save(writer, "", pugi::format_raw);
                    benchmark::DoNotOptimize(writer.text.data());
                }
            });
}

// Hands on registerCases, which is local to this file.
const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
