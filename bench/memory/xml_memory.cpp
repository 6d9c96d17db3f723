// memory-xml [--mode M] FILE.xml: reading XML, Olvane beside pugixml's DOM.
//   olvane  fromBuffer on the caller's bytes: its peak against the Value
//           tree it returns
//   pugixml pugixml's DOM alone, parsed with zemXML's options, for scale

#include <Olvane.h>

#include <pugixml.hpp>

#include "memory/MemoryProbe.h"

int main(int argc, char** argv) {
    olvane::Value value;
    pugi::xml_document doc;
    constexpr unsigned zemOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                    pugi::parse_fragment | pugi::parse_embed_pcdata;
    return olvane::bench::measureReading(
        argc, argv,
        {{"olvane", "olvane", "Olvane fromBuffer", "own 2",
          [&](const std::string& text) {
              value.fromBuffer(text.data(), int32_t(text.size()), olvane::Xml);
              return !value.isNull();
          },
          [&] { value.clear(); }},
         {"pugixml", "scale", "pugixml DOM", "",
          [&](const std::string& text) {
              return bool(doc.load_buffer(text.data(), text.size(), zemOptions));
          },
          [&] { doc.reset(); }}},
        "xml");
}
