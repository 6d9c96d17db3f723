#pragma once
#include <cstdint>

namespace olvane {

// Text form of a Value. Any other int32 value selects no format: reading with
// it gives Null and writing gives the empty string.
enum SerialFormat : int32_t { Xml = 0, Json = 1 };

}  // namespace olvane
