#pragma once
// An allocator in front of the C library's, for the test programs that link
// TestAllocator.cpp: it replaces malloc, calloc, realloc, free and the C++
// operators new and delete, counts the blocks and bytes the program holds,
// and inside a window can make one allocation fail as a full heap does (a
// null pointer, errno ENOMEM; std::bad_alloc from new). The real functions
// are the next ones in the lookup order: the C library's, or a sanitizer's,
// which then keeps checking every block.

#include <cstddef>

namespace olvane::testing {

// Blocks and bytes (as the allocator sizes them) held now, by every thread.
std::size_t heldBlocks() noexcept;
std::size_t heldBytes() noexcept;
// The most bytes held at once since the last call; starts again from now.
std::size_t takePeakBytes() noexcept;

// From now on the failAt-th allocation (1-based) made inside a window on
// this thread fails; 0: none does. The count starts again at 0.
void armAllocationFailure(long failAt) noexcept;

// The allocations made inside windows on this thread since it was armed.
long windowAllocations() noexcept;

// While one lives, the thread's allocations are counted and may fail.
class AllocationWindow {
  public:
    AllocationWindow() noexcept;
    ~AllocationWindow();
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

  private:
    bool outer_;
};

}  // namespace olvane::testing
