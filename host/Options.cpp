/*
 * Turns the command line into an Options and holds the help text. parseOptions walks the arguments
 * once, sorting them into options and positional arguments, and uses formatNamed and bytesNamed to
 * read the values that are not plain names. Rules that tie options to each other are tested only
 * after the walk, so options may come in any order. The first mistake ends the parse with a
 * message in error and no Options.
 */
#include "host/Options.h"

#include <cstdint>
#include <cstring>

namespace host {
namespace {

// json-c counts a text's bytes in an int.
constexpr uint64_t maxEventLimit = 2147483647;

// The match is exact, so "JSON" or an empty string gives nothing; the caller words the message.
std::optional<olvane::SerialFormat> formatNamed(const std::string& name) {
    if (name == "json") return olvane::Json;
    if (name == "xml") return olvane::Xml;
    return std::nullopt;
}

// A count of bytes, with an optional K, M or G (1024, 1024^2, 1024^3).
std::optional<std::size_t> bytesNamed(const std::string& text) {
    // Ends up as the number of leading digits, and so as the place where the unit starts.
    std::size_t digits = 0;
    uint64_t count = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        count = count * 10 + uint64_t(text[digits] - '0');
        // Tested after every digit, so count is at most 2147483647 before the next multiplication
        // by 10 and cannot overflow 64 bits however many digits follow.
        if (count > maxEventLimit) return std::nullopt;
        ++digits;
    }
    // Refuses an empty text, a bare unit such as "K" and a sign such as "-5".
    if (digits == 0) return std::nullopt;
    // All that follows the digits must be the unit: "12K" leaves "K", while "12KB" or "1 K" leaves
    // a text that matches no unit and is refused.
    const std::string unit = text.substr(digits);
    uint64_t scale = 1;
    if (unit == "K" || unit == "k")
        scale = 1024;
    else if (unit == "M" || unit == "m")
        scale = 1024 * 1024;
    else if (unit == "G" || unit == "g")
        scale = 1024 * 1024 * 1024;
    else if (!unit.empty())
        return std::nullopt;
    // Dividing the limit instead of multiplying the count keeps the test free of overflow. For G
    // the quotient is 2147483647 / 1073741824 = 1, so "1G" passes and "2G", one byte over the
    // limit, does not.
    if (count == 0 || count > maxEventLimit / scale) return std::nullopt;
    return std::size_t(count * scale);
}

}  // namespace

