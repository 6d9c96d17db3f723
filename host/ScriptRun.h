#pragma once
// The steps of a run of the script, the same for the one copy that runs on
// the main thread and for each copy of --jobs on a thread of its own.

#include <Olvane.h>

#include <cstdint>

#include "host/EventStream.h"
#include "host/Options.h"
#include "host/Report.h"
#include "host/ScriptHost.h"

namespace host {

// The run goes on while no signal asked it to end and output still works.
bool goingOn() noexcept;

enum class Start {
    Ready,           // the script is loaded and init called: events may come
    Ended,           // the run ends here (told, or a stop signal)
    BadCommandLine,  // a function that the command line names is missing (told)
};

// Loads the script into scripts and calls its init.
Start startCopy(ScriptHost& scripts, const Options& options, Report& report);

// Reads one event's text (without a problem of its own) and hands the event
// to the handler, printing its result under --results; delivered counts the
// events handed over. What stood in the way is told.
void deliverText(ScriptHost& scripts, const Options& options, Report& report, EventText& text,
                 int32_t& delivered);

// Calls the script's done with the events this copy delivered and the
// problems of the run so far.
void finishCopy(ScriptHost& scripts, const Options& options, int32_t delivered, int32_t problems);

}  // namespace host
