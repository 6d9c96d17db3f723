#pragma once
// Everything host code needs from Olvane: the Value library with its text
// forms, the functions that a host calls on the module, with the state named
// or not (which bring in Lua's headers: lua.h, lualib.h, lauxlib.h), pushValue
// and toValue between Values and Lua values, and the version macros.
//
// The script host library that a host drives alongside (current Lua state,
// error reporting) has its own header, zemScript.h.

#include "OlvaneVersion.h"
#include "bridge/Exports.h"
#include "bridge/ModuleApi.h"
#include "bridge/ValuePusher.h"
#include "bridge/ValueReader.h"
#include "serial/XmlLoss.h"
#include "value/SerialFormat.h"
#include "value/TextError.h"
#include "value/Value.h"