// A raw string: quotes and backslashes stand as they are, and the text ends at the first closing
// parenthesis followed directly by a double quote, so that pair cannot occur within it. The
// defaults it names (onEvent, init, done, 1G) are written out by hand and must be changed together
// with those in Options.
const char* usage() {
    return R"(usage: olvane-host [options] SCRIPT [EVENTS...]
       olvane-host --convert json|xml [--pretty] [EVENTS...]

Runs the Lua script SCRIPT with the Olvane module open, then hands each event
to the script function Olvane.onEvent as one argument (JSON objects arrive as
tables). The script may also store Olvane.init, called once before the events,
and Olvane.done, called once after them. Scripts reach the host through
  Olvane.log(...)   writes its arguments, separated by spaces, as one line
                    to standard output
  Olvane.warn(...)  the same on standard error, after "warning: "

EVENTS are files, and "-" (or no file at all) is standard input. A file whose
name ends in .xml holds one XML document; any other file, .json, .jsonl and
.ndjson alike, holds JSON texts one after another: one per line, several on
a line, or one over many lines. Standard input is XML when the first byte
that is not white space is "<", else JSON (--input says which). A text that
reads as no value ({}, [] or null) is delivered as nil, with a warning.

Options (a value follows as the next argument or after "="; "--" ends them):
  -h, --help            show this text and exit
  --handler NAME        module field that receives each event (default: onEvent)
  --init NAME           field called before the events if it holds a function
                        (default: init); it receives {script=..., handler=...}
  --done NAME           field called after the events if it holds a function
                        (default: done); it receives {events=N, problems=N},
                        the events read and the problems so far
                        A field that one of these three names is a function
                        the script must define: if it does not, the run ends
                        before any event, with status 2.
  --convert json|xml    run no script: print each event in that text form,
                        one per line; an event that the form cannot express,
                        or that XML cannot hold without loss, is told with
                        what would be left out, and not printed
  --allow-loss          with --convert xml: print an event that XML cannot
                        hold without loss all the same, and tell the loss as
                        a warning
  --results             print what the handler returns for each event as one
                        line of JSON on standard output (nothing when it
                        returns nil), so that the host works as a filter:
                          olvane-host filter.lua events.jsonl --results > out.jsonl
  --pretty              with --convert or --results: indented text, over
                        several lines
  --input json|xml      what standard input holds (default: XML when its
                        first byte that is not white space is "<", else JSON)
  --max-event-bytes N   the longest event text read, in bytes, or with K, M
                        or G (default: 1G); a longer one is told and skipped

Bad input and script errors are reported on standard error as
"olvane-host: WHERE: WHAT", with the event they belong to (FILE:LINE of a
JSON text, with :COLUMN when it shares its line with a text before it), a
script error followed by its traceback, and the remaining events are still
processed. Malformed input is told with its
place, LINE the line of the file and COLUMN the byte within it:
  FILE:LINE:COLUMN: malformed JSON: REASON    (or malformed XML)
where FILE is <stdin> for standard input. Reading goes on at the next line
(at the line itself when a text cut short is followed by a text that begins
the next line with { or [). A script that does not load ends the run before
any event. A write to standard output that fails (a full disk, a closed
pipe) is told once and ends the run. An event that memory cannot hold is
told and skipped. SIGINT and SIGTERM end the run after flushing what was
written; a second one ends it at once.

Exit status: 0 when everything went well, 1 after any problem, 2 for a bad
command line (a function it names that the script does not define too), 130
after SIGINT and 143 after SIGTERM.

Examples:
  olvane-host examples/orders.lua examples/events/orders.jsonl
  olvane-host examples/orders.lua examples/events/big-order.json
  echo '{"type":"order","id":"A-7","customer":"Kim"}' | olvane-host examples/orders.lua
  olvane-host --handler onOrder --init setup shop.lua monday.jsonl - tuesday.json
  olvane-host --convert json --pretty examples/events/big-order.json
  olvane-host examples/totals.lua examples/events/orders.jsonl --results
)";
}

// When an option is repeated, the last value wins. error is set only on the paths that return
// nothing.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options options;
    std::vector<std::string> positional;
    // Set by "--": from then on each argument is positional, even one that begins with a dash or
    // is a second "--".
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" is positional because it stands for standard input, and an empty argument is
        // caught before arg[0] is looked at.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        // Returns at once, past the checks below, so script may be empty when help is set. A
        // mistake further left on the command line has already ended the parse.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return options;
        }
        if (arg == "--results" || arg == "--pretty" || arg == "--allow-loss") {
            (arg == "--results"  ? options.results
             : arg == "--pretty" ? options.pretty
                                 : options.allowLoss) = true;
            continue;
        }
        // Every other option takes a value: "--name VALUE" or "--name=VALUE".
        std::string name = arg, value;
        bool hasValue = false;
        // Splits at the first "=", so the value may hold more of them: "--handler=a=b" gives the
        // name "--handler" and the value "a=b".
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        std::string* target = nullptr;
        // Without "=" these were dealt with above, so one that gets here was written with a value,
        // as in "--pretty=yes".
        if (name == "--results" || name == "--pretty" || name == "--allow-loss" ||
            name == "--help") {
            error = "option " + name + " takes no value";
            return std::nullopt;
        }
        // Set together with target, for the three options that name a module field; both stay null
        // for the others.
        bool* named = nullptr;
        if (name == "--handler") {
            target = &options.handler;
            named = &options.handlerNamed;
        } else if (name == "--init") {
            target = &options.init;
            named = &options.initNamed;
        } else if (name == "--done") {
            target = &options.done;
            named = &options.doneNamed;
        }
        // Comes before the value is fetched, so an unknown option at the end is told as unknown
        // and not as lacking a value.
        if (target == nullptr && name != "--convert" && name != "--input" &&
            name != "--max-event-bytes") {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like: "--handler --pretty" names a
            // field "--pretty" and does not turn on pretty printing. Advancing i keeps the loop
            // from reading it again.
            value = argv[++i];
        }
        if (target != nullptr) {
            // Reached by "--init=" as well as by an empty argument after "--init".
            if (value.empty()) {
                error = "option " + name + " needs a non-empty name";
                return std::nullopt;
            }
            *target = value;
            *named = true;
        } else if (name == "--max-event-bytes") {
            const auto bytes = bytesNamed(value);
            if (!bytes) {
                error =
                    "--max-event-bytes takes a count of bytes from 1 to 2147483647 (K, M "
                    "and G allowed), not '" +
                    value + "'";
                return std::nullopt;
            }
            options.maxEventBytes = *bytes;
        } else if (!((name == "--convert" ? options.convert : options.input) =
                         formatNamed(value))) {
            // The condition above both stores the format in convert or input and tests it: an
            // empty optional means the value was neither word.
            error = name + " takes json or xml, not '" + value + "'";
            return std::nullopt;
        }
    }
    if (options.convert && options.results) {
        error = "--results needs a script, and --convert runs none";
        return std::nullopt;
    }
    // An empty optional differs from any format, so this refuses --allow-loss without --convert as
    // well as with --convert json.
    if (options.allowLoss && options.convert != olvane::Xml) {
        error = "--allow-loss goes with --convert xml";
        return std::nullopt;
    }
    if (options.pretty && !options.convert && !options.results) {
        error = "--pretty goes with --convert or --results";
        return std::nullopt;
    }
    // Without --convert the first positional argument is the script, wherever it stands among the
    // options, and the rest are events. With --convert all of them are events.
    if (!options.convert) {
        if (positional.empty()) {
            error = "no script given";
            return std::nullopt;
        }
        options.script = positional.front();
        positional.erase(positional.begin());
    }
    options.events = std::move(positional);
    return options;
}

}  // namespace host
