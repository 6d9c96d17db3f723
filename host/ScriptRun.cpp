/*
 * Takes one Lua state through a run: load the script, hand it event texts one at a time, then call
 * its closing function. startCopy comes first, and Start::Ready is its answer when events may
 * follow; finishCopy takes the count that deliverText has kept in the caller's variable. An event
 * that cannot be read is told through the report and dropped, so the next can still be delivered.
 */
#include "host/ScriptRun.h"

#include <new>
#include <string>

#include "host/EventRead.h"
#include "host/Signals.h"
#include "host/Streams.h"

namespace host {
namespace {

// A valid text that reads as Null, told as a warning.
const char* const noValue = "the event reads as no value ({}, [] and null do)";

// One result of the handler as JSON; nil (a Null) prints nothing.
void printResult(const olvane::Value& result, olvane::TextStyle style, const std::string& where,
                 Report& report) {
    std::string text = result.toText(olvane::Json, style);
    if (text.empty()) {
        report.problem(where, "the handler's result cannot be written as JSON");
        return;
    }
    text += '\n';
    writeOut(text);
}

// The functions that the command line names, which the script must define;
// false (told) when one is missing.
bool namedFunctionsDefined(const Options& options, ScriptHost& scripts, Report& report) {
    const struct {
        const char* option;
        const std::string& field;
        bool named;
    } named[] = {{"--handler", options.handler, options.handlerNamed},
                 {"--init", options.init, options.initNamed},
                 {"--done", options.done, options.doneNamed}};
    bool defined = true;
    for (const auto& function : named) {
        // Goes on after a missing function, so that one run tells of each: with --handler and
        // --done both wrong, two problems are reported.
        if (!function.named || scripts.holdsFunction(function.field)) continue;
        report.problem(options.script, "Olvane." + function.field +
                                           " is not a function (named by " + function.option + ")");
        defined = false;
    }
    return defined;
}

}  // namespace

bool goingOn() noexcept {
    return stopSignal() == 0 && !outputFailed();
}

Start startCopy(ScriptHost& scripts, const Options& options, Report& report) {
    // A script that does not load ends the run: its handler would fail on
    // every event.
    if (!scripts.ready() || !scripts.runScript(options.script) || !goingOn()) return Start::Ended;
    // Only after runScript, since the main chunk is what defines these functions.
    if (!namedFunctionsDefined(options, scripts, report)) return Start::BadCommandLine;
    olvane::Value setup;
    setup.member("script") = options.script;
    setup.member("handler") = options.handler;
    scripts.callIfPresent(options.init, setup, "Olvane." + options.init);
    // Asked again because a stop signal or a failed write may have come during init; an error that
    // init raises is reported but does not end the run.
    return goingOn() ? Start::Ready : Start::Ended;
}

void deliverText(ScriptHost& scripts, const Options& options, Report& report, EventText& text,
                 int32_t& delivered) {
    const std::string where = text.where();
    try {
        olvane::Value event;
        EventProblem problem;
        if (!readEvent(text, event, problem)) {
            report.problem(problem.where, problem.what);
            return;
        }
        if (event.isNull()) report.warning(where, std::string(noValue) + "; delivered as nil");
        olvane::Value result;
        scripts.deliver(options.handler, event, where, options.results ? &result : nullptr);
        // Counts the handover, not success: a handler that raised an error still counts, while a
        // text that failed to read returned above. Of 5 texts with 1 unreadable, 4 are counted.
        ++delivered;
        const auto style = options.pretty ? olvane::TextStyle::Pretty : olvane::TextStyle::Compact;
        // Still Null without --results, or when the handler returned nothing or failed.
        if (!result.isNull()) printResult(result, style, where, report);
    } catch (const std::bad_alloc&) {
        report.problem(where, "not enough memory for this event");
    }
}

void finishCopy(ScriptHost& scripts, const Options& options, int32_t delivered, int32_t problems) {
    olvane::Value summary;
    summary.member("events") = delivered;
    summary.member("problems") = problems;
    scripts.callIfPresent(options.done, summary, "Olvane." + options.done);
}

}  // namespace host
