// olvane-host: runs a Lua script with the Olvane module open and hands it
// events, or converts events between their text forms.

#include <Olvane.h>

#include <cstdio>
#include <string>

#include "host/EventReader.h"
#include "host/Options.h"
#include "host/Report.h"
#include "host/ScriptHost.h"

namespace {

int convertEvents(const host::Options& options, host::Report& report) {
    const olvane::SerialFormat target = *options.convert;
    host::readEvents(options.events, report, [&](const std::string& where, olvane::Value event) {
        const std::string text = event.toText(target);
        if (text.empty()) {
            report.problem(where, target == olvane::Xml
                                      ? "cannot be written as XML (it needs one member, the root)"
                                      : "cannot be written as JSON");
            return;
        }
        std::printf("%s\n", text.c_str());
    });
    return report.problems() == 0 ? 0 : 1;
}

int runScript(const host::Options& options, host::Report& report) {
    host::ScriptHost scripts(report);
    if (!scripts.ready()) return 1;
    // A script that does not load is reported; its events still are, each one.
    scripts.runScript(options.script);

    olvane::Value setup;
    setup.member("script") = options.script;
    setup.member("handler") = options.handler;
    scripts.callIfPresent(options.init, std::move(setup), "Olvane." + options.init);

    int32_t delivered = 0;
    host::readEvents(options.events, report, [&](const std::string& where, olvane::Value event) {
        scripts.deliver(options.handler, std::move(event), where);
        ++delivered;
    });

    olvane::Value summary;
    summary.member("events") = delivered;
    summary.member("problems") = int32_t(report.problems());
    scripts.callIfPresent(options.done, std::move(summary), "Olvane." + options.done);
    return report.problems() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = host::parseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "olvane-host: %s\n(olvane-host --help shows the options)\n",
                     error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(host::usage(), stdout);
        return 0;
    }
    host::Report report;
    return options->convert ? convertEvents(*options, report) : runScript(*options, report);
}
