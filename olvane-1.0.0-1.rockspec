-- Builds Olvane.so from this source tree for the Lua that LuaRocks names
-- (5.3, 5.4, 5.5, or 5.1 for LuaJIT) and installs it into a rocks tree:
--   luarocks --lua-version 5.4 make --tree ~/.luarocks
-- then, with the tree on the paths (eval "$(luarocks --lua-version 5.4 path --tree ~/.luarocks)"),
--   lua5.4 -e 'require "Olvane"'
rockspec_format = "3.0"
package = "olvane"
version = "1.0.0-1"

-- Built from the checkout that holds this file (luarocks make); the rock is
-- not published to a registry.
source = {
   url = "file://.",
}

description = {
   summary = "Lua module through which a C++ host and its scripts exchange structured values",
   detailed = [[
Olvane is a Lua extension module (Lua 5.3, Lua 5.4, Lua 5.5, LuaJIT) for C++17 host
applications. Scripts require "Olvane" and find the global table Olvane; the host adds native
functions to it and calls script functions stored there, passing structured
data as a Value (null, boolean, int32, double, byte string, or an array of
ordered items and named members). Values also have JSON and XML text forms.
]],
   license = "MIT",
   labels = { "c++", "embedding", "json", "xml" },
}

dependencies = {
   -- Lua 5.3, Lua 5.4, Lua 5.5, or LuaJIT (as 5.1); the build refuses 5.2 and plain 5.1.
   "lua >= 5.1, < 5.6",
}

-- json-c, pugixml, RapidJSON (headers only) and simdjson come from the system
-- (Debian: libjson-c-dev, libpugixml-dev, rapidjson-dev, libsimdjson-dev).
external_dependencies = {
   JSONC = { header = "json-c/json.h" },
   PUGIXML = { header = "pugixml.hpp" },
   RAPIDJSON = { header = "rapidjson/reader.h" },
   SIMDJSON = { header = "simdjson.h" },
}

build = {
   type = "cmake",
   variables = {
      CMAKE_BUILD_TYPE = "Release",
      CMAKE_INSTALL_PREFIX = "$(PREFIX)",
      -- Olvane.so and the two libraries it needs go into the module folder
      -- of the tree, side by side, so the module finds them beside itself.
      CMAKE_INSTALL_LIBDIR = "$(LIBDIR)",
      OLVANE_INSTALL_CMODDIR = "$(LIBDIR)",
      OLVANE_INSTALL_DEVELOPMENT = "OFF",
      OLVANE_LUA_INCLUDE_DIR = "$(LUA_INCDIR)",
      OLVANE_BUILD_TESTS = "OFF",
      OLVANE_BUILD_PROGRAMS = "OFF",
      OLVANE_BUILD_BENCH = "OFF",
   },
}
