#pragma once
// Reads one event's text into a Value, with every fault placed in the
// stream the text came from.

#include <Olvane.h>

#include <string>

#include "host/EventStream.h"

namespace host {

// What stood in the way of reading an event: where, and what.
struct EventProblem {
    std::string where;  // "FILE:LINE:COLUMN" for a malformed text, else the event's place
    std::string what;   // "malformed JSON: REASON", or "not enough memory for this event"
};

// Reads text (one without a problem) into event. False, with event Null and
// problem set, when the text is malformed or memory runs out.
bool readEvent(const EventText& text, olvane::Value& event, EventProblem& problem);

}  // namespace host
