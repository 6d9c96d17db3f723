#pragma once
// Copy and release of Array payloads at any depth. Library-internal.
//
// Ordinary trees take the containers' own copy and destruction, which recurse
// through Value's members; a walk that gets deeper than a fixed number of
// levels hands the rest of the tree to a work list kept by its outermost call,
// so the C stack in use stays bounded whatever the depth.

#include "value/Value.h"

namespace olvane::detail {

// Constructs in where (payload storage, holding nothing) an ArrayData that is
// a deep copy of from. On an exception nothing is left constructed in where.
void copyArrayData(void* where, const ArrayData& from);

// Destroys the ArrayData at data and everything in it; data is then storage
// holding nothing.
void releaseArrayData(ArrayData* data) noexcept;

}  // namespace olvane::detail
