// The call behind scriptCallFunction and scriptCallFunctionResult, step by
// step, with S the module state and C the context state:
//   1. without S, a name or C there is nothing to do;
//   2. on S, the function is looked up in the module table and anchored;
//   3. on C, the argument is converted;
//   4. on C, the function is called under protection (ScriptCall);
//   5. on C, where it stands, the result is read;
//   6. the reference goes back with the handle.
// Steps 2 and 3 run under a protection of their own, one protected call when
// S is C: a Lua error there would jump over the handle and the argument, and
// a collection step may run a finalizer that raises. A finalizer's error is
// the script's and is reported; any other is raised again once nothing of
// ours is left. Step 4 is not wrapped, so the call adds no C call level.

#include "bridge/ModuleCall.h"

#include <string>

#include "bridge/LuaCompat.h"
#include "bridge/LuaFunctionRef.h"
#include "bridge/LuaFunctionRefAnchor.h"
#include "bridge/ModuleState.h"
#include "bridge/ProtectedCall.h"
#include "bridge/ScriptCall.h"
#include "bridge/ValueReader.h"
#include "zemScript.h"

namespace olvane {
namespace {

// What steps 2 and 3 share with the rest of the call.
struct Preparation {
    const char* name;
    const Value& argument;
    LuaFunctionRef& function;
    ScriptCall& call;
    bool found = false;                       // the field holds a function, now anchored
    WorkPhase phase = WorkPhase::NotStarted;  // where a failure came from
};

// Step 2 on L. The lookups are not raw: an __index metamethod may run.
void findAndAnchor(lua_State* L, Preparation& prep) {
    prep.phase = WorkPhase::Script;  // _G's __index, when Olvane is absent
    lua_getglobal(L, "Olvane");
    if (lua_type(L, -1) != LUA_TTABLE) return;
    prep.phase = WorkPhase::Own;
    lua_pushstring(L, prep.name);
    prep.phase = WorkPhase::Script;  // the table's __index, when the field is absent
    lua_gettable(L, -2);
    prep.phase = WorkPhase::Own;
    if (lua_type(L, -1) != LUA_TFUNCTION) return;
    anchorFunction(L, prep.function);
    prep.found = true;
}

// Step 3 on the call's state: the argument as the one value handed back.
int convertArgument(Preparation& prep) {
    prep.phase = WorkPhase::Own;
    prep.call.pushArgument(prep.argument);
    return 1;
}

// The protected work of steps 2 and 3, on S alone, on C alone, or on both
// when they are one state.
int anchorOnModuleState(lua_State* L, void* data) {
    findAndAnchor(L, *static_cast<Preparation*>(data));
    return 0;
}

int convertOnContext(lua_State*, void* data) {
    return convertArgument(*static_cast<Preparation*>(data));
}

int anchorAndConvert(lua_State* L, void* data) {
    Preparation& prep = *static_cast<Preparation*>(data);
    findAndAnchor(L, prep);
    return prep.found ? convertArgument(prep) : 0;
}

// The status of steps 2 and 3, and the state where a failure's error value
// stands. On success the argument stands on C, when a function was found.
struct Prepared {
    int status;
    lua_State* on;
};

Prepared prepare(lua_State* S, lua_State* C, Preparation& prep) {
    if (S == C) return {callProtected(S, 0, LUA_MULTRET, anchorAndConvert, &prep), S};
    const int status = callProtected(S, 0, 0, anchorOnModuleState, &prep);
    if (status != LUA_OK || !prep.found) return {status, S};
    prep.phase = WorkPhase::NotStarted;
    return {callProtected(C, 0, 1, convertOnContext, &prep), C};
}

// Reports the error value on top of L as the script's error, and takes it off.
void reportError(lua_State* L) {
    std::string text;
    const bool hasText = errorText(L, -1, text);
    lua_settop(L, -2);
    zemDoError(hasText ? text.c_str() : nullptr);
}

// Step 5: the result on top of C read into result and taken off; why it
// cannot be read goes to zemDoError.
bool readResult(lua_State* C, const char* name, Value& result) {
    std::string error;
    const bool read = toValue(C, -1, result, &error);
    lua_settop(C, -2);
    if (!read) {
        const std::string text = std::string("cannot read the result of ") + name + ": " + error;
        zemDoError(text.c_str());
    }
    return read;
}

// Steps 2 to 6, with the handle and the frame of the call. Returns the state
// on which a Lua error value waits to be raised again, or null.
lua_State* callPrepared(lua_State* S, lua_State* C, const char* name, Value& argument,
                        Value* result, ModuleCall& outcome) {
    LuaFunctionRefPtr handle = LuaFunctionRefPtr::create();
    ScriptCall call;
    Preparation prep{name, argument, *handle, call};
    const Prepared prepared = prepare(S, C, prep);
    if (prepared.status != LUA_OK) {
        if (!isFinalizerError(prepared.on, prepared.status, prep.phase)) return prepared.on;
        reportError(prepared.on);
        outcome = ModuleCall::Interrupted;
        return nullptr;
    }
    if (!prep.found) return nullptr;
    // Converted: the script works on the table alone, so the tree goes now.
    argument.clear();
    if (!call.call(handle, result != nullptr ? 1 : 0))  // a script error is reported already
        outcome = ModuleCall::ScriptError;
    else if (result != nullptr && !readResult(C, name, *result))
        outcome = ModuleCall::ScriptError;
    else
        outcome = ModuleCall::Completed;
    return nullptr;
}

}  // namespace

ModuleCall callModuleFunction(const char* name, Value& argument, Value* result) {
    lua_State* S = moduleState;
    lua_State* C = zemGetScriptContext();
    ModuleCall outcome = ModuleCall::NotCalled;
    lua_State* raise = nullptr;
    if (S != nullptr && name != nullptr && C != nullptr)
        raise = callPrepared(S, C, name, argument, result, outcome);
    argument.clear();
    // Lua's own error path, as if nothing had stood between; the argument
    // went first, since the jump skips its destructor.
    if (raise != nullptr) lua_error(raise);
    return outcome;
}

}  // namespace olvane
