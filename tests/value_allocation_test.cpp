// Null, Boolean, Integer and Number live inside the Value: building, copying,
// assigning and destroying them never touches the heap. Strings and Arrays
// give back everything they took.
//
// This program replaces the global allocation functions with counting ones
// that can also be told to fail, to show what a failed allocation leaves.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "testing/TestValues.h"

namespace {

// Plain counters without locks, shared by the whole program. The tests compare differences between
// two readings, since the test framework allocates through the same functions.
long allocations = 0;
long releases = 0;
long budget = -1;  // allocations left before one fails; -1: no limit

// The budget goes down by one for each allocation and stays at 0 once used up. With budget 2 two
// calls succeed, and the third and later ones throw until a test sets it back to -1.
void* counted(std::size_t size) {
    if (budget == 0) throw std::bad_alloc();
    if (budget > 0) --budget;
    ++allocations;
    // malloc(0) may return null, which would look like a failure, so an empty request asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept {
    // Deleting null gives nothing back. Counting it would make releases run ahead of allocations.
    if (p == nullptr) return;
    ++releases;
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
// This form reports failure by null. It is noexcept, so a bad_alloc that got past the catch would
// end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
// The compiler may choose the sized forms for a delete, so they have to count in the same way as
// the plain ones.
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

using namespace olvane;

TEST(ValueAllocation, ScalarsNeverAllocate) {
    const long before = allocations;
    // The inner block ends before the counters are compared, so the destructors of its Values are
    // counted too.
    const long releasedBefore = releases;
    {
        Value null;
        Value flag(true);
        Value i32(int32_t(-7));
        Value i8(int8_t(-1));
        Value u8(uint8_t(200));
        Value d(2.5);
        Value f(0.25f);
        Value copies[] = {Value(null), Value(flag), Value(i32), Value(d)};
        Value moved(std::move(copies[3]));
        Value target;
        target = flag;
        target = i32;
        target = d;
        target = null;
        target = true;
        target = int32_t(1);
        target = int8_t(2);
        target = uint8_t(3);
        target = 4.5;
        target = 5.5f;
        target = std::move(moved);
        target = target;
        copies[0] = copies[1] = copies[2];
        // Readings other than text need nothing either.
        volatile long sink = target.asInt() + flag.asBool() + long(d.asNumber()) + u8.asByte() +
                             i8.asChar() + long(f.asFloat()) + i32.isNumeric() + null.itemCount() +
                             d.memberCount();
        (void)sink;
        target.clear();
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(releases - releasedBefore, 0);
}

// Copies do allocate here, so the test compares what is still live before and after the block, not
// the number of allocations.
TEST(ValueAllocation, StringsAndArraysGiveBackAllTheyTook) {
    const long liveBefore = allocations - releases;
    {
        Value tree;
        tree.member("name") = std::string(100, 'n');
        for (int32_t i = 0; i < 50; ++i) tree.member("list").item(uint32_t(i)).member("v") = i;
        Value copy(tree);
        copy.member("list").item(3) = std::string(200, 'c');
        Value assigned;
        assigned = copy;
        // The source lies inside the target. Its content must be taken before the old tree around
        // it is released.
        assigned = assigned.member("list");
        tree.clear();
        Value moved(std::move(copy));
    }
    EXPECT_EQ(allocations - releases, liveBefore);
}

TEST(ValueAllocation, AssigningAnIntegerReleasesTheString) {
    Value v(std::string(100, 's'));  // too long for any small-string buffer
    const long allocatedBefore = allocations;
    const long releasedBefore = releases;
    v = int32_t(5);
    // A release of 1 and no allocation: the string's block goes and the Integer is stored in the
    // Value itself.
    EXPECT_EQ(allocations - allocatedBefore, 0);
    EXPECT_EQ(releases - releasedBefore, 1);
    EXPECT_EQ(v.asInt(), 5);
}

namespace {

long live() {
    return allocations - releases;
}

Value bigTree() {
    // The strings of 80 and 40 bytes are too long for small-string buffers, so a copy has many
    // separate allocations that can fail, some of them after part of the tree is built.
    Value v = Value::object({{"name", std::string(80, 'n')}, {"flag", true}});
    for (int32_t i = 0; i < 6; ++i)
        v.member("list").item(uint32_t(i)) = Value::list({i, std::string(40, 'x')});
    return v;
}

// Runs op with a growing allocation budget until it succeeds; after each
// failure, check(...) must hold and nothing may be left allocated.
template <typename Op, typename Check>
int failEachAllocationInTurn(Op op, Check check) {
    int failures = 0;
    // With allowed = 0 the first allocation fails, with 1 the second, and so on. An op that needs
    // one allocation fails once, succeeds at allowed = 1 and gives 1. The op runs again on the
    // same objects, so a failed run must leave them fit for the next.
    for (long allowed = 0;; ++allowed) {
        const long liveBefore = live();
        budget = allowed;
        try {
            op();
            budget = -1;
            return failures;
        } catch (const std::bad_alloc&) {
            // The limit is lifted before the checks, which may allocate themselves and would
            // otherwise throw.
            budget = -1;
            ++failures;
            EXPECT_EQ(live(), liveBefore) << "after failing allocation " << allowed;
            check();
        }
    }
}

}  // namespace

TEST(ValueAllocationFailure, FailedCopyOrAssignmentKeepsTheTarget) {
    const Value source = bigTree();
    const Value before = Value::list({"old", std::string(60, 'o')});
    Value target = before;
    int failures =
        failEachAllocationInTurn([&] { target = source; }, [&] { EXPECT_EQ(target, before); });
    // The successful last run has changed the target, so it equals the source now and must be set
    // back before the next round.
    EXPECT_GT(failures, 10);
    EXPECT_EQ(target, source);

    target = before;
    const std::string bytes(100, 'n');
    failures =
        failEachAllocationInTurn([&] { target = bytes; }, [&] { EXPECT_EQ(target, before); });
    // The 100 bytes take a single block, so just the run with allowed = 0 fails.
    EXPECT_EQ(failures, 1);
}

// Deeper than a copy or a release goes by recursion, so that their work
// lists take part: a String, a member and the next level at every level.
Value deepTree(int depth) {
    Value root;
    Value* at = &root;
    // Each level gets its String and member first, then the pointer moves down to item 1. A level
    // is not touched again after that, so the pointer to the next one stays valid.
    for (int i = 0; i < depth; ++i) {
        at->item(0) = std::string(30, 's');
        at->member("m") = i;
        at = &at->item(1);
    }
    return root;
}

TEST(ValueAllocationFailure, FailedDeepCopyKeepsTheTarget) {
    const Value source = deepTree(300);
    const Value before = Value::list({"old"});
    Value target = before;
    failEachAllocationInTurn([&] { target = source; }, [&] { EXPECT_EQ(target, before); });
    EXPECT_EQ(target, source);
}

TEST(ValueAllocationFailure, ReleaseWithNoMemoryLeftStillReleasesEverything) {
    const long liveBefore = live();
    {
        Value tree = deepTree(1000);
        // The tree is destroyed at the end of this block, while each new allocation throws. A
        // destructor is noexcept by default, so a bad_alloc escaping from it would end the
        // program.
        budget = 0;  // the release's work list cannot grow
    }
    // Restored before the comparison, so that a failing check can build its message.
    budget = -1;
    EXPECT_EQ(live(), liveBefore);
}

TEST(ValueAllocationFailure, FailedGrowthOrInsertionLeavesTheContainers) {
    Value v = Value::list({1, 2, 3});
    v.member("m") = 1;
    const Value before = v;
    // Writing item 1000 grows the list from 3 items to 1001. A failed growth must leave 3, or the
    // next run would start from a different Value.
    failEachAllocationInTurn([&] { v.item(1000) = 1; }, [&] { EXPECT_EQ(v, before); });
    EXPECT_EQ(v.itemCount(), 1001u);

    Value w = before;
    // The 100-byte key is built inside the op, so the first failure comes before member is even
    // called, and later ones strike during the insertion.
    failEachAllocationInTurn([&] { w.member(std::string(100, 'k')) = 2; },
                             [&] { EXPECT_EQ(w, before); });
    EXPECT_EQ(w.memberCount(), 2u);
}

TEST(ValueAllocationFailure, FailedReadKeepsTheValue) {
    const Value source = bigTree();
    // The text is made before the budget is limited, so the failures counted below belong to
    // reading alone.
    const std::string text = source.toText(Json);
    const Value before("before");
    Value v = before;
    int failures =
        failEachAllocationInTurn([&] { v.fromText(text, Json); }, [&] { EXPECT_EQ(v, before); });
    EXPECT_GT(failures, 10);
    EXPECT_EQ(v, source);
}

TEST(ValueAllocation, AStringTakesOneAllocation) {
    const std::string longText(100, 't');  // too long for any small-string buffer
    const char* const text = longText.c_str();
    struct Case {
        const char* what;
        std::function<void()> op;
    };
    // The function objects are built before the counter is read, so what they may allocate is left
    // out of the count.
    const Case cases[] = {
        {"from bytes", [&] { Value v(longText); }},
        {"from zero-terminated", [&] { Value v(text); }},
        {"assigned bytes",
         [&] {
             Value v;
             v = longText;
         }},
        {"assigned zero-terminated",
         [&] {
             Value v;
             v = text;
         }},
    };
    for (const Case& c : cases) {
        // Read again for each case, since a failed check in the case before may have allocated.
        const long before = allocations;
        c.op();
        EXPECT_EQ(allocations - before, 1) << c.what;
    }
    Value source(longText);
    const long before = allocations;
    Value copy(source);
    // One allocation means that the copy has a block of its own and the bytes are copied in one
    // step.
    EXPECT_EQ(allocations - before, 1);
}
