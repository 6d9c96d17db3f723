#pragma once
// Everything host code needs from Olvane: the Value library with its text
// forms, and the functions that a host calls on the module (which bring in
// Lua's headers: lua.h, lualib.h, lauxlib.h).

#include "bridge/Exports.h"
#include "serial/SerialFormat.h"
#include "value/Value.h"
