#pragma once
// What the XML tests hold and read: zemXML tags and parsers that a test owns,
// and the sample documents (the XML fuzz seeds, and the XML benchmark files
// when the bench data is there). The sample list needs OLVANE_XML_CORPUS_DIR
// and OLVANE_BENCH_DATA_DIR, which the test's CMake target defines.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zemXML.h"

namespace olvane::testing {

struct TagDelete {
    void operator()(zemXMLTag tag) const { zemDeleteXMLTag(tag); }
};
using Tag = std::unique_ptr<zemXMLTagData, TagDelete>;

struct ParserDelete {
    void operator()(zemXMLParser parser) const { zemDeleteXMLParser(parser); }
};
using Parser = std::unique_ptr<zemXMLParserData, ParserDelete>;

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

#ifdef OLVANE_XML_CORPUS_DIR
// The sample documents in name order: the seeds, then the bench files.
inline std::vector<std::filesystem::path> xmlSampleFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(OLVANE_XML_CORPUS_DIR))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string bench = OLVANE_BENCH_DATA_DIR;
    if (!bench.empty())
        for (const char* name : {"dream.xml", "monaco.osm", "optionsdialog.ui"})
            files.push_back(std::filesystem::path(bench) / name);
    return files;
}
#endif

}  // namespace olvane::testing
