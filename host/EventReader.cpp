/*
 * Feeds events from standard input or a list of paths to a sink, one source after another in the
 * order given. A .jsonl file and standard input are read line by line, while another file is one
 * whole document. Throughout, a bool result means "go on": a source that cannot be read or a
 * malformed text is reported and reading continues, while false, from the sink or a stop signal,
 * travels up through the helpers and ends the run.
 */
#include "host/EventReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/Signals.h"
#include "host/Streams.h"
#include "host/TextSource.h"

namespace host {
namespace {

const char* const standardInput = "<stdin>";

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// True for an empty text too.
bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// Reads one document; the text goes to the reader, not a copy. For a line of
// a file, where names the line and the fault's column is the column in it.
bool readDocument(const std::string& where, bool oneLine, std::string text,
                  olvane::SerialFormat format, Report& report, const EventSink& sink) {
    olvane::Value event;
    olvane::TextError error;
    if (event.fromText(std::move(text), format, error)) return sink(where, std::move(event));
    std::string place = where + ":";
    if (!oneLine) place += std::to_string(error.line) + ":";
    place += std::to_string(error.column);
    report.problem(place,
                   std::string("malformed ") + olvane::formatName(format) + ": " + error.reason);
    return true;
}

// One JSON document per line; blank lines are skipped but counted.
bool readLines(const std::string& name, int fd, Report& report, const EventSink& sink) {
    TextSource source(fd);
    std::string line;
    for (long number = 1; source.nextLine(line); ++number) {
        if (blank(line)) continue;
        if (!readDocument(name + ":" + std::to_string(number), true, std::move(line), olvane::Json,
                          report, sink))
            return false;
        if (stopSignal() != 0) return false;
    }
    // Lines read before the error have already gone to the sink.
    if (source.error() != 0)
        report.problem(name, std::string("cannot read: ") + std::strerror(source.error()));
    return stopSignal() == 0;
}

bool readStandardInput(Report& report, const EventSink& sink) {
    if (standardInputClosed()) {
        report.problem(standardInput, "cannot read: standard input is closed");
        return true;
    }
    return readLines(standardInput, STDIN_FILENO, report, sink);
}

bool readFile(const std::string& path, Report& report, const EventSink& sink) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Interrupted by a stop signal, the open ends the run without a report; an EINTR without one
    // is reported below like other failures.
    if (fd == -1 && errno == EINTR && stopSignal() != 0) return false;  // a FIFO waiting
    if (fd == -1) {
        report.problem(path, std::string("cannot open: ") + std::strerror(errno));
        return true;
    }
    struct stat status {};
    bool goOn = true;
    // Opening a directory read-only succeeds, so it has to be caught here.
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        report.problem(path, "cannot read: it is a directory");
    } else if (endsWith(path, ".jsonl")) {
        goOn = readLines(path, fd, report, sink);
    } else {
        TextSource source(fd);
        std::string text;
        source.readAll(text);
        // A text cut short by an error or a signal must not be parsed, or it would be reported as
        // malformed.
        if (source.error() != 0)
            report.problem(path, std::string("cannot read: ") + std::strerror(source.error()));
        else if (stopSignal() != 0)
            goOn = false;
        else
            goOn = readDocument(path, false, std::move(text), formatOfFile(path), report, sink);
    }
    // No branch above returns early, so the descriptor is closed here.
    close(fd);
    return goOn;
}

}  // namespace

olvane::SerialFormat formatOfFile(const std::string& path) {
    // The match is case-sensitive: "a.XML" is read as JSON.
    return endsWith(path, ".xml") ? olvane::Xml : olvane::Json;
}

void readEvents(const std::vector<std::string>& sources, Report& report, const EventSink& sink) {
    if (sources.empty()) {
        readStandardInput(report, sink);
        return;
    }
    for (const std::string& path : sources) {
        const bool goOn =
            path == "-" ? readStandardInput(report, sink) : readFile(path, report, sink);
        if (!goOn || stopSignal() != 0) return;
    }
}

}  // namespace host
