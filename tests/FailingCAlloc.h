#pragma once
// A C allocator in front of the C library's, for the test programs that link
// FailingCAlloc.cpp: inside a window it counts the thread's malloc, calloc
// and realloc calls and can make one of them fail as a full heap does (a null
// pointer, errno ENOMEM). Outside windows it only passes calls on, so gtest,
// the C++ runtime and the sanitizers' own allocators work as usual.

namespace olvane::testing {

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
