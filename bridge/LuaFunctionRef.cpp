#include "bridge/LuaFunctionRef.h"

#include "bridge/LuaCompat.h"
#include "bridge/LuaFunctionRefAnchor.h"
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
    if (L == nullptr || registryOf(L) != registry) {
        L = moduleState;
        if (L == nullptr || registryOf(L) != registry) return;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// luaL_unref stores into the registry's free-list slot, which luaL_ref of
// 5.3 and 5.1 may have left empty (nil: no free reference, as 0 says too).
// Storing into an empty slot can grow the registry, and so raise a memory
// error; 0 held there keeps the release from allocating. (5.4 keeps 0 there
// itself; 5.5 keeps its free list in slot 1, which it fills when the state
// opens.)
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

}  // namespace

void anchorFunction(lua_State* L, LuaFunctionRef& fn) {
    // Before, so that the free list holds no nil; after, since luaL_ref moves
    // an entry of it into the slot.
    holdFreeListSlot(L);
    fn.setRef(luaL_ref(L, LUA_REGISTRYINDEX));
    holdFreeListSlot(L);
}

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
