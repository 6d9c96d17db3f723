# Which Lua Olvane builds for: -DOLVANE_LUA=5.3 (the default), 5.4, 5.5 or luajit.
# Given OLVANE_LUA_INCLUDE_DIR (as LuaRocks gives it), the headers there tell.
# Sets
#   OLVANE_LUA               5.3, 5.4, 5.5 or luajit
#   OLVANE_LUA_NAME          "Lua 5.3", "Lua 5.4", "Lua 5.5" or "LuaJIT", for texts
#   OLVANE_LUA_PACKAGE       its pkg-config name: lua5.3, lua5.4, luajit; for 5.5 the
#                            name it was found under (lua5.5 when built from sources)
#   OLVANE_LUA_VERSION       the Lua version of its module folder: 5.3, 5.4, 5.5 or 5.1
#   OLVANE_LUA_PROGRAM       its stock interpreter: lua5.3, lua5.4, lua5.5 or luajit
#   OLVANE_LUA_INCLUDE_DIR   its headers
# and, with pkg-config, PkgConfig::LUA (headers and library) for programs that embed it.
# Lua 5.5, which Debian 12 does not package, comes from cmake/Lua55.cmake.
set(OLVANE_LUA "5.3" CACHE STRING "The Lua to build for: 5.3, 5.4, 5.5 or luajit")
set_property(CACHE OLVANE_LUA PROPERTY STRINGS 5.3 5.4 5.5 luajit)
set(OLVANE_LUA_INCLUDE_DIR "" CACHE PATH
    "Lua headers (default: from pkg-config); when given, they decide OLVANE_LUA")

if(OLVANE_LUA_INCLUDE_DIR)
  file(STRINGS "${OLVANE_LUA_INCLUDE_DIR}/lua.h" olvane_lua_num REGEX "^#define[ \t]+LUA_VERSION_NUM")
  string(REGEX MATCH "[0-9]+" olvane_lua_num "${olvane_lua_num}")
  if(olvane_lua_num STREQUAL "503")
    set(OLVANE_LUA 5.3)
  elseif(olvane_lua_num STREQUAL "504")
    set(OLVANE_LUA 5.4)
  elseif(olvane_lua_num STREQUAL "505")
    set(OLVANE_LUA 5.5)
  elseif(olvane_lua_num STREQUAL "501" AND EXISTS "${OLVANE_LUA_INCLUDE_DIR}/luajit.h")
    set(OLVANE_LUA luajit)
  else()
    message(FATAL_ERROR "${OLVANE_LUA_INCLUDE_DIR} holds the headers of no Lua that Olvane "
                        "builds for (Lua 5.3, Lua 5.4, Lua 5.5, LuaJIT)")
  endif()
endif()

# The interpreter, packages and install folder found for one Lua stay in the
# cache: another Lua gets a build folder of its own.
if(DEFINED CACHE{OLVANE_LUA_BUILT} AND NOT OLVANE_LUA_BUILT STREQUAL OLVANE_LUA)
  message(FATAL_ERROR "This build folder is for OLVANE_LUA=${OLVANE_LUA_BUILT}; "
                      "configure OLVANE_LUA=${OLVANE_LUA} in another folder")
endif()
set(OLVANE_LUA_BUILT ${OLVANE_LUA} CACHE INTERNAL "The Lua this build folder is for")

if(OLVANE_LUA MATCHES "^5\\.[345]$")
  set(OLVANE_LUA_NAME "Lua ${OLVANE_LUA}")
  set(OLVANE_LUA_PACKAGE lua${OLVANE_LUA})
  set(OLVANE_LUA_VERSION ${OLVANE_LUA})
  set(OLVANE_LUA_PROGRAM lua${OLVANE_LUA})
elseif(OLVANE_LUA STREQUAL "luajit")
  set(OLVANE_LUA_NAME "LuaJIT")
  set(OLVANE_LUA_PACKAGE luajit)
  set(OLVANE_LUA_VERSION 5.1)
  set(OLVANE_LUA_PROGRAM luajit)
else()
  message(FATAL_ERROR "OLVANE_LUA is ${OLVANE_LUA}: choose 5.3, 5.4, 5.5 or luajit")
endif()

if(OLVANE_LUA STREQUAL "5.5")
  include(${CMAKE_CURRENT_LIST_DIR}/Lua55.cmake)
elseif(OLVANE_BUILD_PROGRAMS OR OLVANE_BUILD_TESTS OR NOT OLVANE_LUA_INCLUDE_DIR)
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET ${OLVANE_LUA_PACKAGE})
endif()
if(NOT OLVANE_LUA_INCLUDE_DIR)
  set(OLVANE_LUA_INCLUDE_DIR ${LUA_INCLUDE_DIRS})
endif()
message(STATUS "Building for ${OLVANE_LUA_NAME} (${OLVANE_LUA_INCLUDE_DIR})")
