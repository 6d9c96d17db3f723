// The outer parts of copy and release at any depth: the work lists.

#include "value/TreeWalk.h"

#include <utility>

namespace olvane::detail {

void copyArrayDataOuter(void* where, const ArrayData& from, CopyWalk& walk) {
    if (walk.pending != nullptr) {
        // Too deep to go on here: an empty Array now, its content later.
        ArrayData* shell = new (where) ArrayData();
        try {
            walk.pending->push_back({shell, &from});
        } catch (...) {
            shell->~ArrayData();
            throw;
        }
        return;
    }

    // The outermost copy: it owns the work list and finishes every job on it.
    std::vector<CopyJob> pending;
    walk.pending = &pending;
    walk.depth = 1;
    ArrayData* root = nullptr;
    try {
        root = new (where) ArrayData(from);
        while (!pending.empty()) {
            CopyJob job = pending.back();
            pending.pop_back();
            walk.depth = 1;
            // Built aside, so that a failure leaves the job's Array empty and
            // the whole tree releasable.
            ArrayData content(*job.from);
            *job.to = std::move(content);
        }
    } catch (...) {
        // The jobs left point into storage that is gone or about to go.
        walk.pending = nullptr;
        walk.depth = 0;
        if (root != nullptr) root->~ArrayData();
        throw;
    }
    walk.pending = nullptr;
    walk.depth = 0;
}

void releaseArrayDataOuter(ArrayData* data, ReleaseWalk& walk) noexcept {
    if (walk.pending != nullptr) {
        // Too deep to go on here: the content moves to the work list, which
        // takes it apart once this level's frames are gone.
        try {
            walk.pending->push_back(std::move(*data));
        } catch (...) {
            // No memory for the work list: release in place, with recursion.
            ++walk.depth;
            data->~ArrayData();
            --walk.depth;
            return;
        }
        data->~ArrayData();  // moved from: nothing left in it
        return;
    }

    // The outermost release: it owns the work list and empties it.
    std::vector<ArrayData> pending;
    walk.pending = &pending;
    walk.depth = 1;
    data->~ArrayData();
    while (!pending.empty()) {
        ArrayData next(std::move(pending.back()));
        pending.pop_back();
        walk.depth = 1;
    }  // next goes here, and may add to the list again
    walk.pending = nullptr;
    walk.depth = 0;
}

}  // namespace olvane::detail
