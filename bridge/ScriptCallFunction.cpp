// The host's call into a script function of the module table.

#include <string>

#include "bridge/Exports.h"
#include "bridge/LuaCompat.h"
#include "bridge/LuaFunctionRef.h"
#include "bridge/ModuleCall.h"
#include "bridge/ModuleState.h"
#include "bridge/ProtectedCall.h"
#include "bridge/ScriptCall.h"
#include "bridge/ValueReader.h"
#include "zemScript.h"

namespace olvane {
namespace {

// The lookup, the anchoring and the argument's conversion run under a
// protected call of their own, one call when the module state is the context
// state: a Lua error there would jump over the handle and the argument, and a
// finalizer run by a collection step may raise there. A finalizer's error is
// the script's and is reported; any other is raised again once nothing of
// ours is left behind. The script's own call is not wrapped, so it adds no C
// call level.

struct Steps {
    const char* name;
    LuaFunctionRefPtr* handle;
    ScriptCall* call;
    const Value* argument;
    bool lookUp;  // find the function and anchor it
    bool push;    // the converted argument is the one result
    bool found = false;
    WorkPhase phase = WorkPhase::NotStarted;
};

// Releasing the reference later runs unprotected, and luaL_unref stores into
// the registry's free-list slot, which luaL_ref of 5.3 and 5.1 may have left
// empty (nil: no free reference, as 0 says too). Storing into an empty slot
// can grow the registry, and so raise a memory error past the argument; 0
// held there keeps the release from allocating. (5.4 keeps 0 there itself;
// 5.5 keeps its free list in slot 1, which it fills when the state opens.)
void holdFreeListSlot(lua_State* L) {
#if LUA_VERSION_NUM < 504
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, 0) == LUA_TNIL) {
        lua_pushinteger(L, 0);
        lua_rawseti(L, LUA_REGISTRYINDEX, 0);
    }
    lua_settop(L, -2);
#else
    (void)L;
#endif
}

// Pushes the module table's field name, not raw (an __index metamethod may
// supply it); true when it is a function.
bool lookUpFunction(lua_State* L, Steps& steps) {
    steps.phase = WorkPhase::Script;
    lua_getglobal(L, "Olvane");
    if (lua_type(L, -1) != LUA_TTABLE) return false;
    steps.phase = WorkPhase::Own;
    lua_pushstring(L, steps.name);
    steps.phase = WorkPhase::Script;
    lua_gettable(L, -2);
    steps.phase = WorkPhase::Own;
    return lua_type(L, -1) == LUA_TFUNCTION;
}

int runSteps(lua_State* L, void* data) {
    Steps& steps = *static_cast<Steps*>(data);
    steps.phase = WorkPhase::Own;
    if (steps.lookUp) {
        if (!lookUpFunction(L, steps)) return 0;
        steps.found = true;
        // Before, so that the free list holds no nil; after, since luaL_ref
        // moves an entry of it into the slot.
        holdFreeListSlot(L);
        (*steps.handle)->setRef(luaL_ref(L, LUA_REGISTRYINDEX));
        holdFreeListSlot(L);
    }
    if (steps.push) steps.call->pushArgument(*steps.argument);
    return steps.push ? 1 : 0;
}

// Reads the result on top of C, the state the function ran on, into result
// and takes it off.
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

// How the steps went: the outcome, or null with the state on which a Lua
// error value waits to be raised again.
struct Outcome {
    ModuleCall call = ModuleCall::NotCalled;
    lua_State* failed = nullptr;
};

// Looks up, anchors and calls the function on the module state S and the
// context state C, with argument, reading its first result into result when
// one is asked for.
Outcome callAnchored(lua_State* S, lua_State* C, const char* name, Value& argument, Value* result) {
    LuaFunctionRefPtr handle = LuaFunctionRefPtr::create();
    ScriptCall call;
    Steps steps{name, &handle, &call, &argument, true, S == C};
    lua_State* failed = S;
    int status = callProtected(S, 0, steps.push ? 1 : 0, runSteps, &steps);
    if (status == LUA_OK && steps.found && !steps.push) {
        steps = Steps{name, &handle, &call, &argument, false, true};
        steps.found = true;
        failed = C;
        status = callProtected(C, 0, 1, runSteps, &steps);
    }
    Outcome outcome;
    if (status != LUA_OK) {
        handle->setRef(LUA_REFNIL);
        if (!isFinalizerError(failed, status, steps.phase)) {
            outcome.failed = failed;
            return outcome;
        }
        // The script's error, as if its function had raised it; nothing called.
        std::string text;
        const bool hasText = errorText(failed, -1, text);
        lua_settop(failed, -2);
        zemDoError(hasText ? text.c_str() : nullptr);
        outcome.call = ModuleCall::Interrupted;
        return outcome;
    }
    if (!steps.found) {
        if (steps.push) lua_settop(S, -2);  // the nil in place of the argument
        return outcome;
    }
    // Pushed: the script works on the table alone, so the tree goes now.
    argument.clear();
    if (!call.call(handle, result != nullptr ? 1 : 0)) {  // a script error is reported already
        outcome.call = ModuleCall::ScriptError;
    } else if (result != nullptr && !readResult(C, name, *result)) {
        outcome.call = ModuleCall::ScriptError;
    } else {
        outcome.call = ModuleCall::Completed;
    }
    return outcome;
}

}  // namespace

ModuleCall callModuleFunction(const char* name, Value& argument, Value* result) {
    lua_State* S = moduleState;
    // Without a script context there is nowhere to run: decide before
    // anything is pushed or anchored.
    lua_State* C = zemGetScriptContext();
    if (S == nullptr || name == nullptr || C == nullptr) {
        argument.clear();
        return ModuleCall::NotCalled;
    }
    const Outcome outcome = callAnchored(S, C, name, argument, result);
    argument.clear();
    // Lua's own error path, as if nothing had stood between; the argument
    // went first, since the jump skips its destructor.
    if (outcome.failed != nullptr) lua_error(outcome.failed);
    return outcome.call;
}

}  // namespace olvane

extern "C" bool scriptCallFunction(const char* name, olvane::Value argument) {
    const olvane::ModuleCall call = olvane::callModuleFunction(name, argument, nullptr);
    return call == olvane::ModuleCall::Completed || call == olvane::ModuleCall::ScriptError;
}
