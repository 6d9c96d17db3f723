#pragma once
// The Value that Olvane reads from an XML input, made once per file for the
// cases that start from a tree.

#include <Olvane.h>

#include "BenchCase.h"

namespace olvane::bench {

const Value& parsedXmlValue(const InputFile& file);

}  // namespace olvane::bench
