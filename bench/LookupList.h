#pragma once
// The workload of the lookup families: every (object, name) pair of a parsed
// tree, depth first, members in name order. All three libraries keep members
// sorted by name, so each walk yields the same names in the same order.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

namespace olvane::bench {

inline constexpr std::size_t lookupsPerIteration = 1000000;

template <typename Tree>
struct Lookup {
    const Tree* object;
    std::string name;
};

// Each iteration runs a million lookups through find(object, name), cycling
// over the list; a hit every time.
template <typename Tree, typename Find>
void timeLookups(benchmark::State& state, const std::vector<Lookup<Tree>>& list, Find find) {
    if (list.empty()) {
        state.SkipWithError("the tree has no members to look up");
        return;
    }
    for (auto _ : state) {
        std::size_t at = 0;
        for (std::size_t n = 0; n < lookupsPerIteration; ++n) {
            benchmark::DoNotOptimize(&find(*list[at].object, list[at].name));
            if (++at == list.size()) at = 0;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lookupsPerIteration));
}

}  // namespace olvane::bench
