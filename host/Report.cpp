/*
 * Puts each message together as one string, so that writeErr gets the whole line in a single call.
 */
#include "host/Report.h"

#include "host/Streams.h"

namespace host {
namespace {

void tell(const std::string& where, const std::string& what) {
    std::string line = "olvane-host: ";
    // An empty where leaves out its colon too.
    if (!where.empty()) line += where + ": ";
    line += what;
    line += '\n';
    writeErr(line);
}

}  // namespace

void Report::problem(const std::string& where, const std::string& what) {
    tell(where, what);
    ++problems_;
}

void Report::warning(const std::string& where, const std::string& what) {
    tell(where, "warning: " + what);
}

}  // namespace host
