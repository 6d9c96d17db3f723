// The floors: json-c doing its part of the work alone.

#include <json-c/json.h>

#include <map>
#include <memory>
#include <new>

#include "BenchCase.h"
#include "OlvaneTree.h"

namespace olvane::bench {
namespace {

struct JsonPut {
    void operator()(json_object* object) const { json_object_put(object); }
};
using JsonPtr = std::unique_ptr<json_object, JsonPut>;

json_object* parse(const std::string& text) {
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr) throw std::bad_alloc();
    json_object* root = json_tokener_parse_ex(tokener, text.data(), int(text.size()));
    json_tokener_free(tokener);
    return root;
}

json_object* rebuild(json_object* source);

// The tree that Olvane's writer builds for the file (members in name order,
// whole Numbers as ints), built once; the floors copy it or print it. Olvane's
// text read back by json-c has that order and those kinds; rebuilt, its numbers
// are plain ints and doubles again, printed as the writer's are.
json_object* writerTree(const InputFile& file) {
    static std::map<const InputFile*, std::pair<JsonPtr, JsonPtr>> cache;
    auto& slot = cache[&file];
    if (!slot.second) {
        slot.first.reset(parse(parsedValue(file).toText(Json)));
        slot.second.reset(rebuild(slot.first.get()));  // its keys are the first tree's
    }
    return slot.second.get();
}

// Builds a copy of source with json_object_new_*, as a caller holding the
// data in some other form must: values and strings copied, keys taken as
// constants (they outlive the copy), arrays presized.
json_object* rebuild(json_object* source) {
    switch (json_object_get_type(source)) {
        case json_type_null:
            return nullptr;
        case json_type_boolean:
            return json_object_new_boolean(json_object_get_boolean(source));
        case json_type_double:
            return json_object_new_double(json_object_get_double(source));
        case json_type_int:
            return json_object_new_int(json_object_get_int(source));
        case json_type_string:
            return json_object_new_string_len(json_object_get_string(source),
                                              json_object_get_string_len(source));
        case json_type_array: {
            std::size_t count = json_object_array_length(source);
            json_object* array = json_object_new_array_ext(int(count));
            for (std::size_t i = 0; i < count; ++i)
                json_object_array_add(array, rebuild(json_object_array_get_idx(source, i)));
            return array;
        }
        case json_type_object: {
            json_object* object = json_object_new_object();
            json_object_object_foreach(source, key, child) {
                json_object_object_add_ex(
                    object, key, rebuild(child),
                    JSON_C_OBJECT_ADD_KEY_IS_NEW | JSON_C_OBJECT_ADD_CONSTANT_KEY);
            }
            return object;
        }
    }
    return nullptr;
}

void registerCases() {
    addCase("json_read", Role::Floor, "json-c parse", "json",
            [](benchmark::State& state, const InputFile& file) {
                for (auto _ : state) {
                    json_object* root = parse(file.text);
                    benchmark::DoNotOptimize(root);
                    json_object_put(root);
                }
            });
    addCase("json_write", Role::Floor, "json-c build+print+release", "json",
            [](benchmark::State& state, const InputFile& file) {
                json_object* source = writerTree(file);
                for (auto _ : state) {
                    json_object* tree = rebuild(source);
                    std::size_t length = 0;
                    const char* text =
                        json_object_to_json_string_length(tree, JSON_C_TO_STRING_SPACED, &length);
                    benchmark::DoNotOptimize(text);
                    json_object_put(tree);
                }
            });
    addCase("json_write", Role::Scale, "json-c print alone", "json",
            [](benchmark::State& state, const InputFile& file) {
                json_object* tree = writerTree(file);
                for (auto _ : state) {
                    std::size_t length = 0;
                    const char* text =
                        json_object_to_json_string_length(tree, JSON_C_TO_STRING_SPACED, &length);
                    benchmark::DoNotOptimize(text);
                }
            });
}

const CaseFile cases(registerCases);

}  // namespace
}  // namespace olvane::bench
