#pragma once
// A Lua function anchored in the registry, shared by counted handles.
//
// Every operation that touches Lua does so on the state that
// zemGetScriptContext reports at that moment, so a reference made on one
// state of a Lua universe may be used and released through another one.
// A release with no context state, or with one of another universe, goes
// through the state in which the module was opened when that state belongs
// to the reference's universe, and is left undone otherwise.
// Handles are counted without atomics: one thread, the script thread.

#include <cstdint>
#include <lua.hpp>

#include "OlvaneExport.h"

namespace olvane {

class LuaFunctionRefPtr;

class OLVANE_API LuaFunctionRef {
  public:
    LuaFunctionRef(const LuaFunctionRef&) = delete;
    LuaFunctionRef& operator=(const LuaFunctionRef&) = delete;

    // Takes newRef, a registry reference the caller made in the universe of
    // the context state, after giving up the previous one (nothing to give
    // up while empty). Needs a context.
    void setRef(int32_t newRef);
    // Pushes the anchored function onto the context state; nil while empty.
    void push() const;
    // The registry reference; LUA_REFNIL (-1) while empty.
    int32_t ref() const noexcept { return ref_; }
    // True until setRef gives it a reference.
    bool isEmpty() const noexcept { return ref_ == LUA_REFNIL; }

  private:
    friend class LuaFunctionRefPtr;

    LuaFunctionRef() noexcept = default;
    // Gives the reference back, when there is a state to do it on (above).
    ~LuaFunctionRef();

    int32_t ref_ = LUA_REFNIL;
    int32_t useCount_ = 0;
    const void* registry_ = nullptr;  // the universe's registry, from setRef
};

class OLVANE_API LuaFunctionRefPtr {
  public:
    LuaFunctionRefPtr() noexcept = default;  // null
    // A new, empty LuaFunctionRef held by this one handle.
    static LuaFunctionRefPtr create();

    // Copies share the object and count one handle more.
    LuaFunctionRefPtr(const LuaFunctionRefPtr& other) noexcept;
    LuaFunctionRefPtr& operator=(const LuaFunctionRefPtr& other) noexcept;
    ~LuaFunctionRefPtr() { reset(); }

    // Gives up this handle's share; the last one destroys the LuaFunctionRef,
    // which releases its registry reference. The handle is null afterwards.
    void reset() noexcept;

    // The shared LuaFunctionRef; -> and * must not be used on a null handle.
    LuaFunctionRef* operator->() const noexcept { return object_; }
    LuaFunctionRef& operator*() const noexcept { return *object_; }
    LuaFunctionRef* get() const noexcept { return object_; }  // null for a null handle
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Handles sharing the object; 0 for a null handle.
    int32_t useCount() const noexcept { return object_ != nullptr ? object_->useCount_ : 0; }

  private:
    LuaFunctionRef* object_ = nullptr;
};

}  // namespace olvane
