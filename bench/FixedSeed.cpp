// libfixed-seed.so: json-c seeds its hash of member names from getrandom, so
// two runs of one program under callgrind lay out their hash tables apart
// and count millions of instructions apart. Preloaded, this getrandom gives
// the same bytes every time, so that instruction counts repeat to a few
// hundred and two readers can be set side by side. For measuring only.
//
//   LD_PRELOAD=build-bench/bench/libfixed-seed.so valgrind --tool=callgrind ...

#include <sys/types.h>

#include <cstddef>
#include <cstring>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
    std::memset(buffer, 0x5a, length);
    return ssize_t(length);
}
