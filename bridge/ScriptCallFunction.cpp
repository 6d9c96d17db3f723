// The host's call into a script function of the module table.

#include "bridge/Exports.h"
#include "bridge/LuaCompat.h"
#include "bridge/LuaFunctionRef.h"
#include "bridge/ModuleCall.h"
#include "bridge/ModuleState.h"
#include "bridge/ScriptCall.h"
#include "zemScript.h"

namespace olvane {
namespace {

// A Lua error raised while the function is anchored or the argument is
// converted (lack of memory, a Value too deep) would jump over the handle and
// the argument. Both steps therefore run under a protected call of their own,
// one call when the module state is the context state, and the error is
// raised again once nothing of ours is left behind. The script's own call is
// not wrapped, so it adds no C call level.

struct Steps {
    LuaFunctionRefPtr* handle;
    ScriptCall* call;
    const Value* argument;
    bool anchor;  // the function below the steps goes into the registry
    bool push;    // the converted argument is the one result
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

int runSteps(lua_State* L) {
    const Steps* steps = static_cast<const Steps*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    if (steps->anchor) {
        // Before, so that the free list holds no nil; after, since luaL_ref
        // moves an entry of it into the slot.
        holdFreeListSlot(L);
        (*steps->handle)->setRef(luaL_ref(L, LUA_REGISTRYINDEX));
        holdFreeListSlot(L);
    }
    if (steps->push) steps->call->pushArgument(*steps->argument);
    return steps->push ? 1 : 0;
}

// Anchors the function on top of S and calls it with argument on the context
// state C, asking resultCount results; completed tells whether it ran without
// error. Returns the state on which a Lua error value waits to be raised
// again, or null when the call was made.
lua_State* callAnchored(lua_State* S, lua_State* C, Value& argument, int resultCount,
                        bool& completed) {
    LuaFunctionRefPtr handle = LuaFunctionRefPtr::create();
    ScriptCall call;
    Steps steps{&handle, &call, &argument, true, S == C};
    lua_pushcfunction(S, runSteps);
    lua_insert(S, -2);
    lua_pushlightuserdata(S, &steps);
    lua_State* failed = lua_pcall(S, 2, steps.push ? 1 : 0, 0) != LUA_OK ? S : nullptr;
    if (failed == nullptr && !steps.push) {
        steps = Steps{&handle, &call, &argument, false, true};
        lua_pushcfunction(C, runSteps);
        lua_pushlightuserdata(C, &steps);
        if (lua_pcall(C, 1, 1, 0) != LUA_OK) failed = C;
    }
    if (failed != nullptr) {
        handle->setRef(LUA_REFNIL);
        return failed;
    }
    // Pushed: the script works on the table alone, so the tree goes now.
    argument.clear();
    completed = call.call(handle, resultCount);  // a script error is reported already
    return nullptr;
}

}  // namespace

ModuleCall callModuleFunction(const char* name, Value& argument, int32_t resultCount) {
    lua_State* S = moduleState;
    // Without a script context there is nowhere to run: decide before
    // anything is pushed or anchored.
    if (S == nullptr || name == nullptr || zemGetScriptContext() == nullptr) {
        argument.clear();
        return ModuleCall::NotCalled;
    }
    lua_getglobal(S, "Olvane");
    if (lua_type(S, -1) != LUA_TTABLE) {
        lua_settop(S, -2);
        argument.clear();
        return ModuleCall::NotCalled;
    }
    lua_pushstring(S, name);
    lua_gettable(S, -2);
    if (lua_type(S, -1) != LUA_TFUNCTION) {
        lua_settop(S, -3);
        argument.clear();
        return ModuleCall::NotCalled;
    }
    lua_copy(S, -1, -2);
    lua_settop(S, -2);
    lua_State* C = zemGetScriptContext();
    bool completed = false;
    if (lua_State* failed = callAnchored(S, C, argument, resultCount, completed)) {
        // Lua's own error path, as if nothing had stood between; the
        // argument goes first, since the jump skips its destructor.
        argument.clear();
        lua_error(failed);
    }
    argument.clear();
    return completed ? ModuleCall::Completed : ModuleCall::ScriptError;
}

}  // namespace olvane

extern "C" bool scriptCallFunction(const char* name, olvane::Value argument) {
    return olvane::callModuleFunction(name, argument, 0) != olvane::ModuleCall::NotCalled;
}
