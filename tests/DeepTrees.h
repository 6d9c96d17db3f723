#pragma once
// Trees far deeper than any text form reads, built with the writing forms,
// and the check that a test body passes on a small thread stack as well as on
// the main thread.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "ThreadStack.h"

namespace olvane::testing {

constexpr uint32_t kMillion = 1000000;

// Runs body on the main thread, then on a thread with a 1 MiB stack.
inline void onBothStacks(const std::function<void()>& body) {
    {
        SCOPED_TRACE("main thread");
        body();
    }
    SCOPED_TRACE("1 MiB thread stack");
    runWithStack(kOneMiB, body);
}

// [[[...[leaf]...]]]: depth Arrays, each holding the next as its one item.
inline Value itemChain(uint32_t depth, const Value& leaf) {
    Value root;
    Value* at = &root;
    for (uint32_t i = 0; i < depth; ++i) at = &at->item(0);
    *at = leaf;
    return root;
}

// The Value depth levels down an item chain, or null where the chain breaks.
inline const Value* itemChainEnd(const Value& root, uint32_t depth) {
    const Value* at = &root;
    for (uint32_t i = 0; i < depth; ++i) {
        if (!at->isArray() || at->itemCount() != 1 || at->memberCount() != 0) return nullptr;
        at = &at->item(0);
    }
    return at;
}

// Each level holds the items 1, "s" and [true], the members "n" (Null) and
// "t" ("x"), and the next level: as a fourth item at even levels, as the
// member "next" at odd ones. The innermost level holds the Integer 7 there.
inline Value wideChain(uint32_t depth) {
    Value root;
    Value* at = &root;
    for (uint32_t i = 0; i < depth; ++i) {
        at->item(0) = int32_t(1);
        at->item(1) = "s";
        at->item(2).item(0) = true;
        at->member("n");
        at->member("t") = "x";
        at = i % 2 == 0 ? &at->item(3) : &at->member("next");
    }
    *at = int32_t(7);
    return root;
}

// Whether root has the shape wideChain(depth) gives, to the innermost level.
inline ::testing::AssertionResult isWideChain(const Value& root, uint32_t depth) {
    const Value* at = &root;
    for (uint32_t i = 0; i < depth; ++i) {
        const bool even = i % 2 == 0;
        const Value& v = *at;
        if (!v.isArray() || v.itemCount() != (even ? 4u : 3u) ||
            v.memberCount() != (even ? 2u : 3u))
            return ::testing::AssertionFailure() << "level " << i << " has the wrong counts";
        if (v.item(0).asInt() != 1 || v.item(1).asString() != "s" || v.item(2).itemCount() != 1 ||
            !v.item(2).item(0).asBool() || !v.member("n").isNull() ||
            v.member("t").asString() != "x")
            return ::testing::AssertionFailure() << "level " << i << " holds the wrong values";
        at = even ? &v.item(3) : &v.member("next");
    }
    if (at->type() != Integer || at->asInt() != 7)
        return ::testing::AssertionFailure() << "the innermost level holds " << at->typeName();
    return ::testing::AssertionSuccess();
}

}  // namespace olvane::testing
