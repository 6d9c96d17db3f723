// The host's call into a script function of the module table.

#include "bridge/Exports.h"
#include "bridge/LuaFunctionRef.h"
#include "bridge/ModuleState.h"
#include "bridge/ScriptCall.h"
#include "zemScript.h"

namespace olvane {
namespace {

// Anchors the function on top of S, calls it with argument on the context
// state and gives the anchor back. The handle is the one object of ours that
// a Lua error here (lack of memory, a Value too deep) would strand.
void callAnchored(lua_State* S, const Value& argument) {
    LuaFunctionRefPtr handle = LuaFunctionRefPtr::create();
    handle->setRef(luaL_ref(S, LUA_REGISTRYINDEX));
    {
        ScriptCall call;
        call.pushArgument(argument);
        call.call(handle, 0);  // an error has been reported already
    }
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
    callAnchored(S, argument);
    argument.clear();
    return true;
}
