#pragma once
// Downward: allowed.
#include "value/Value.h"
