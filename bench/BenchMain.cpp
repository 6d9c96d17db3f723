// olvane-bench [--data DIR] [--smoke] [Google Benchmark flags]
//   --data DIR  the input files (*.json; *.xml, *.osm, *.ui)
//   --smoke     every case once, for the test suite; the built-in sample
//               stands in when DIR holds no input
//   --iterations N  every case exactly N iterations, once: for profilers,
//               which can then subtract a run of one iteration

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCase.h"

int main(int argc, char** argv) {
    std::string folder;
    bool smoke = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--iterations") == 0 && i + 1 < argc) {
            olvane::bench::fixIterations(std::atoi(argv[++i]));
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!olvane::bench::loadInputs(folder, smoke)) return 1;
    olvane::bench::registerAllCases();
    int count = int(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
