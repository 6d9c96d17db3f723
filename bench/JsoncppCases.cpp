// jsoncpp, a peer: what a user might pick instead of Olvane.

#include <json/json.h>

#include <map>
#include <memory>
#include <sstream>

#include "BenchCase.h"
#include "LookupList.h"

namespace olvane::bench {
namespace {

// The reader comes from the caller, so that a timed loop can reuse one instead of paying for its
// construction on each pass.
Json::Value read(const std::string& text, Json::CharReader& reader) {
    Json::Value root;
    std::string errors;
    reader.parse(text.data(), text.data() + text.size(), &root, &errors);
    return root;
}

std::unique_ptr<Json::CharReader> newReader() {
    Json::CharReaderBuilder builder;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

// Parses each file once and keeps the tree, so the write, copy and lookup cases share it and leave
// parsing out of their times. The address serves as key because the inputs stay in place once
// cases are registered.
const Json::Value& parsed(const InputFile& file) {
    static std::map<const InputFile*, std::unique_ptr<Json::Value>> cache;
    auto& slot = cache[&file];
    if (!slot) slot = std::make_unique<Json::Value>(read(file.text, *newReader()));
    return *slot;
}

// Lists each member of each object at any depth, a parent before its children; array items add no
// entry of their own. {"a":{"b":1},"c":[{"d":2}]} gives a, b, c, d. The entries point into the
// tree, which must therefore outlive the list, as the one cached by parsed does.
void collect(const Json::Value& value, std::vector<Lookup<Json::Value>>& list) {
    if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            list.push_back({&value, it.name()});
            collect(*it, list);
        }
    } else if (value.isArray()) {
        for (const Json::Value& item : value) collect(item, list);
    }
}

const std::vector<Lookup<Json::Value>>& lookups(const InputFile& file) {
    static std::map<const InputFile*, std::vector<Lookup<Json::Value>>> cache;
    auto& list = cache[&file];
    // An empty list means not collected yet, so a file without object members is walked again on
    // each call.
    if (list.empty()) collect(parsed(file), list);
    return list;
}

void registerCases() {
    addCase("json_read", Role::Peer, "jsoncpp", "json",
            [](benchmark::State& state, const InputFile& file) {
                auto reader = newReader();
                for (auto _ : state) {
                    Json::Value root = read(file.text, *reader);
                    benchmark::DoNotOptimize(root);
                }
            });
    addCase("json_write", Role::Peer, "jsoncpp", "json",
            [](benchmark::State& state, const InputFile& file) {
                const Json::Value& root = parsed(file);
                Json::StreamWriterBuilder builder;
                builder["indentation"] = "";
                std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
                for (auto _ : state) {
                    // A fresh stream each time, so that output does not pile up across iterations;
                    // its construction and the copy made by str() are part of the measured time.
                    std::ostringstream out;
                    writer->write(root, &out);
                    std::string text = out.str();
                    benchmark::DoNotOptimize(text.data());
                }
            });
    addCase("value_copy", Role::Peer, "jsoncpp", "json",
            [](benchmark::State& state, const InputFile& file) {
                const Json::Value& root = parsed(file);
                for (auto _ : state) {
                    Json::Value copy(root);
                    benchmark::DoNotOptimize(copy);
                }
            });
    addCase("lookup_name", Role::Peer, "jsoncpp", "json",
            [](benchmark::State& state, const InputFile& file) {
                timeLookups(
                    state, lookups(file),
                    [](const Json::Value& object, const std::string& name) -> const Json::Value& {
                        // Takes the overload for C strings, which must find the name's length
                        // again; lookup_string below passes the std::string and spares that step.
                        return object[name.c_str()];
                    });
            });
    addCase("lookup_string", Role::Peer, "jsoncpp", "json",
            [](benchmark::State& state, const InputFile& file) {
                timeLookups(
                    state, lookups(file),
                    [](const Json::Value& object, const std::string& name) -> const Json::Value& {
                        return object[name];
                    });
            });
}

// Constructing this only stores the function pointer; registerCases itself runs later, when the
// inputs are loaded.
const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
