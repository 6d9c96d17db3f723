#include "bridge/LuaFunctionRef.h"

#include "bridge/LuaCompat.h"
#include "bridge/ModuleState.h"
#include "zemScript.h"

namespace olvane {
namespace {

// Every state of one Lua universe shares its registry, and no two live
// universes share one.
const void* registryOf(lua_State* L) {
    return lua_topointer(L, LUA_REGISTRYINDEX);
}

// Gives ref back in the universe of registry. The context may have changed
// since the reference was made, to none or to a state that does not share its
// registry; the module state is known to be alive (its closing clears it).
void release(int32_t ref, const void* registry) {
    if (ref < 0) return;  // Lua ignores negative references
    lua_State* L = zemGetScriptContext();
    if (L == nullptr || registryOf(L) != registry) L = moduleState;
    if (L != nullptr && registryOf(L) == registry) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

}  // namespace

void LuaFunctionRef::setRef(int32_t newRef) {
    release(ref_, registry_);
    ref_ = newRef;
    lua_State* context = zemGetScriptContext();
    registry_ = context != nullptr ? registryOf(context) : nullptr;
}

void LuaFunctionRef::push() const {
    lua_rawgeti(zemGetScriptContext(), LUA_REGISTRYINDEX, ref_);
}

LuaFunctionRef::~LuaFunctionRef() {
    release(ref_, registry_);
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
