#pragma once
// Copy and release of Array payloads at any depth. Library-internal.
//
// Ordinary trees take the containers' own copy and destruction, which recurse
// through Value's members; a walk that gets deeper than a fixed number of
// levels hands the rest of the tree to a work list kept by its outermost call,
// so the C stack in use stays bounded whatever the depth. The walk in
// progress lives in a thread-local of Value.cpp, passed in here.

#include <new>
#include <vector>

#include "value/Value.h"

namespace olvane::detail {

// Levels handled by plain recursion before a walk hands a subtree to its work
// list: deep enough that no ordinary tree reaches it, shallow enough that the
// frames fit a small thread stack (about 150 bytes a level, under 1 KB with
// AddressSanitizer).
constexpr unsigned kRecursionLevels = 128;

struct CopyJob {
    ArrayData* to;  // an empty ArrayData inside the tree being built
    const ArrayData* from;
};

// The state of a walk in progress on this thread (Value.cpp keeps one of each
// kind). Copy and release have separate ones because a copy that fails
// releases the part it has built while its own walk is still going on; one of
// each is enough because a release never starts a copy. pending is null while
// no walk of that kind is in progress.
struct CopyWalk {
    unsigned depth;
    std::vector<CopyJob>* pending;
};
struct ReleaseWalk {
    unsigned depth;
    std::vector<ArrayData>* pending;
};

// No Array inside: copying or releasing data recurses one level at most, so
// it needs no walk. The common case at the leaves of a tree.
inline bool holdsNoArrays(const ArrayData& data) noexcept {
    if (!data.members.empty()) return false;
    for (const Value& item : data.items)
        if (item.isArray()) return false;
    return true;
}

// The outermost copy and one too deep to go on with.
void copyArrayDataOuter(void* where, const ArrayData& from, CopyWalk& walk);
// The outermost release and one too deep to go on with.
void releaseArrayDataOuter(ArrayData* data, ReleaseWalk& walk) noexcept;

// Constructs in where (payload storage, holding nothing) an ArrayData that is
// a deep copy of from. On an exception nothing is left constructed in where.
inline void copyArrayData(void* where, const ArrayData& from, CopyWalk& walk) {
    if (walk.pending != nullptr && walk.depth < kRecursionLevels) {
        // A throw unwinds to the outermost copy, which resets the walk.
        ++walk.depth;
        new (where) ArrayData(from);
        --walk.depth;
    } else {
        copyArrayDataOuter(where, from, walk);
    }
}

// Destroys the ArrayData at data and everything in it; data is then storage
// holding nothing.
inline void releaseArrayData(ArrayData* data, ReleaseWalk& walk) noexcept {
    if (walk.pending != nullptr && walk.depth < kRecursionLevels) {
        ++walk.depth;
        data->~ArrayData();
        --walk.depth;
    } else {
        releaseArrayDataOuter(data, walk);
    }
}

}  // namespace olvane::detail
