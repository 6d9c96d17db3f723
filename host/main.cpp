// olvane-host: runs a Lua script with the Olvane module open and hands it
// events, or converts events between their text forms.

#include <Olvane.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "host/EventRead.h"
#include "host/EventStream.h"
#include "host/Options.h"
#include "host/Report.h"
#include "host/ScriptHost.h"
#include "host/Signals.h"
#include "host/Streams.h"

namespace {

// A valid text that reads as Null, told as a warning.
const char* const noValue = "the event reads as no value ({}, [] and null do)";

// The run goes on while no signal asked it to end and output still works.
bool goingOn() {
    return host::stopSignal() == 0 && !host::outputFailed();
}

// Hands each event of the input to handle, and tells what stood in the way
// of the others; handle returns false to end the run. Standard output is
// flushed after each event, so that what was written survives whatever
// ends the program.
template <typename Handle>
void forEachEvent(const host::Options& options, host::Report& report, Handle handle) {
    host::EventStream stream(options.events, options.input, options.maxEventBytes);
    host::EventText text;
    host::EventProblem problem;
    while (goingOn() && stream.next(text)) {
        if (!text.problem.empty()) {
            report.problem(text.where(), text.problem);
            continue;
        }
        const std::string where = text.where();
        bool goOn = true;
        try {
            olvane::Value event;
            if (host::readEvent(text, event, problem))
                goOn = handle(where, std::move(event));
            else
                report.problem(problem.where, problem.what);
        } catch (const std::bad_alloc&) {
            report.problem(where, "not enough memory for this event");
        }
        host::flushOut();
        if (!goOn) return;
    }
}

void convertEvents(const host::Options& options, host::Report& report) {
    const olvane::SerialFormat target = *options.convert;
    const auto style = options.pretty ? olvane::TextStyle::Pretty : olvane::TextStyle::Compact;
    forEachEvent(options, report, [&](const std::string& where, olvane::Value event) {
        if (event.isNull()) {
            report.warning(where, std::string(noValue) + "; converted as the empty text");
            host::writeOut("\n");
            return goingOn();
        }
        // What XML would leave out is told instead of a text that lacks it,
        // or, with --allow-loss, beside it.
        std::string loss;
        if (target == olvane::Xml) loss = olvane::xmlLoss(event);
        std::string text = event.toText(target, style);
        if (!loss.empty() && (text.empty() || !options.allowLoss)) {
            report.problem(where, std::string("cannot be written as XML") +
                                      (text.empty() ? ": " : " without loss: ") + loss);
            return goingOn();
        }
        if (text.empty()) {
            report.problem(where,
                           std::string("cannot be written as ") + olvane::formatName(target));
            return goingOn();
        }
        if (!loss.empty()) report.warning(where, "written as XML with loss: " + loss);
        event.clear();
        text += '\n';
        host::writeOut(text);
        return goingOn();
    });
}

// One result of the handler as JSON; nil (a Null) prints nothing.
void printResult(const olvane::Value& result, olvane::TextStyle style, const std::string& where,
                 host::Report& report) {
    std::string text = result.toText(olvane::Json, style);
    if (text.empty()) {
        report.problem(where, "the handler's result cannot be written as JSON");
        return;
    }
    text += '\n';
    host::writeOut(text);
}

// The functions that the command line names, which the script must define;
// false (told) when one is missing.
bool namedFunctionsDefined(const host::Options& options, host::ScriptHost& scripts,
                           host::Report& report) {
    const struct {
        const char* option;
        const std::string& field;
        bool named;
    } named[] = {{"--handler", options.handler, options.handlerNamed},
                 {"--init", options.init, options.initNamed},
                 {"--done", options.done, options.doneNamed}};
    bool defined = true;
    for (const auto& function : named) {
        if (!function.named || scripts.holdsFunction(function.field)) continue;
        report.problem(options.script, "Olvane." + function.field +
                                           " is not a function (named by " + function.option + ")");
        defined = false;
    }
    return defined;
}

// False for an error of the command line found once the script ran.
bool runScript(const host::Options& options, host::Report& report) {
    host::ScriptHost scripts(report);
    // A script that does not load ends the run: its handler would fail on
    // every event.
    if (!scripts.ready() || !scripts.runScript(options.script) || !goingOn()) return true;
    if (!namedFunctionsDefined(options, scripts, report)) return false;

    olvane::Value setup;
    setup.member("script") = options.script;
    setup.member("handler") = options.handler;
    scripts.callIfPresent(options.init, setup, "Olvane." + options.init);
    if (!goingOn()) return true;

    const auto style = options.pretty ? olvane::TextStyle::Pretty : olvane::TextStyle::Compact;
    int32_t delivered = 0;
    forEachEvent(options, report, [&](const std::string& where, olvane::Value event) {
        if (event.isNull()) report.warning(where, std::string(noValue) + "; delivered as nil");
        olvane::Value result;
        scripts.deliver(options.handler, event, where, options.results ? &result : nullptr);
        ++delivered;
        if (!result.isNull()) printResult(result, style, where, report);
        return goingOn();
    });
    if (!goingOn()) return true;

    olvane::Value summary;
    summary.member("events") = delivered;
    summary.member("problems") = int32_t(report.problems());
    scripts.callIfPresent(options.done, summary, "Olvane." + options.done);
    return true;
}

int run(int argc, char** argv) {
    host::bufferStandardOutput();
    host::guardStandardStreams();
    std::string error;
    const auto options = host::parseOptions(argc, argv, error);
    if (!options) {
        host::writeErr("olvane-host: " + error + "\n(olvane-host --help shows the options)\n");
        return 2;
    }
    if (options->help) {
        host::writeOut(host::usage());
        host::flushOut();
        return host::anyWriteFailed() ? 1 : 0;
    }
    host::catchStopSignals();
    host::Report report;
    if (options->convert)
        convertEvents(*options, report);
    else if (!runScript(*options, report))
        return 2;
    host::flushOut();
    if (const int signal = host::stopSignal()) return 128 + signal;
    return report.problems() == 0 && !host::anyWriteFailed() ? 0 : 1;
}

// What ends the program when an exception meets a function that may throw
// none: told as any other, not as an abort.
[[noreturn]] void onTerminate() {
    const char* reason = "an exception";
    try {
        if (const std::exception_ptr pending = std::current_exception())
            std::rethrow_exception(pending);
    } catch (const std::exception& exception) {
        reason = exception.what();
    } catch (...) {
    }
    host::flushOut();
    std::fprintf(stderr, "olvane-host: stopped: %s\n", reason);
    std::_Exit(1);
}

}  // namespace

// No exception ends the program without a word: what was written is
// flushed, the reason told, and the status is 1.
int main(int argc, char** argv) {
    std::set_terminate(onTerminate);
    const char* reason = nullptr;
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
    } catch (const std::exception& exception) {
        reason = exception.what();
    } catch (...) {
        reason = "an unknown exception";
    }
    host::flushOut();
    host::writeErr(std::string("olvane-host: stopped: ") + reason + "\n");
    return 1;
}
