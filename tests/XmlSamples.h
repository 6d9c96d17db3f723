#pragma once
// What the XML tests hold and read: zemXML tags and parsers that a test owns,
// and the sample documents: the XML fuzz seeds (in OLVANE_XML_CORPUS_DIR,
// which the test's CMake target defines) and the XML bench files.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zemXML.h"
#include "tests/BenchData.h"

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
// The XML fuzz seeds, in name order.
inline std::vector<std::filesystem::path> xmlSeedFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(OLVANE_XML_CORPUS_DIR))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}
#endif

// The XML bench files; none without the bench data (tests/BenchData.h).
inline std::vector<std::filesystem::path> xmlBenchFiles() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = benchData();
    if (!folder.empty())
        for (const char* name : {"dream.xml", "monaco.osm", "optionsdialog.ui"})
            files.push_back(folder / name);
    return files;
}

}  // namespace olvane::testing
