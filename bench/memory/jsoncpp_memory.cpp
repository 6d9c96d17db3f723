// memory-jsoncpp FILE.json: a Json::Value read with Json::CharReader.

#include <json/json.h>

#include <memory>

#include "memory/MemoryProbe.h"

// Gives measureReading one callback that parses the text into the shared root and one that empties
// it by assigning a null value.
int main(int argc, char** argv) {
    Json::Value root;
    return olvane::bench::measureReading(
        argc, argv,
        {{"tree", "peer", "jsoncpp", "held",
          [&](const std::string& text) {
              // The caller owns the new reader; it is freed on return, while root stays.
              std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
              std::string errors;
              return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
          },
          [&] { root = Json::Value(); }}});
}
