#pragma once
// What the XML text of a Value would leave out.
//
// toText(Xml) writes what its mapping can express and drops the rest without
// a word: the items of an Array that is not a list's member, the members of
// a list, a String's bytes after a zero byte, the digits of a Number beyond
// the 14 that "%.14g" keeps (and NaN and the infinities, which read back as
// no number); and it writes nothing at all for a Value that is no document,
// for a name that is no XML name and for a text holding a character XML
// forbids. xmlLoss says so beforehand.
//
//     [orders: [[id: 1], [id: 2]]]   ->   "the items of orders"
//     [r: [v: [1, 2, w: 3]]]          ->   "the members of r.v"
//     [r: ["a b": 1]]                 ->   "the name \"a b\" in r: no XML name"
//     [r: [pi: 3.141592653589793]]   ->   "the number of r.pi: 3.141592653589793
//                                           becomes 3.1415926535898"
//
// Kinds that reading turns into others (a Boolean read back as a String, 3.0
// as the Integer 3, an empty String as Null, a list of one as its item) are
// no loss: the text holds them.

#include <string>

#include "OlvaneExport.h"
#include "value/Value.h"

namespace olvane {

// "" when toText(Xml) holds every part of value; otherwise the first part it
// leaves out, with its place, and how many more there are: "the items of
// orders (and 2 more)". Places name members after a dot (or as ["a b"] when
// they are no plain names) and items by their 0-based index: orders[2].id.
// Walks value once without recursion, so any depth is fine; value is read
// only below its counts and never changes.
OLVANE_API std::string xmlLoss(const Value& value);

}  // namespace olvane
