// libxml2 as a peer of the XML families: reading without network access, and
// printing a prebuilt document of the tree Olvane writes.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "BenchCase.h"
#include "XmlTree.h"

namespace olvane::bench {
namespace {

// With neither a base URL nor an encoding given, the parser works out the encoding from the
// document itself. The caller owns the result.
xmlDocPtr read(const InputFile& file) {
    return xmlReadMemory(file.text.data(), int(file.text.size()), nullptr, nullptr,
                         XML_PARSE_NONET);
}

void registerCases() {
    // Done once at registration, so that the library's global setup does not fall into the first
    // timed read.
    xmlInitParser();
    addCase("xml_read", Role::Peer, "libxml2", "xml",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    xmlDocPtr doc = read(file);
                    benchmark::DoNotOptimize(doc);
                    // Releasing the tree is inside the loop, so xml_read measures parse and
                    // release together.
                    xmlFreeDoc(doc);
                }
            });
    addCase("xml_write", Role::Peer, "libxml2", "xml",
            [](benchmark::State& state, const InputFile& file) {
                const std::string& written = writtenXml(file);
                // Parsed once before the loop, which then times printing alone.
                xmlDocPtr doc = xmlReadMemory(written.data(), int(written.size()), nullptr, nullptr,
                                              XML_PARSE_NONET);
                for (auto _ : state) {
                    xmlChar* text = nullptr;
                    int size = 0;
                    xmlDocDumpMemory(doc, &text, &size);
                    benchmark::DoNotOptimize(text);
                    // Each dump allocates a new buffer that belongs to the caller; without this,
                    // memory would grow with each iteration.
                    xmlFree(text);
                }
                xmlFreeDoc(doc);
            });
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
