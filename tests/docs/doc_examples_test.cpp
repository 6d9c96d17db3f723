// Every example in README.md and docs/*.md run through the library: each
// marked table row's input must give the outputs the doc shows, each
// "file=PATH" block must be that file, and each call table must behave as
// shown on a script of the doc. One test per table or block, named after
// its file and line.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "DocTables.h"
#include "LuaNotation.h"
#include "Markdown.h"
#include "ValueNotation.h"
#include "testing/TestValues.h"

namespace {

namespace fs = std::filesystem;
const fs::path source = OLVANE_SOURCE_DIR;

struct Example {
    std::string file;  // relative to the source tree
    int line = 0;
    int block = -1;  // a "file=" block, or
    int table = -1;  // a marked table
};

std::string sourcePath(const fs::path& p) {
    return fs::relative(p, source).generic_string();
}

std::vector<std::string> documents() {
    std::vector<std::string> files = {"README.md"};
    for (const auto& entry : fs::directory_iterator(source / "docs"))
        if (entry.path().extension() == ".md") files.push_back(sourcePath(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
}

const docs::Markdown& markdown(const std::string& file) {
    static std::map<std::string, docs::Markdown> cache;
    auto found = cache.find(file);
    if (found == cache.end()) found = cache.emplace(file, docs::readMarkdown(source / file)).first;
    return found->second;
}

std::vector<Example> examples() {
    std::vector<Example> all;
    for (const auto& file : documents()) {
        const docs::Markdown& md = markdown(file);
        for (std::size_t b = 0; b < md.blocks.size(); ++b)
            if (md.blocks[b].info.find("file=") != std::string::npos)
                all.push_back({file, md.blocks[b].line, static_cast<int>(b), -1});
        for (std::size_t t = 0; t < md.tables.size(); ++t)
            all.push_back({file, md.tables[t].line, -1, static_cast<int>(t)});
    }
    return all;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void PrintTo(const Example& example, std::ostream* out) {
    *out << example.file << ":" << example.line;
}

class DocExample : public ::testing::TestWithParam<Example> {};

TEST_P(DocExample, ShowsWhatTheLibraryDoes) {
    const Example& example = GetParam();
    const docs::Markdown& md = markdown(example.file);
    const std::string where = example.file + ":" + std::to_string(example.line);
    if (example.block >= 0) {
        const docs::Block& block = md.blocks[example.block];
        const std::string path = block.info.substr(block.info.find("file=") + 5);
        ASSERT_TRUE(fs::exists(source / path)) << where << ": no file " << path;
        EXPECT_EQ(block.text, readFile(source / path)) << where << ": the block is not " << path;
        return;
    }
    const docs::Table& table = md.tables[example.table];
    // Tables that run Lua show Lua 5.3's own texts (its error messages, 3.0
    // for a float); LuaJIT's differ as the host guide says.
    const bool runsLua = table.header.at(0) == "Host call" ||
                         std::any_of(table.header.begin(), table.header.end(), [](const auto& h) {
                             return h.find("pushValue") != std::string::npos ||
                                    h.find("toValue") != std::string::npos ||
                                    h.find("json.") != std::string::npos;
                         });
    if (runsLua && LUA_VERSION_NUM == 501) GTEST_SKIP() << where << " shows Lua 5.3's texts";
    if (table.header.at(0) == "Host call")
        docs::checkCallTable(where, table, table.script >= 0 ? &md.blocks[table.script] : nullptr);
    else
        docs::checkConversionTable(where, table);
}

std::string exampleName(const ::testing::TestParamInfo<Example>& info) {
    return olvane::testing::testName(info.param.file + "_L" + std::to_string(info.param.line));
}

INSTANTIATE_TEST_SUITE_P(Docs, DocExample, ::testing::ValuesIn(examples()), exampleName);

// A mark that no table follows would leave its examples unchecked.
TEST(Docs, EveryExampleMarkIsOnATable) {
    for (const auto& file : documents())
        for (int line : markdown(file).strayMarks)
            ADD_FAILURE() << file << ":" << line << ": <!-- example --> without a table below it";
}

// The README's first two code blocks are the set-up commands that CI runs.
TEST(Readme, StartsWithTheTwoSetUpCommands) {
    const docs::Markdown& md = markdown("README.md");
    ASSERT_GE(md.blocks.size(), 2u);
    EXPECT_EQ(md.blocks[0].text, "./build.sh run\n");
    EXPECT_EQ(md.blocks[1].text, "./build.sh test\n");
}

}  // namespace
