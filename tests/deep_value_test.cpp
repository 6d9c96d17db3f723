// Destruction, clear, copy and assignment of Values a million levels deep,
// on the main thread and on a 1 MiB thread stack.

#include <gtest/gtest.h>

#include <utility>

#include "DeepTrees.h"

namespace olvane::testing {
namespace {

TEST(DeepValue, DestroysAndClearsAnyDepth) {
    onBothStacks([] {
        { Value chain = itemChain(kMillion, "leaf"); }
        Value chain = itemChain(kMillion, "leaf");
        chain.clear();
        EXPECT_TRUE(chain.isNull());
        // A cleared Value is reused as any other.
        chain.item(2) = int32_t(3);
        EXPECT_EQ(chain.itemCount(), 3u);
    });
}

TEST(DeepValue, CopiesToTheDeepestLevel) {
    onBothStacks([] {
        const Value source = itemChain(kMillion, "leaf");
        Value copy(source);
        Value* end = const_cast<Value*>(itemChainEnd(copy, kMillion));
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->asString(), "leaf");
        // Nothing is shared: the source keeps its leaf.
        *end = int32_t(8);
        EXPECT_EQ(itemChainEnd(source, kMillion)->asString(), "leaf");
        EXPECT_EQ(itemChainEnd(copy, kMillion)->asInt(), 8);
    });
}

TEST(DeepValue, ConstructsFromADeepArrayData) {
    onBothStacks([] {
        Value source = itemChain(kMillion, int32_t(5));
        Value copy(source.makeArray());
        const Value* end = itemChainEnd(copy, kMillion);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->asInt(), 5);
    });
}

TEST(DeepValue, AssignsAnyDepth) {
    onBothStacks([] {
        const Value source = itemChain(kMillion, 2.5);
        Value target = itemChain(kMillion / 2, "old");
        target = source;
        ASSERT_NE(itemChainEnd(target, kMillion), nullptr);
        EXPECT_EQ(itemChainEnd(target, kMillion)->asNumber(), 2.5);

        // A part of the target as the source: the rest of the old tree goes.
        target = target.item(0);
        ASSERT_NE(itemChainEnd(target, kMillion - 1), nullptr);
        EXPECT_EQ(itemChainEnd(target, kMillion - 1)->asNumber(), 2.5);

        Value moved = std::move(target);
        EXPECT_TRUE(target.isNull());
        EXPECT_NE(itemChainEnd(moved, kMillion - 1), nullptr);
    });
}

// Items and members at every level, the depth carried by both in turn.
TEST(DeepValue, WideAndDeepTrees) {
    constexpr uint32_t kDepth = 100000;
    onBothStacks([] {
        Value tree = wideChain(kDepth);
        Value copy(tree);
        EXPECT_TRUE(isWideChain(copy, kDepth));
        Value assigned(int32_t(1));
        assigned = copy;
        copy.clear();
        EXPECT_TRUE(copy.isNull());
        EXPECT_TRUE(isWideChain(assigned, kDepth));
        EXPECT_TRUE(isWideChain(tree, kDepth));
    });
}

}  // namespace
}  // namespace olvane::testing
