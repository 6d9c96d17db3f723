// The host's call into a script function of the module table.

#include "bridge/Exports.h"
#include "bridge/LuaFunctionRef.h"
#include "bridge/ModuleState.h"
#include "bridge/ScriptCall.h"
#include "zemScript.h"

namespace olvane {
namespace {

// A Lua error raised while the function is anchored or the argument is
// converted (lack of memory, a Value too deep) would jump over the handle and
// the argument. Both steps therefore run under a protected call of their own
// and the error is raised again once nothing of ours is left behind. The
// script's own call is not wrapped, so it adds no C call level.

// The function is the one argument; its registry reference the one result.
int anchorFunction(lua_State* L) {
    lua_pushinteger(L, luaL_ref(L, LUA_REGISTRYINDEX));
    return 1;
}

struct PushFrame {
    ScriptCall* call;
    const Value* argument;
};

// The converted argument is the one result, left where the call expects it.
int pushArgument(lua_State* L) {
    const PushFrame* frame = static_cast<const PushFrame*>(lua_touserdata(L, 1));
    frame->call->pushArgument(*frame->argument);
    return 1;
}

// Anchors the function on top of S and calls it with argument on the context
// state C. Returns the state on which a Lua error value waits to be raised
// again, or null when the call was made.
lua_State* callAnchored(lua_State* S, lua_State* C, const Value& argument) {
    LuaFunctionRefPtr handle = LuaFunctionRefPtr::create();
    lua_pushcfunction(S, anchorFunction);
    lua_insert(S, -2);
    if (lua_pcall(S, 1, 1, 0) != LUA_OK) return S;
    handle->setRef(int32_t(lua_tointeger(S, -1)));
    lua_settop(S, -2);

    ScriptCall call;
    PushFrame frame{&call, &argument};
    lua_pushcfunction(C, pushArgument);
    lua_pushlightuserdata(C, &frame);
    if (lua_pcall(C, 1, 1, 0) != LUA_OK) {
        handle->setRef(LUA_REFNIL);
        return C;
    }
    call.call(handle, 0);  // a script error has been reported already
    return nullptr;
}

}  // namespace
}  // namespace olvane

extern "C" bool scriptCallFunction(const char* name, olvane::Value argument) {
    using namespace olvane;
    lua_State* S = moduleState;
    // Without a script context there is nowhere to run: decide before
    // anything is pushed or anchored.
    if (S == nullptr || name == nullptr || zemGetScriptContext() == nullptr) {
        argument.clear();
        return false;
    }
    lua_getglobal(S, "Olvane");
    if (lua_type(S, -1) != LUA_TTABLE) {
        lua_settop(S, -2);
        argument.clear();
        return false;
    }
    lua_pushstring(S, name);
    lua_gettable(S, -2);
    if (lua_type(S, -1) != LUA_TFUNCTION) {
        lua_settop(S, -3);
        argument.clear();
        return false;
    }
    lua_copy(S, -1, -2);
    lua_settop(S, -2);
    lua_State* C = zemGetScriptContext();
    if (lua_State* failed = callAnchored(S, C, argument)) {
        // Lua's own error path, as if nothing had stood between; the
        // argument goes first, since the jump skips its destructor.
        argument.clear();
        lua_error(failed);
    }
    argument.clear();
    return true;
}
