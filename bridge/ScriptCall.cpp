/*
 * Gathers arguments on the script context's stack, then calls a function over them under
 * protection, handing any error's text to zemDoError.
 */
#include "bridge/ScriptCall.h"

#include <string>

#include "bridge/LuaCompat.h"
#include "bridge/ProtectedCall.h"
#include "bridge/ValuePusher.h"
#include "zemScript.h"

namespace olvane {

ScriptCall::ScriptCall() noexcept : state_(zemGetScriptContext()) {}

void ScriptCall::pushArgument(const Value& value) {
    argCount_ += pushValue(state_, value);
}

bool ScriptCall::call(LuaFunctionRefPtr fn, int32_t resultCount) {
    lua_State* S = state_;
    const int n = argCount_;
    fn->push();
    // Moves the function below its arguments, as lua_pcall expects: with n = 2, index -3.
    lua_insert(S, -(n + 1));
    resultCount_ = resultCount;
    const int status = lua_pcall(S, n, resultCount, 0);
    if (status == LUA_OK) {
        fn.reset();
        return true;
    }
    // Neither a string nor a number: no text to report.
    std::string copy;
    const bool hasText = errorText(S, -1, copy);
    // The text is already copied, so the error value can go.
    lua_settop(S, -2);
    zemDoError(hasText ? copy.c_str() : nullptr);
    fn.reset();
    return false;
}

}  // namespace olvane
