// tinyxml2 as a peer of the XML families.

#include <tinyxml2.h>

#include "BenchCase.h"
#include "XmlTree.h"

namespace olvane::bench {
namespace {

void registerCases() {
    addCase("xml_read", Role::Peer, "tinyxml2", "xml",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    tinyxml2::XMLDocument doc;
                    auto error = doc.Parse(file.text.data(), file.text.size());
                    benchmark::DoNotOptimize(error);
                }
            });
    addCase("xml_write", Role::Peer, "tinyxml2", "xml",
            [](benchmark::State& state, const InputFile& file) {
                tinyxml2::XMLDocument doc;
                const std::string& text = writtenXml(file);
                doc.Parse(text.data(), text.size());
                for (auto _ : state) {
                    tinyxml2::XMLPrinter printer(nullptr, true);  // compact, as the others
                    doc.Print(&printer);
                    benchmark::DoNotOptimize(printer.CStr());
                }
            });
    // The file as it is, the measurement issue 21 bounds the writer by. Most
    // of its data sits in attributes: fewer and smaller elements than
    // Olvane's text of it (monaco.osm: 41 305 elements and 159 682
    // attributes, against 200 985 elements).
    addCase("xml_write", Role::Peer, "tinyxml2, the file as it is", "xml",
            [](benchmark::State& state, const InputFile& file) {
                tinyxml2::XMLDocument doc;
                doc.Parse(file.text.data(), file.text.size());
                for (auto _ : state) {
                    tinyxml2::XMLPrinter printer(nullptr, true);
                    doc.Print(&printer);
                    benchmark::DoNotOptimize(printer.CStr());
                }
            });
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
