#pragma once
// The XML text form of a Value, through the zemXML tag library.

#include <cstdint>
#include <string>

#include "value/Value.h"

namespace olvane {

class XmlSerializer {
public:
    static XmlSerializer& instance();
    static bool isCreated() noexcept;  // for tests: has instance() run yet?

    Value parse(const std::string& text) const;
    Value parse(const char* data, int32_t length) const;
    std::string serialize(const Value& value) const;

private:
    XmlSerializer();
};

}  // namespace olvane
