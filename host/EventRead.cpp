#include "host/EventRead.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace host {
namespace {

const char* const noMemory = "not enough memory for this event";

// A JSON text that is a number or a word ends only where the next byte says,
// so json-c reads one in brackets: a text such as 12ab is then refused, where
// on its own json-c would read 12 and leave the rest unread.
bool isBareWord(const EventText& text) {
    if (text.format != olvane::Json || text.text().empty()) return false;
    const char c = char(text.text()[0] | 0x20);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-';
}

// json-c takes a zero byte for the end of the text: a fault at or after one
// is the zero byte's. Moves error there.
void placeZeroByte(std::string_view text, olvane::TextError& error) {
    const std::size_t reach = std::min<std::size_t>(text.size(), error.offset + 1);
    const void* zero = std::memchr(text.data(), 0, reach);
    if (zero == nullptr) return;
    const std::size_t at = std::size_t(static_cast<const char*>(zero) - text.data());
    error.offset = at;
    error.line = 1;
    error.column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++error.line;
            error.column = 1;
        } else {
            ++error.column;
        }
    }
    error.reason = "unexpected zero byte";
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

bool readEvent(const EventText& text, olvane::Value& event, EventProblem& problem) {
    const std::string_view bytes = text.text();
    olvane::TextError error;
    bool read = false;
    try {
        if (isBareWord(text)) {
            std::string wrapped;
            wrapped.reserve(bytes.size() + 2);
            wrapped.append(1, '[').append(bytes.data(), bytes.size()).append(1, ']');
            read = event.fromText(std::move(wrapped), olvane::Json, error);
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
            // The stream bounds a text well within int32_t.
            read = event.fromBuffer(bytes.data(), int32_t(bytes.size()), text.format, error);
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
    if (text.format == olvane::Json) placeZeroByte(bytes, error);
    problem.where = placeOf(text, error);
    problem.what =
        std::string("malformed ") + olvane::formatName(text.format) + ": " + error.reason;
    return false;
}

}  // namespace host
