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
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
