// The host's call into a script function that hands a Value back.

#include "bridge/Exports.h"
#include "bridge/ModuleCall.h"

extern "C" bool scriptCallFunctionResult(const char* name, olvane::Value argument,
                                         olvane::Value* result) {
    using namespace olvane;
    if (result != nullptr) result->clear();
    // Nothing here may own memory across this call: a Lua error outside the
    // script's own call leaves by longjmp.
    return callModuleFunction(name, argument, result) == ModuleCall::Completed;
}
