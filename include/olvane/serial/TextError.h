#pragma once
// TextError now lives beside the Value, whose reading forms fill it; this
// path keeps working for code that includes it.
#include "value/TextError.h"
