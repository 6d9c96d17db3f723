#pragma once
// How a benchmark case is declared, so that the report can build its tables
// from the names alone.
//
// A case is named family/role:entry/file. The report prints one table per
// family, one row per file and one column per entry, and compares each
// olvane entry with the floor entries and with the fastest peer. A family's
// title and bound come from the run's context (describeFamily), so a new
// family needs new cases only, never a change to the report.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace olvane::bench {

struct InputFile {
    std::string name;  // file name without folder, e.g. twitter.json
    std::string kind;  // "json", "xml", or "jsonl" for the made JSON-lines text
    std::string text;
};

enum class Role {
    Olvane,  // our code
    Floor,   // the dependency doing its part alone: what the bound is relative to
    Scale,   // shown beside the floor for scale, not compared
    Peer,    // what a user would pick instead
};

using Body = std::function<void(benchmark::State&, const InputFile&)>;

// Registers one case per input of that kind. Each reports the input's size in
// bytes per iteration; a body may add an item count of its own.
void addCase(const char* family, Role role, const char* entry, const char* kind, Body body);

// Title and bound of a family. bound is "floor X" or "peer X": the olvane
// entries' time must be at most X times the floor's, or the fastest peer's.
void describeFamily(const char* family, const char* title, const char* bound);

// Case files register through a static CaseFile, run once the inputs exist.
struct CaseFile {
    explicit CaseFile(void (*registerCases)());
};

// Loaded before any case file registers; the built-in sample in smoke runs
// without data.
const std::vector<InputFile>& inputs();
bool smokeRun();

// Used by main.
bool loadInputs(const std::string& folder, bool smoke);
void fixIterations(int count);  // each case runs exactly count iterations, once
void registerAllCases();

}  // namespace olvane::bench
