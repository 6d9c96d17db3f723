// Copy and release of Array payloads at any depth, with a bounded C stack.

#include "value/TreeWalk.h"

#include <new>
#include <utility>
#include <vector>

namespace olvane::detail {
namespace {

// Levels handled by plain recursion before a walk hands a subtree to its work
// list: deep enough that no ordinary tree reaches it, shallow enough that the
// frames fit a small thread stack (a few hundred bytes a level, more under
// AddressSanitizer).
constexpr unsigned kRecursionLevels = 128;

struct CopyJob {
    ArrayData* to;  // an empty ArrayData inside the tree being built
    const ArrayData* from;
};

// The walk in progress on this thread, if any. One per kind of walk: a copy
// that fails releases what it built, and a release never copies.
struct CopyWalk {
    unsigned depth = 0;
    std::vector<CopyJob>* pending = nullptr;
};
struct ReleaseWalk {
    unsigned depth = 0;
    std::vector<ArrayData>* pending = nullptr;
};

thread_local CopyWalk copyWalk;
thread_local ReleaseWalk releaseWalk;

// Counts a level of recursion for as long as it lives.
template <typename Walk>
struct Level {
    explicit Level(Walk& walk) noexcept : walk_(walk) { ++walk_.depth; }
    ~Level() { --walk_.depth; }
    Walk& walk_;
};

}  // namespace

void copyArrayData(void* where, const ArrayData& from) {
    CopyWalk& walk = copyWalk;
    if (walk.pending != nullptr) {
        if (walk.depth < kRecursionLevels) {
            Level<CopyWalk> level(walk);
            new (where) ArrayData(from);
        } else {
            // Too deep to go on here: an empty Array now, its content later.
            ArrayData* shell = new (where) ArrayData();
            try {
                walk.pending->push_back({shell, &from});
            } catch (...) {
                shell->~ArrayData();
                throw;
            }
        }
        return;
    }

    // The outermost copy: it owns the work list and finishes every job on it.
    std::vector<CopyJob> pending;
    walk.pending = &pending;
    ArrayData* root = nullptr;
    try {
        Level<CopyWalk> level(walk);
        root = new (where) ArrayData(from);
        while (!pending.empty()) {
            CopyJob job = pending.back();
            pending.pop_back();
            // Built aside, so that a failure leaves the job's Array empty and
            // the whole tree releasable.
            ArrayData content(*job.from);
            *job.to = std::move(content);
        }
    } catch (...) {
        // The jobs left point into storage that is gone or about to go.
        walk.pending = nullptr;
        if (root != nullptr) root->~ArrayData();
        throw;
    }
    walk.pending = nullptr;
}

void releaseArrayData(ArrayData* data) noexcept {
    ReleaseWalk& walk = releaseWalk;
    if (walk.pending != nullptr) {
        if (walk.depth < kRecursionLevels) {
            Level<ReleaseWalk> level(walk);
            data->~ArrayData();
            return;
        }
        // Too deep to go on here: the content moves to the work list, which
        // takes it apart once this level's frames are gone.
        try {
            walk.pending->push_back(std::move(*data));
        } catch (...) {
            // No memory for the work list: release in place, with recursion.
            Level<ReleaseWalk> level(walk);
            data->~ArrayData();
            return;
        }
        data->~ArrayData();  // moved from: nothing left in it
        return;
    }

    // The outermost release: it owns the work list and empties it.
    std::vector<ArrayData> pending;
    walk.pending = &pending;
    {
        Level<ReleaseWalk> level(walk);
        data->~ArrayData();
        while (!pending.empty()) {
            ArrayData next(std::move(pending.back()));
            pending.pop_back();
        }  // next goes here, and may add to the list again
    }
    walk.pending = nullptr;
}

}  // namespace olvane::detail
