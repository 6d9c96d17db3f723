// Replaces malloc, calloc, realloc and free for the whole program, and
// strdup: json-c 0.16 does not check the copy of an object key and
// dereferences it, so no caller survives that one failing. The real
// functions are the next ones in the lookup order (the C library's, or a
// sanitizer's, which then keeps checking every block).
#include "tests/FailingCAlloc.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Free = void (*)(void*);

Malloc realMalloc = nullptr;
Calloc realCalloc = nullptr;
Realloc realRealloc = nullptr;
Free realFree = nullptr;

// dlsym may allocate before the real functions are known: from here.
alignas(std::max_align_t) char early[16384];
std::size_t earlyUsed = 0;
bool resolving = false;

bool isEarly(void* p) {
    return static_cast<char*>(p) >= early && static_cast<char*>(p) < early + sizeof early;
}

void* earlyBlock(std::size_t size) {
    const std::size_t align = alignof(std::max_align_t);
    size = (size + align - 1) / align * align;
    if (size > sizeof early - earlyUsed) return nullptr;
    void* p = early + earlyUsed;
    earlyUsed += size;
    return p;  // static storage: already zero
}

bool resolve() {
    if (realFree != nullptr) return true;
    if (resolving) return false;
    resolving = true;
    realMalloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
    realCalloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
    realRealloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
    realFree = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
    resolving = false;
    return realFree != nullptr;
}

thread_local bool inWindow = false;
thread_local long counted = 0;
thread_local long failAt = 0;

// Whether this allocation is the one that fails.
bool failsNow() {
    if (!inWindow) return false;
    if (++counted != failAt) return false;
    errno = ENOMEM;
    return true;
}

}  // namespace

namespace olvane::testing {

void armAllocationFailure(long n) noexcept {
    failAt = n;
    counted = 0;
}

long windowAllocations() noexcept {
    return counted;
}

AllocationWindow::AllocationWindow() noexcept : outer_(!inWindow) {
    inWindow = true;
}

AllocationWindow::~AllocationWindow() {
    if (outer_) inWindow = false;
}

}  // namespace olvane::testing

extern "C" {

void* malloc(std::size_t size) noexcept {
    if (!resolve()) return earlyBlock(size);
    return failsNow() ? nullptr : realMalloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (!resolve())
        return size != 0 && count > sizeof early / size ? nullptr : earlyBlock(count * size);
    return failsNow() ? nullptr : realCalloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept {
    if (!resolve()) return nullptr;
    if (isEarly(p)) {
        void* moved = realMalloc(size);
        std::size_t left = std::size_t(early + sizeof early - static_cast<char*>(p));
        if (moved != nullptr) std::memcpy(moved, p, size < left ? size : left);
        return moved;
    }
    return failsNow() ? nullptr : realRealloc(p, size);
}

void free(void* p) noexcept {
    if (p == nullptr || isEarly(p)) return;
    if (resolve()) realFree(p);
}

char* strdup(const char* text) noexcept {
    if (!resolve()) return nullptr;
    std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(realMalloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

}  // extern "C"
