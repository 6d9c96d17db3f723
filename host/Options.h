#pragma once
// The command line of olvane-host.

#include <Olvane.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Options {
    bool help = false;
    std::string script;               // the Lua script; unused when converting
    std::vector<std::string> events;  // event files; empty or "-" is standard input
    std::string handler = "onEvent";  // module field that receives each event
    std::string init = "init";        // called once before the events, if a function
    std::string done = "done";        // called once after them, if a function
    bool handlerNamed = false;        // the command line named the field, which
    bool initNamed = false;           // the script must then define
    bool doneNamed = false;
    std::optional<olvane::SerialFormat> convert;       // print events in this form instead
    bool results = false;                              // print each handler's result as JSON
    bool pretty = false;                               // printed text in the pretty style
    bool allowLoss = false;                            // --convert xml writes a lossy event too
    std::optional<olvane::SerialFormat> input;         // what standard input holds; none: look
    std::size_t maxEventBytes = std::size_t(1) << 30;  // the longest event text read
};

// Parses argv; on a usage error returns nothing and sets error.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

// The --help text.
const char* usage();

}  // namespace host
