#pragma once
// toValue with another bound on the tables it copies, for tests that cannot
// afford ten million of them. Library-internal.

#include <cstdint>
#include <lua.hpp>
#include <string>

#include "value/Value.h"

namespace olvane::detail {

bool toValue(lua_State* L, int index, Value& out, std::string* error, uint64_t maxCopies);

}  // namespace olvane::detail
