// olvane-host: runs a Lua script with the Olvane module open and hands it
// events, or converts events between their text forms.

#include <Olvane.h>

#include <string>

#include "host/EventReader.h"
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

void convertEvents(const host::Options& options, host::Report& report) {
    const olvane::SerialFormat target = *options.convert;
    const auto style = options.pretty ? olvane::TextStyle::Pretty : olvane::TextStyle::Compact;
    host::readEvents(options.events, report, [&](const std::string& where, olvane::Value event) {
        if (event.isNull()) {
            report.warning(where, std::string(noValue) + "; converted as the empty text");
            host::writeOut("\n");
            return goingOn();
        }
        // What XML would leave out is told instead of a text that lacks it.
        if (target == olvane::Xml) {
            if (const std::string loss = olvane::xmlLoss(event); !loss.empty()) {
                const bool nothing = event.toText(target).empty();
                report.problem(where, std::string("cannot be written as XML") +
                                          (nothing ? ": " : " without loss: ") + loss);
                return goingOn();
            }
        }
        std::string text = event.toText(target, style);
        if (text.empty()) {
            report.problem(where,
                           std::string("cannot be written as ") + olvane::formatName(target));
            return goingOn();
        }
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

void runScript(const host::Options& options, host::Report& report) {
    host::ScriptHost scripts(report);
    // A script that does not load ends the run: its handler would fail on
    // every event.
    if (!scripts.ready() || !scripts.runScript(options.script) || !goingOn()) return;

    olvane::Value setup;
    setup.member("script") = options.script;
    setup.member("handler") = options.handler;
    scripts.callIfPresent(options.init, std::move(setup), "Olvane." + options.init);
    if (!goingOn()) return;

    const auto style = options.pretty ? olvane::TextStyle::Pretty : olvane::TextStyle::Compact;
    int32_t delivered = 0;
    host::readEvents(options.events, report, [&](const std::string& where, olvane::Value event) {
        if (event.isNull()) report.warning(where, std::string(noValue) + "; delivered as nil");
        olvane::Value result;
        scripts.deliver(options.handler, std::move(event), where,
                        options.results ? &result : nullptr);
        ++delivered;
        if (!result.isNull()) printResult(result, style, where, report);
        return goingOn();
    });
    if (!goingOn()) return;

    olvane::Value summary;
    summary.member("events") = delivered;
    summary.member("problems") = int32_t(report.problems());
    scripts.callIfPresent(options.done, std::move(summary), "Olvane." + options.done);
}

}  // namespace

int main(int argc, char** argv) {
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
    else
        runScript(*options, report);
    host::flushOut();
    if (const int signal = host::stopSignal()) return 128 + signal;
    return report.problems() == 0 && !host::anyWriteFailed() ? 0 : 1;
}
