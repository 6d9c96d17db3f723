// Counts the live heap of the process: every allocation of the program, of
// libstdc++'s operator new and of the C libraries passes through here.
// The blocks themselves still come from glibc; each counts with its size
// word, as glibc spends it.

#include "memory/HeapCounter.h"

#include <malloc.h>

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::size_t live = 0;
std::size_t highest = 0;

// What a block costs: its usable bytes and glibc's size word before them.
std::size_t cost(void* block) {
    return malloc_usable_size(block) + sizeof(std::size_t);
}

void* counted(void* block) {
    if (block != nullptr) {
        live += cost(block);
        if (live > highest) highest = live;
    }
    return block;
}

void uncount(void* block) {
    if (block != nullptr) live -= cost(block);
}

}  // namespace

namespace olvane::bench {

std::size_t heapLive() {
    return live;
}
std::size_t heapPeak() {
    return highest;
}
void resetHeapPeak() {
    highest = live;
}

}  // namespace olvane::bench

extern "C" {

void* malloc(size_t size) {
    return counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) {
    return counted(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size) {
    if (block != nullptr && size == 0) {  // glibc frees the block and returns null
        free(block);
        return nullptr;
    }
    std::size_t before = block != nullptr ? cost(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr) return nullptr;  // the block is still held
    live -= before;
    return counted(moved);
}

void free(void* block) {
    uncount(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return 12;  // ENOMEM
    *out = counted(block);
    return 0;
}

}  // extern "C"
