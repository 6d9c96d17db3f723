// memory-olvane [--mode buffer|text] FILE.json: a Value read from the text.
//   buffer  fromBuffer on the caller's bytes, as the peers read
//   text    fromText given the caller's string, which the call copies

#include <Olvane.h>

#include "memory/MemoryProbe.h"

int main(int argc, char** argv) {
    olvane::Value value;
    auto release = [&] { value.clear(); };
    return olvane::bench::measureReading(argc, argv,
                                         {{"buffer", "olvane", "Olvane fromBuffer", "",
                                           [&](const std::string& text) {
                                               value.fromBuffer(text.data(), int32_t(text.size()),
                                                                olvane::Json);
                                               return !value.isNull();
                                           },
                                           release},
                                          {"text", "scale", "Olvane fromText (text copied)", "",
                                           [&](const std::string& text) {
                                               value.fromText(text, olvane::Json);
                                               return !value.isNull();
                                           },
                                           release}});
}
