#pragma once
// The call behind scriptCallFunction and scriptCallFunctionResult.
// Library-internal.

#include "value/Value.h"

namespace olvane {

enum class ModuleCall {
    NotCalled,    // no module, no name, no context, no table or no function
    Interrupted,  // not called: a finalizer raised first; its error went to zemDoError
    ScriptError,  // called; the error, or why the result is unreadable, went to zemDoError
    Completed,    // called; the result, when asked for, is read
};

// Calls the function in the field name of the module table with argument,
// under protection on the context state. With a result, the function's first
// result is read into it with toValue on the state the function ran on; it is
// left Null unless the call completed. The argument is cleared on every path.
// A Lua error outside the protected call takes Lua's own error path once
// nothing of ours is left.
ModuleCall callModuleFunction(const char* name, Value& argument, Value* result);

}  // namespace olvane
