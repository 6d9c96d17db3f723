#pragma once
// The two kinds of example table in the docs. Each reports a mismatch as a
// test failure naming the row's line.
//
// Conversion tables: the first column's header names the input ("Value",
// "JSON text", "XML text", "Text", or "Lua", a Lua expression), every other
// header an operation in a code span.
// An operation takes the nearest column to its left that holds what it needs
// (a Value, a text, or a Lua expression), so `toText(Json)` then
// `fromText(Json)` is a round trip and `asInt()` beside `asNumber()` both read
// the input. A text cell (empty) is the empty text. `toValue` reads the Lua
// expression's value ("not readable: " and the error when it cannot);
// `json.encode`, `xml.encode`, `json.decode` and `xml.decode` call the Lua
// modules, their results in Lua notation ("nil, " and the message on failure);
// `json.encode(value, {pretty = true})` passes the options after the comma.
//
// Call tables: the header "Host call", then "returns", "error handler
// receives" and "logged" in any order. Each table runs in a fresh Lua state
// where the host has opened the module (as in the host guide), set the script
// context and loaded the "lua script" block above the table as script.lua.
// The rows run in order; "log" registers a native that records its
// arguments, space-separated, as one line, and "logValue" one that reads its
// argument with toValue and records the Value (or "not readable: " and why).
// scriptCallFunctionResult returns "true, " and the Value, or "false".

#include <string>

#include "Markdown.h"

namespace docs {

void checkConversionTable(const std::string& where, const Table& table);
void checkCallTable(const std::string& where, const Table& table, const Block* script);

}  // namespace docs
