#pragma once
// The Value that Olvane reads from an XML input, made once per file for the
// cases that start from a tree.

#include <Olvane.h>

#include "BenchCase.h"

namespace olvane::bench {

const Value& parsedXmlValue(const InputFile& file);

// The XML text that Olvane writes for that Value: the writers beside it print
// this same tree, so that every writer produces the same elements and bytes.
const std::string& writtenXml(const InputFile& file);

}  // namespace olvane::bench
