#include "host/EventRead.h"

#include <new>
#include <utility>

namespace host {
namespace {

const char* const noMemory = "not enough memory for this event";

// A JSON text that is a number or a word ends only where the next byte says,
// so json-c reads one in brackets: a text such as 12ab is then refused, where
// on its own json-c would read 12 and leave the rest unread.
bool isBareWord(const EventText& text) {
    if (text.format != olvane::Json || text.text.empty()) return false;
    const char c = char(text.text[0] | 0x20);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-';
}

// The fault's place in the stream: a text's first line begins at its column.
std::string placeOf(const EventText& text, const olvane::TextError& error) {
    uint64_t line = error.line;
    uint64_t column = error.column;
    if (text.line != 0) {
        if (line == 1) column += text.column - 1;
        line += text.line - 1;
    }
    return text.source + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

bool readEvent(EventText& text, olvane::Value& event, EventProblem& problem) {
    const std::size_t size = text.text.size();
    olvane::TextError error;
    bool read = false;
    try {
        if (isBareWord(text)) {
            read = event.fromText("[" + text.text + "]", olvane::Json, error);
            if (read) {
                olvane::Value value = std::move(event.item(0));
                event = std::move(value);
            } else {
                error.column = error.column > 1 ? error.column - 1 : 1;
                // Said of the brackets: the word itself goes on past its value.
                if (error.reason == "array value separator ',' expected")
                    error.reason = "unexpected character";
            }
        } else {
            read = event.fromText(std::move(text.text), text.format, error);
            text.text.clear();
        }
    } catch (const std::bad_alloc&) {
        event.clear();
        problem.where = text.where();
        problem.what = noMemory;
        return false;
    }
    if (read) return true;
    if (error.reason == "out of memory") {
        problem.where = text.where();
        problem.what = noMemory;
        return false;
    }
    // json-c ends a text at a zero byte and calls that its end.
    if (text.format == olvane::Json && error.reason == "unexpected end of data" &&
        error.offset < size)
        error.reason = "unexpected zero byte";
    problem.where = placeOf(text, error);
    problem.what =
        std::string("malformed ") + olvane::formatName(text.format) + ": " + error.reason;
    return false;
}

}  // namespace host
