#include "host/Report.h"

#include <cstdio>

namespace host {

void Report::problem(const std::string& where, const std::string& what) {
    // Keep the order of the two streams when they go to one place.
    std::fflush(stdout);
    if (where.empty())
        std::fprintf(stderr, "olvane-host: %s\n", what.c_str());
    else
        std::fprintf(stderr, "olvane-host: %s: %s\n", where.c_str(), what.c_str());
    ++problems_;
}

}  // namespace host
