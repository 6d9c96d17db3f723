#pragma once
// The benchmark inputs, for the tests that read them too (labelled
// needs-data): the folder that the environment variable OLVANE_BENCH_DATA
// names, which CTest sets from the CMake variable of that name. Without it
// those tests are skipped, saying why.

#include <cstdlib>
#include <filesystem>

namespace olvane::testing {

// The folder, or an empty path when none is named or it is no folder.
inline std::filesystem::path benchData() {
    const char* folder = std::getenv("OLVANE_BENCH_DATA");
    if (folder == nullptr || *folder == '\0' || !std::filesystem::is_directory(folder)) return {};
    return folder;
}

inline constexpr const char* noBenchData =
    "no bench data: OLVANE_BENCH_DATA names no folder (configure with "
    "-DOLVANE_BENCH_DATA=DIR, DIR the shared bench-data folder)";

}  // namespace olvane::testing
