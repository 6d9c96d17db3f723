// Sideways: the fuzz targets may not use the tests.
#include "tests/LuaFixture.h"
