#pragma once
// olvane-host --jobs N: N copies of the script, each in its own Lua state on
// a thread of its own. The main thread reads the input and hands its texts,
// in batches, to whichever copy is free; the copy reads each event, calls
// its handler and keeps what the event writes (its log lines, its result,
// its messages); the main thread writes that out in input order. For a script whose events do
// not depend on one another the output is what one copy prints; each copy
// has its own globals, and runs its main chunk, init and done itself.

#include "host/Options.h"
#include "host/Report.h"

namespace host {

// The run of options.jobs copies; false for an error of the command line
// found once the script ran (a function it names that the script lacks).
bool runCopies(const Options& options, Report& report);

}  // namespace host
