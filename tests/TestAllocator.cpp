// strdup is replaced too: json-c 0.16 does not check the copy of an object
// key and dereferences it, so it is never made to fail.
#include "tests/TestAllocator.h"

#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Free = void (*)(void*);
using Memalign = int (*)(void**, std::size_t, std::size_t);
using UsableSize = std::size_t (*)(void*);

Malloc realMalloc = nullptr;
Calloc realCalloc = nullptr;
Realloc realRealloc = nullptr;
Free realFree = nullptr;
Memalign realMemalign = nullptr;
UsableSize realUsableSize = nullptr;

// What is allocated before this program's own set-up runs (the libraries'
// set-up, a sanitizer's among them, and dlsym) comes from here, and is never
// given back.
alignas(std::max_align_t) char early[1 << 20];
std::size_t earlyUsed = 0;
bool started = false;

bool isEarly(const void* p) {
    return static_cast<const char*>(p) >= early &&
           static_cast<const char*>(p) < early + sizeof early;
}

void* earlyBlock(std::size_t size) {
    const std::size_t align = alignof(std::max_align_t);
    // Rounds up so that the next block starts aligned too: with an alignment of 16, a size of 20
    // takes 32 bytes.
    size = (size + align - 1) / align * align;
    if (size > sizeof early - earlyUsed) return nullptr;
    void* p = early + earlyUsed;
    earlyUsed += size;
    return p;  // static storage: already zero
}

// Looks nothing up itself: until start() has finished, callers must use the early array and must
// not touch the real pointers.
bool resolve() {
    return started;
}

// The first of this program's own set-up: every library is ready by then.
__attribute__((constructor(101))) void start() {
    realMalloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
    realCalloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
    realRealloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
    realFree = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
    realMemalign = reinterpret_cast<Memalign>(dlsym(RTLD_NEXT, "posix_memalign"));
    realUsableSize = reinterpret_cast<UsableSize>(dlsym(RTLD_NEXT, "malloc_usable_size"));
    // Set last, so that whatever dlsym allocates above still comes from the early array. If one of
    // the six lookups fails, the program stays on that array.
    started = realMalloc && realCalloc && realRealloc && realFree && realMemalign && realUsableSize;
}

std::atomic<std::size_t> blocks{0}, bytes{0}, peak{0};

// Counts a block from the real allocator and passes it through; null, a failed allocation, changes
// no counter.
void* held(void* p) {
    if (p != nullptr) {
        blocks.fetch_add(1, std::memory_order_relaxed);
        std::size_t now =
            bytes.fetch_add(realUsableSize(p), std::memory_order_relaxed) + realUsableSize(p);
        std::size_t top = peak.load(std::memory_order_relaxed);
        // Raises peak to now unless another thread has already put it as high. A failed exchange
        // reloads top, so the loop compares again with the newer value.
        while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
        }
    }
    return p;
}

// Must run before the block is really freed, because its usable size can't be read afterwards.
void let(void* p) {
    blocks.fetch_sub(1, std::memory_order_relaxed);
    bytes.fetch_sub(realUsableSize(p), std::memory_order_relaxed);
}

thread_local bool inWindow = false;
thread_local long counted = 0;
thread_local long failAt = 0;

// Whether this allocation is the one that fails.
bool failsNow() {
    if (!inWindow) return false;
    // Equality makes just one allocation fail: armed with 3, the first two pass, the third fails,
    // and the fourth passes since 4 != 3. With failAt 0 none matches, as counted is already 1 at
    // the first test.
    if (++counted != failAt) return false;
    errno = ENOMEM;
    return true;
}

void* allocate(std::size_t size) {
    if (!resolve()) return earlyBlock(size);
    return failsNow() ? nullptr : held(realMalloc(size));
}

void release(void* p) {
    // Early blocks never went through held(), so letting them go would take blocks and bytes off
    // the counters that were never added.
    if (p == nullptr || isEarly(p) || !resolve()) return;
    let(p);
    realFree(p);
}

void* allocateOrThrow(std::size_t size) {
    // new must return a non-null pointer even for size 0, so at least one byte is asked for; null
    // then means failure only.
    if (void* p = allocate(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace olvane::testing {

std::size_t heldBlocks() noexcept {
    return blocks.load(std::memory_order_relaxed);
}

std::size_t heldBytes() noexcept {
    return bytes.load(std::memory_order_relaxed);
}

std::size_t takePeakBytes() noexcept {
    // Restarts from the bytes still held, not from 0: with a peak of 500 and 200 held, it returns
    // 500 and leaves 200.
    return peak.exchange(bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void armAllocationFailure(long n) noexcept {
    // Both variables are thread_local, so arming affects the calling thread only.
    failAt = n;
    counted = 0;
}

long windowAllocations() noexcept {
    return counted;
}

// outer_ is set before the body raises inWindow, so it is true only for the outermost window. A
// nested one leaves the flag alone when it ends.
AllocationWindow::AllocationWindow() noexcept : outer_(!inWindow) {
    inWindow = true;
}

AllocationWindow::~AllocationWindow() {
    if (outer_) inWindow = false;
}

}  // namespace olvane::testing

extern "C" {

void* malloc(std::size_t size) noexcept {
    return allocate(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (!resolve()) {
        // Dividing avoids an overflow in count * size, which could otherwise wrap to a small
        // block.
        if (size != 0 && count > sizeof early / size) return nullptr;
        return earlyBlock(count * size);
    }
    return failsNow() ? nullptr : held(realCalloc(count, size));
}

void* realloc(void* p, std::size_t size) noexcept {
    if (p == nullptr) return allocate(size);
    if (!resolve()) return nullptr;
    if (isEarly(p)) {
        void* moved = allocate(size);
        // The size of an early block isn't recorded, so the copy takes size bytes but stops at the
        // end of the array. It may carry along bytes of later blocks; the old block stays where it
        // is.
        std::size_t left = std::size_t(early + sizeof early - static_cast<char*>(p));
        if (moved != nullptr) std::memcpy(moved, p, size < left ? size : left);
        return moved;
    }
    if (failsNow()) return nullptr;
    // Read before the real call, which may free the old block.
    std::size_t before = realUsableSize(p);
    void* moved = realRealloc(p, size);
    if (moved == nullptr) return nullptr;
    // Reached only on success, since a failed realloc leaves the old block held. Taking the old
    // size off before held() adds the new one keeps peak from counting both.
    bytes.fetch_sub(before, std::memory_order_relaxed);
    blocks.fetch_sub(1, std::memory_order_relaxed);
    return held(moved);
}

void free(void* p) noexcept {
    release(p);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    // The early array is aligned for max_align_t only, so a stricter alignment is refused with
    // ENOMEM until start() has run.
    if (!resolve()) {
        *out = alignment <= alignof(std::max_align_t) ? earlyBlock(size) : nullptr;
        return *out != nullptr ? 0 : ENOMEM;
    }
    if (failsNow()) return ENOMEM;
    int status = realMemalign(out, alignment, size);
    if (status == 0) held(*out);
    return status;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    void* p = nullptr;
    // Goes through the replacement above, which does the counting and the failing, so one call
    // counts as one allocation.
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return aligned_alloc(alignment, size);
}

char* strdup(const char* text) noexcept {
    std::size_t size = std::strlen(text) + 1;
    // Calls realMalloc without failsNow(), so a copy adds to the held blocks but doesn't advance
    // the window's count.
    char* copy = static_cast<char*>(resolve() ? held(realMalloc(size)) : earlyBlock(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

}  // extern "C"

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
// The size passed in isn't needed: release() asks the allocator for the usable size, the same
// figure that held() added.
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
