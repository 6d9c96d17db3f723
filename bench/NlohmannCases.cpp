// nlohmann::json, a peer: what a user might pick instead of Olvane.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "BenchCase.h"
#include "LookupList.h"

namespace olvane::bench {
namespace {

using nlohmann::json;

// The cache is keyed by the address of the InputFile, not its text, so a file must stay where it
// is and keep its content for the whole run.
const json& parsed(const InputFile& file) {
    static std::map<const InputFile*, std::unique_ptr<json>> cache;
    // A file not seen before gets a null slot, and only then is its text parsed.
    auto& slot = cache[&file];
    if (!slot) slot = std::make_unique<json>(json::parse(file.text));
    return *slot;
}

// Lists a lookup for every member at every depth, parents before their children: {"a": {"b": 1},
// "c": 2} gives a, b, c. Scalars add nothing and end the recursion.
void collect(const json& value, std::vector<Lookup<json>>& list) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The address of the object goes into the list, so the tree must outlive it. The
            // static cache in parsed() sees to that, and so must any other tree passed in.
            list.push_back({&value, it.key()});
            collect(it.value(), list);
        }
    } else if (value.is_array()) {
        for (const json& item : value) collect(item, list);
    }
}

// Built once per file that has names. An input without names leaves the list empty, so it is
// walked again at each call.
const std::vector<Lookup<json>>& lookups(const InputFile& file) {
    static std::map<const InputFile*, std::vector<Lookup<json>>> cache;
    auto& list = cache[&file];
    if (list.empty()) collect(parsed(file), list);
    return list;
}

void registerCases() {
    addCase("json_read", Role::Peer, "nlohmann", "json",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    // The tree is built and destroyed inside the loop, so its release is part of
                    // the time.
                    json root = json::parse(file.text);
                    benchmark::DoNotOptimize(root);
                }
            });
    addCase("json_write", Role::Peer, "nlohmann", "json",
            [](benchmark::State& state, const InputFile& file) {
                // Parsed before the loop, so only dump() is timed.
                const json& root = parsed(file);
                for (auto _ : state) {
                    std::string text = root.dump();
                    benchmark::DoNotOptimize(text.data());
                }
            });
    addCase("value_copy", Role::Peer, "nlohmann", "json",
            [](benchmark::State& state, const InputFile& file) {
                const json& root = parsed(file);
                for (auto _ : state) {
                    // Round brackets matter: with braces the library may take the tree as the
                    // single element of a new array.
                    json copy(root);
                    benchmark::DoNotOptimize(copy);
                }
            });
    addCase("lookup_name", Role::Peer, "nlohmann", "json",
            [](benchmark::State& state, const InputFile& file) {
                timeLookups(state, lookups(file),
                            [](const json& object, const std::string& name) -> const json& {
                                // The const operator[] cannot add a missing key and requires it to
                                // exist. It does, since collect took each name from this same
                                // object.
                                return object[name.c_str()];
                            });
            });
    addCase("lookup_string", Role::Peer, "nlohmann", "json",
            [](benchmark::State& state, const InputFile& file) {
                timeLookups(state, lookups(file),
                            [](const json& object, const std::string& name) -> const json& {
                                return object[name];
                            });
            });
}

// registerCases is local to this file, so this object is what hands its cases on.
const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
