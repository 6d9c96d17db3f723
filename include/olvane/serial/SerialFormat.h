#pragma once
// The format codes now live beside the Value; this path keeps working for
// code that includes it.
#include "value/SerialFormat.h"
