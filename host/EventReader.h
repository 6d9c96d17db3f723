#pragma once
// Reads events, each one text document, from files and standard input.

#include <Olvane.h>

#include <functional>
#include <string>
#include <vector>

#include "host/Report.h"

namespace host {

// One event read: where it came from ("file" or "file:line") and its Value,
// which is Null for a valid text that reads as no value ({}, [], null).
// Returns false to end the reading.
using EventSink = std::function<bool(const std::string& where, olvane::Value event)>;

// The text form of a file's documents, by its name: .xml is XML, all else JSON.
olvane::SerialFormat formatOfFile(const std::string& path);

// Reads each source in order ("-" is standard input; no sources at all mean
// standard input) and hands every readable event to sink, until sink returns
// false or a stop signal comes. A source that cannot be read and a document
// that does not read are reported and skipped; reading goes on with the next.
void readEvents(const std::vector<std::string>& sources, Report& report, const EventSink& sink);

}  // namespace host
