// The host's call into a script function that hands a Value back.

#include <string>

#include "bridge/Exports.h"
#include "bridge/ModuleCall.h"
#include "bridge/ValueReader.h"
#include "zemScript.h"

namespace olvane {
namespace {

// Reads the result on top of the context state into result and takes it off.
bool readResult(const char* name, Value& result) {
    lua_State* C = zemGetScriptContext();
    std::string error;
    const bool read = toValue(C, -1, result, &error);
    lua_settop(C, -2);
    if (!read) {
        const std::string text = std::string("cannot read the result of ") + name + ": " + error;
        zemDoError(text.c_str());
    }
    return read;
}

}  // namespace
}  // namespace olvane

extern "C" bool scriptCallFunctionResult(const char* name, olvane::Value argument,
                                         olvane::Value* result) {
    using namespace olvane;
    if (result != nullptr) result->clear();
    // Nothing here may own memory across this call: a Lua error outside the
    // script's own call leaves by longjmp.
    switch (callModuleFunction(name, argument, result != nullptr ? 1 : 0)) {
        case ModuleCall::NotCalled:
        case ModuleCall::ScriptError:
            return false;
        case ModuleCall::Completed:
            break;
    }
    return result == nullptr || readResult(name, *result);
}
