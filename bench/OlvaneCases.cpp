// Olvane's entries, and the families' titles and bounds.

#include <Olvane.h>

#include <map>
#include <memory>

#include "BenchCase.h"
#include "LookupList.h"
#include "OlvaneTree.h"

namespace olvane::bench {

// Shared by all the cases that start from a tree, which must therefore leave it unchanged: the
// const reference keeps one case from altering the input of the next.
const Value& parsedValue(const InputFile& file) {
    static std::map<const InputFile*, std::unique_ptr<Value>> cache;
    // The map is keyed by the address of the InputFile, and operator[] makes a null pointer for a
    // new one. The Value sits behind that pointer, so its address holds while the map grows, and
    // the lookup lists rely on it.
    auto& slot = cache[&file];
    if (!slot) {
        slot = std::make_unique<Value>();
        slot->fromText(file.text, Json);
    }
    return *slot;
}

namespace {

// One isArray() Value can hold both named members and numbered items, so both are walked. Members
// come first, each listed before whatever lies below it; a scalar ends the recursion.
void collect(const Value& value, std::vector<Lookup<Value>>& list) {
    if (!value.isArray()) return;
    for (auto it = value.memberBegin(); it != value.memberEnd(); ++it) {
        // Keeps the address of the Value that holds the member, so the tree must neither move nor
        // change while the list is in use.
        list.push_back({&value, it->first});
        collect(it->second, list);
    }
    // Items are not listed themselves, as they have no name to look up, but the names inside them
    // are: [{"b": 1}] gives one lookup, b.
    for (uint32_t i = 0; i < value.itemCount(); ++i) collect(value.item(i), list);
}

const std::vector<Lookup<Value>>& lookups(const InputFile& file) {
    static std::map<const InputFile*, std::vector<Lookup<Value>>> cache;
    auto& list = cache[&file];
    // Parsing and collecting both happen while the arguments of timeLookups are evaluated, so
    // neither falls into the timed lookups.
    if (list.empty()) collect(parsedValue(file), list);
    return list;
}

void registerCases() {
    // The first argument is the name that ties a family to its entries. Apart from value_tree, the
    // same strings appear in NlohmannCases.cpp, so a family has to be renamed in both.
    describeFamily("json_read", "JSON text to Value (fromText)", "floor 1.3");
    describeFamily("json_write", "Value to JSON text (toText)", "floor 1.1");
    describeFamily("value_copy", "Deep copy of a parsed tree, and its release", "peer 1.0");
    describeFamily("value_tree", "Deep copy alone, and release alone, of a parsed tree", "none");
    describeFamily("lookup_name", "A million member lookups by const char* name", "peer 1.0");
    describeFamily("lookup_string", "A million member lookups by std::string name", "peer 1.0");

    addCase("json_read", Role::Olvane, "Olvane fromText", "json",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    // A new Value for each pass: no read starts from the tree of the last one, and
                    // the release of the tree is timed with the read.
                    Value value;
                    value.fromText(file.text, Json);
                    benchmark::DoNotOptimize(value);
                }
            });
    // The TextError forms beside the plain ones: on valid text they do the same work.
    addCase("json_read", Role::Olvane, "Olvane fromText (TextError)", "json",
            [](benchmark::State& state, const InputFile& file) {
                // Made once outside the loop, so its construction is not timed and each pass hands
                // over the same object.
                TextError error;
                for (auto _ : state) {
                    Value value;
                    // The returned result is kept alive as well as the Value, so that the compiler
                    // cannot drop the work behind either.
                    benchmark::DoNotOptimize(value.fromText(file.text, Json, error));
                    benchmark::DoNotOptimize(value);
                }
            });
    addCase("json_read", Role::Olvane, "Olvane fromBuffer", "json",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    Value value;
                    // The length is passed as int32_t, so an input may have at most 2 147 483 647
                    // bytes.
                    value.fromBuffer(file.text.data(), int32_t(file.text.size()), Json);
                    benchmark::DoNotOptimize(value);
                }
            });
    addCase("json_read", Role::Olvane, "Olvane fromBuffer (TextError)", "json",
            [](benchmark::State& state, const InputFile& file) {
                TextError error;
                for (auto _ : state) {
                    Value value;
                    benchmark::DoNotOptimize(
                        value.fromBuffer(file.text.data(), int32_t(file.text.size()), Json, error));
                    benchmark::DoNotOptimize(value);
                }
            });
    addCase("json_write", Role::Olvane, "Olvane toText", "json",
            [](benchmark::State& state, const InputFile& file) {
                // Fetched before the loop: the first call for a file parses it, and that must not
                // count as writing.
                const Value& value = parsedValue(file);
                for (auto _ : state) {
                    std::string text = value.toText(Json);
                    benchmark::DoNotOptimize(text.data());
                }
            });
    addCase("value_copy", Role::Olvane, "Olvane", "json",
            [](benchmark::State& state, const InputFile& file) {
                const Value& value = parsedValue(file);
                for (auto _ : state) {
                    // The copy dies at the end of each pass, so this family times copy and release
                    // together; value_tree below takes them apart.
                    Value copy(value);
                    benchmark::DoNotOptimize(copy);
                }
            });
    // Each half timed alone: the other half runs with the clock paused.
    addCase("value_tree", Role::Olvane, "Olvane copy", "json",
            [](benchmark::State& state, const InputFile& file) {
                const Value& value = parsedValue(file);
                for (auto _ : state) {
                    // Held by pointer so that the release can be placed by hand: a local Value
                    // would be destroyed at the end of the pass, after the clock is running again.
                    // The allocation of the Value object itself counts as part of the copy.
                    auto copy = std::make_unique<Value>(value);
                    benchmark::DoNotOptimize(copy.get());
                    state.PauseTiming();
                    // Released here with the clock stopped. The pointer is null afterwards, so its
                    // own destructor has nothing left to free.
                    copy.reset();
                    state.ResumeTiming();
                }
            });
    addCase("value_tree", Role::Olvane, "Olvane release", "json",
            [](benchmark::State& state, const InputFile& file) {
                const Value& value = parsedValue(file);
                for (auto _ : state) {
                    // A pass begins with the clock running, so it is stopped before the copy is
                    // made and started again just ahead of the release.
                    state.PauseTiming();
                    auto copy = std::make_unique<Value>(value);
                    benchmark::DoNotOptimize(copy.get());
                    state.ResumeTiming();
                    copy.reset();
                }
            });
    addCase("lookup_name", Role::Olvane, "Olvane", "json",
            [](benchmark::State& state, const InputFile& file) {
                timeLookups(state, lookups(file),
                            [](const Value& object, const std::string& name) -> const Value& {
                                // Passing c_str() selects the const char* form, which is what sets
                                // this family apart from lookup_string. The object is const, so
                                // the lookup cannot change the shared tree.
                                return object.member(name.c_str());
                            });
            });
    addCase("lookup_string", Role::Olvane, "Olvane", "json",
            [](benchmark::State& state, const InputFile& file) {
                timeLookups(state, lookups(file),
                            [](const Value& object, const std::string& name) -> const Value& {
                                return object.member(name);
                            });
            });
    // The lookups that add nothing, on the same names (each is there).
    addCase("lookup_name", Role::Olvane, "Olvane find", "json",
            [](benchmark::State& state, const InputFile& file) {
                timeLookups(state, lookups(file),
                            [](const Value& object, const std::string& name) -> const Value& {
                                // find gives a pointer, followed here without a null test: the
                                // names must come from lookups(), which took each from the object
                                // it is paired with.
                                return *object.find(name.c_str());
                            });
            });
    addCase("lookup_string", Role::Olvane, "Olvane find", "json",
            [](benchmark::State& state, const InputFile& file) {
                timeLookups(state, lookups(file),
                            [](const Value& object, const std::string& name) -> const Value& {
                                return *object.find(name);
                            });
            });
}

// The only use of registerCases, which nothing outside this file can name.
const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
