// memory-jsonc FILE.json: json-c's own tree, the one Olvane reads from.

#include <json-c/json.h>

#include "memory/MemoryProbe.h"

// Gives measureReading one mode made of two callbacks that share root: the first parses the text
// into it, the second drops the tree's reference.
int main(int argc, char** argv) {
    json_object* root = nullptr;
    return olvane::bench::measureReading(argc, argv,
                                         {{"tree", "floor", "json-c tree", "peak",
                                           [&](const std::string& text) {
                                               json_tokener* tokener = json_tokener_new();
                                               if (tokener == nullptr) return false;
                                               // A text that ends early, such as "[1,", also
                                               // returns null here and so counts as not read.
                                               root = json_tokener_parse_ex(tokener, text.data(),
                                                                            int(text.size()));
                                               // The tree does not depend on the tokener, so only
                                               // root stays allocated after this.
                                               json_tokener_free(tokener);
                                               return root != nullptr;
                                           },
                                           [&] { json_object_put(root); }}});
}
