/*
 * Gathers benchmark cases and registers them with Google Benchmark in a sorted order. CaseFile
 * objects only store a function pointer when constructed; loadInputs later fills the input list,
 * and registerAllCases calls the stored functions, whose addCase calls append to a pending list
 * that is then ranked and registered. Loading has to come first, because addCase matches against
 * the inputs present at that moment and keeps pointers to them. A fixed iteration count must also
 * be set before registerAllCases, which reads it while registering.
 */
#include "BenchCase.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "EventLines.h"
#include "SampleDocument.h"

namespace olvane::bench {
namespace {

std::vector<InputFile> loaded;
bool smoke = false;
int fixedIterations = 0;

struct Case {
    std::string family;
    Role role;
    std::string entry;
    // Points into loaded, so no input may be added once cases exist: a reallocation would leave it
    // dangling.
    const InputFile* file;
    Body body;
};
std::vector<Case> pending;

std::vector<void (*)()>& caseFiles() {
    // A function-local static is built on first use, so a CaseFile in another source file can
    // register before this file's own globals are initialised.
    static std::vector<void (*)()> files;
    return files;
}

const char* roleName(Role role) {
    switch (role) {
        case Role::Olvane:
            return "olvane";
        case Role::Floor:
            return "floor";
        case Role::Scale:
            return "scale";
        case Role::Peer:
            break;
    }
    return "peer";
}

std::string kindOf(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext == ".json") return "json";
    if (ext == ".xml" || ext == ".osm" || ext == ".ui") return "xml";
    return "";
}

}  // namespace

CaseFile::CaseFile(void (*registerCases)()) {
    caseFiles().push_back(registerCases);
}

const std::vector<InputFile>& inputs() {
    return loaded;
}

bool smokeRun() {
    return smoke;
}

void fixIterations(int count) {
    fixedIterations = count;
}

bool loadInputs(const std::string& folder, bool smokeMode) {
    smoke = smokeMode;
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string kind = kindOf(entry.path());
            if (kind.empty()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            loaded.push_back({entry.path().filename().string(), kind, text.str()});
        }
        // Rows in name order, whatever order the folder lists them in.
        std::sort(loaded.begin(), loaded.end(),
                  [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
    }
    if (loaded.empty()) {
        if (!smoke) {
            std::fprintf(stderr, "olvane-bench: no input files in '%s' (give --data DIR)\n",
                         folder.c_str());
            return false;
        }
        loaded.push_back({"sample.json", "json", sampleJson});
    }
    // The JSON-lines family's input, made rather than read.
    loaded.push_back({"events.jsonl", "jsonl", eventLines(smoke ? 100 : 100000)});
    return true;
}

// Cases run family by family, file by file, so that the entries of one row
// meet the heap in the same state; cases of other families are not in between.
void registerAllCases() {
    for (auto registerCases : caseFiles()) registerCases();
    std::vector<std::string> families;
    for (const Case& c : pending)
        if (std::find(families.begin(), families.end(), c.family) == families.end())
            families.push_back(c.family);
    // Orders by the family's first appearance, then the file's position in loaded, then the Role
    // value. A Peer case of the second family on the first file ranks (1, 0, 3).
    auto rank = [&](const Case& c) {
        return std::make_tuple(
            std::find(families.begin(), families.end(), c.family) - families.begin(),
            c.file - loaded.data(), int(c.role));
    };
    // Stable, so two peers on the same file, which rank equal, stay in the order they were added.
    std::stable_sort(pending.begin(), pending.end(),
                     [&](const Case& a, const Case& b) { return rank(a) < rank(b); });
    for (const Case& c : pending) {
        std::string name = c.family + "/" + roleName(c.role) + ":" + c.entry + "/" + c.file->name;
        // The body is copied because pending is cleared below; the file is held by reference,
        // since loaded lives until the program ends.
        auto* bench = benchmark::RegisterBenchmark(
            name.c_str(), [body = c.body, &file = *c.file](benchmark::State& state) {
                body(state, file);
                state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.text.size()));
            });
        bench->Unit(benchmark::kMillisecond);
        // A fixed count wins over the smoke run's single iteration.
        if (smoke || fixedIterations > 0)
            bench->Iterations(fixedIterations > 0 ? fixedIterations : 1)->Repetitions(1);
    }
    pending.clear();
}

void addCase(const char* family, Role role, const char* entry, const char* kind, Body body) {
    for (const InputFile& file : loaded)
        if (file.kind == kind) pending.push_back({family, role, entry, &file, body});
}

void describeFamily(const char* family, const char* title, const char* bound) {
    benchmark::AddCustomContext(std::string("family:") + family, title);
    benchmark::AddCustomContext(std::string("bound:") + family, bound);
}

}  // namespace olvane::bench
