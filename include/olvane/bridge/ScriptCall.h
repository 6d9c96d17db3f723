#pragma once
// The frame of one protected call from native code into Lua, on the state
// that zemGetScriptContext reports when the frame is made:
//
//     ScriptCall call;
//     call.pushArgument(a);
//     call.pushArgument(b);
//     bool ok = call.call(fn, 0);  // fn(a, b); a script error goes to zemDoError
//
// Construct one per call, only while there is a script context; push the
// arguments in order, call once.

#include <cstdint>
#include <lua.hpp>

#include "OlvaneExport.h"
#include "bridge/LuaFunctionRef.h"
#include "value/Value.h"

namespace olvane {

class OLVANE_API ScriptCall {
  public:
    // Takes the state from zemGetScriptContext, with no arguments yet.
    ScriptCall() noexcept;

    // Converts value (unchanged) onto the stack as the next argument. Lua
    // errors while converting take Lua's own error path.
    void pushArgument(const Value& value);

    // Pushes fn's function beneath the arguments and calls it in protected
    // mode, asking resultCount results of it. True when it ran without error:
    // the results then stand where the arguments were. On an error its text
    // (or null, for an error value with no text form) goes to zemDoError, the
    // error value is removed, and the result is false. Either way the stack
    // ends where it ended before the arguments, plus the results, and fn's
    // share is given up before call returns. fn must not be a null handle.
    bool call(LuaFunctionRefPtr fn, int32_t resultCount);

    lua_State* state() const noexcept { return state_; }
    int32_t argCount() const noexcept { return argCount_; }        // pushed so far
    int32_t resultCount() const noexcept { return resultCount_; }  // as last asked of call

  private:
    lua_State* state_;
    int32_t argCount_ = 0;
    int32_t resultCount_ = 0;
};

}  // namespace olvane
