// memory-nlohmann FILE.json: an nlohmann::json read with json::parse.

#include <nlohmann/json.hpp>

#include "memory/MemoryProbe.h"

// Gives measureReading one callback that parses the text into the shared root and one that frees
// it by assigning null.
int main(int argc, char** argv) {
    nlohmann::json root;
    return olvane::bench::measureReading(argc, argv,
                                         {{"tree", "peer", "nlohmann", "",
                                           [&](const std::string& text) {
                                               // With exceptions off (false), malformed text yields
                                               // a discarded value, which the next line tests.
                                               root = nlohmann::json::parse(text, nullptr, false);
                                               return !root.is_discarded();
                                           },
                                           [&] { root = nullptr; }}});
}
