#pragma once
// A Lua allocator that refuses once the bytes in use would pass a limit, for
// sweeps that make every allocation of a call fail in turn.

#include <cstdlib>
#include <limits>

struct LuaBudget {
    std::size_t used = 0;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
};

// The lua_Alloc over a LuaBudget (its userdata).
inline void* budgetedAlloc(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
    LuaBudget* budget = static_cast<LuaBudget*>(data);
    const std::size_t old = block != nullptr ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        budget->used -= old;
        return nullptr;
    }
    if (newSize > old && budget->used + (newSize - old) > budget->limit) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr) budget->used = budget->used - old + newSize;
    return grown;
}
