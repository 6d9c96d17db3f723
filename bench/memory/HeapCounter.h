#pragma once
// The live heap of the process, counted by the malloc family that
// HeapCounter.cpp puts in front of glibc's (each block with its size word).

#include <cstddef>

namespace olvane::bench {

std::size_t heapLive();
std::size_t heapPeak();  // the highest heapLive() since the last reset
void resetHeapPeak();

}  // namespace olvane::bench
