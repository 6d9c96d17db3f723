#pragma once
// Everything host code needs from Olvane: the Value library with its text
// forms, and the functions that a host calls on the module.

#include "serial/SerialFormat.h"
#include "value/Value.h"
