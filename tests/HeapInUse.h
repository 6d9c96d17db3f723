#pragma once
// Bytes the process has allocated and not yet freed, to show that a call gave
// back all it took. Under AddressSanitizer its allocator keeps the count.

#include <unistd.h>

#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define OLVANE_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OLVANE_ASAN_HEAP 1
#endif
#endif

#ifdef OLVANE_ASAN_HEAP
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace olvane::testing {

inline std::size_t heapInUse() {
#ifdef OLVANE_ASAN_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Resident set size in KiB, for the record (the allocator may keep pages).
inline long residentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace olvane::testing
