#pragma once
// The call behind scriptCallFunction and scriptCallFunctionResult.
// Library-internal.

#include <cstdint>

#include "value/Value.h"

namespace olvane {

enum class ModuleCall {
    NotCalled,    // no module, no name, no context, no table or no function
    ScriptError,  // called; the error went to zemDoError
    Completed,    // called; resultCount results stand on the context state
};

// Calls the function in the field name of the module table with argument,
// under protection on the context state, asking resultCount (0 or 1) results
// of it. The argument is cleared on every path. A Lua error outside the
// protected call takes Lua's own error path once nothing of ours is left.
ModuleCall callModuleFunction(const char* name, Value& argument, int32_t resultCount);

}  // namespace olvane
