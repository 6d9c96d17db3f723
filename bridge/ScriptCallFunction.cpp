// The host's call into a script function of the module table.

#include "bridge/Exports.h"
#include "bridge/ModuleCall.h"

extern "C" bool scriptCallFunction(const char* name, olvane::Value argument) {
    using namespace olvane;
    const ModuleCall call = callModuleFunction(name, argument, nullptr);
    return call == ModuleCall::Completed || call == ModuleCall::ScriptError;
}
