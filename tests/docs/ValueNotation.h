#pragma once
// The notation in which the docs write Values, read and printed for the
// examples that the docs test checks:
//
//     null  true  false         Null, Boolean
//     7  -7                     Integer (int32)
//     2.5  3.0  1e+100  inf     Number: always a point, an exponent, inf or nan
//     "text"                    String; escapes \" \\ \n \t \0 \xHH
//     [7, null, a: 2.5]         Array: items first, then name: value members
//     []                        the empty Array
//
// A member name is written bare when it is an identifier, else quoted
// ("0": 7, "": 1). Printing gives items in order, then members in name order.

#include <Olvane.h>

#include <string>

namespace docs {

// Reads text as one Value; throws std::runtime_error saying where it stopped.
olvane::Value parseValue(const std::string& text);

std::string printValue(const olvane::Value& value);

// A double the way the notation writes a Number: the shortest text that
// reads back as the same double, with ".0" when it would look like an Integer.
std::string printNumber(double d);

// A byte string the way the notation writes a String.
std::string quote(const std::string& bytes);

}  // namespace docs
