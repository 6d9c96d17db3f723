// The shims are the one internal header programs use.
#include "bridge/LuaCompat.h"
