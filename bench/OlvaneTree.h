#pragma once
// The parsed Value of an input, made once per file for the cases that start
// from a tree.

#include <Olvane.h>

#include "BenchCase.h"

namespace olvane::bench {

const Value& parsedValue(const InputFile& file);

}  // namespace olvane::bench
