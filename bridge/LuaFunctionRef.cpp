#include "bridge/LuaFunctionRef.h"

#include "bridge/LuaCompat.h"
#include "zemScript.h"

namespace olvane {

void LuaFunctionRef::setRef(int32_t newRef) {
    // Lua ignores negative references, so an empty one gives up nothing.
    luaL_unref(zemGetScriptContext(), LUA_REGISTRYINDEX, ref_);
    ref_ = newRef;
}

void LuaFunctionRef::push() const {
    lua_rawgeti(zemGetScriptContext(), LUA_REGISTRYINDEX, ref_);
}

LuaFunctionRef::~LuaFunctionRef() {
    if (lua_State* context = zemGetScriptContext()) luaL_unref(context, LUA_REGISTRYINDEX, ref_);
}

LuaFunctionRefPtr LuaFunctionRefPtr::create() {
    LuaFunctionRefPtr handle;
    handle.object_ = new LuaFunctionRef();
    handle.object_->useCount_ = 1;
    return handle;
}

LuaFunctionRefPtr::LuaFunctionRefPtr(const LuaFunctionRefPtr& other) noexcept
    : object_(other.object_) {
    if (object_ != nullptr) ++object_->useCount_;
}

LuaFunctionRefPtr& LuaFunctionRefPtr::operator=(const LuaFunctionRefPtr& other) noexcept {
    // Take the new share first: other may be this handle, or the last other one.
    LuaFunctionRef* object = other.object_;
    if (object != nullptr) ++object->useCount_;
    reset();
    object_ = object;
    return *this;
}

void LuaFunctionRefPtr::reset() noexcept {
    LuaFunctionRef* object = object_;
    object_ = nullptr;
    if (object != nullptr && --object->useCount_ == 0) delete object;
}

}  // namespace olvane
