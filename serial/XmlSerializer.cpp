#include "serial/XmlSerializer.h"

namespace olvane {
namespace {

bool created = false;

// What the reader yields when there is nothing to read.
const Value xmlNull;

}  // namespace

XmlSerializer& XmlSerializer::instance() {
    static XmlSerializer serializer;
    return serializer;
}

XmlSerializer::XmlSerializer() { created = true; }

bool XmlSerializer::isCreated() noexcept { return created; }

// Not mapped yet: nothing reads and nothing is written.
Value XmlSerializer::parse(const std::string&) const { return xmlNull; }
Value XmlSerializer::parse(const char*, int32_t) const { return xmlNull; }
std::string XmlSerializer::serialize(const Value&) const { return std::string(); }

}  // namespace olvane
