#include "host/EventReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace host {
namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

const char* formatName(olvane::SerialFormat format) {
    return format == olvane::Xml ? "XML" : "JSON";
}

void readDocument(const std::string& where, const std::string& text, olvane::SerialFormat format,
                  Report& report, const EventSink& sink) {
    olvane::Value event;
    event.fromText(text, format);
    if (!event.isNull()) {
        sink(where, std::move(event));
        return;
    }
    // The reader gives Null both for text it cannot read and for the text null.
    if (format == olvane::Json && trimmed(text) == "null")
        report.problem(where, "the event is null; nothing to deliver");
    else
        report.problem(where, std::string("not a readable ") + formatName(format) + " document");
}

void readLines(const std::string& name, std::istream& in, olvane::SerialFormat format,
               Report& report, const EventSink& sink) {
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        if (trimmed(line).empty()) continue;
        readDocument(name + ":" + std::to_string(number), line, format, report, sink);
    }
    if (in.bad()) report.problem(name, "read error");
}

}  // namespace

olvane::SerialFormat formatOfFile(const std::string& path) {
    return endsWith(path, ".xml") ? olvane::Xml : olvane::Json;
}

void readEvents(const std::vector<std::string>& sources, Report& report, const EventSink& sink) {
    if (sources.empty()) {
        readLines("<stdin>", std::cin, olvane::Json, report, sink);
        return;
    }
    for (const std::string& path : sources) {
        if (path == "-") {
            readLines("<stdin>", std::cin, olvane::Json, report, sink);
            continue;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            report.problem(path, "cannot read: it is a directory");
            continue;
        }
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            report.problem(path, std::string("cannot open: ") + std::strerror(errno));
            continue;
        }
        if (endsWith(path, ".jsonl")) {
            readLines(path, file, olvane::Json, report, sink);
            continue;
        }
        std::ostringstream text;
        text << file.rdbuf();
        if (file.bad()) {
            report.problem(path, "read error");
            continue;
        }
        readDocument(path, text.str(), formatOfFile(path), report, sink);
    }
}

}  // namespace host
