# Lua 5.5, which Debian 12 does not package, from the first of
#   1. OLVANE_LUA_SOURCE_DIR, when given: those sources, built here;
#   2. an installed Lua 5.5 that pkg-config knows (lua5.5, lua-5.5, lua55, or lua
#      at 5.5), with its interpreter on the PATH (lua5.5, lua55, lua-5.5 or lua);
#   3. the release's sources beside the checkout, in ../shared/lua-5.5.0 (or one
#      folder further up), built here.
# Sources are built by cmake/LuaSources.cmake once the sanitizer flags are set:
# OLVANE_LUA_BUILD_SOURCES names the folder, OLVANE_LUA_PREFIX where they go.
# LuaRocks' build, which names the headers and builds no programs, needs none of it.
set(OLVANE_LUA_SOURCE_DIR "" CACHE PATH
    "Lua 5.5 sources to build, instead of an installed Lua 5.5 or ../shared/lua-5.5.0")
set(OLVANE_LUA_PACKAGE lua5.5)
set(OLVANE_LUA_PROGRAM lua5.5)
set(OLVANE_LUA_BUILD_SOURCES "")

if(OLVANE_LUA_INCLUDE_DIR AND NOT (OLVANE_BUILD_PROGRAMS OR OLVANE_BUILD_TESTS))
  return()
endif()

function(olvane_is_lua55_source_dir dir out)
  set(${out} OFF PARENT_SCOPE)
  if(EXISTS "${dir}/lua.h" AND EXISTS "${dir}/lapi.c" AND EXISTS "${dir}/lua.c")
    file(STRINGS "${dir}/lua.h" minor REGEX "^#define[ \t]+LUA_VERSION_MINOR_N[ \t]+5")
    if(minor)
      set(${out} ON PARENT_SCOPE)
    endif()
  endif()
endfunction()

if(OLVANE_LUA_SOURCE_DIR)
  olvane_is_lua55_source_dir("${OLVANE_LUA_SOURCE_DIR}" olvane_lua_sources_ok)
  if(NOT olvane_lua_sources_ok)
    message(FATAL_ERROR "OLVANE_LUA_SOURCE_DIR (${OLVANE_LUA_SOURCE_DIR}) holds no Lua 5.5 sources")
  endif()
  get_filename_component(OLVANE_LUA_BUILD_SOURCES "${OLVANE_LUA_SOURCE_DIR}" ABSOLUTE)
else()
  pkg_search_module(OLVANE_LUA55 QUIET lua5.5 lua-5.5 lua55 "lua>=5.5")
  if(OLVANE_LUA55_FOUND AND OLVANE_LUA55_VERSION MATCHES "^5\\.5")
    set(OLVANE_LUA_PACKAGE ${OLVANE_LUA55_MODULE_NAME})
    pkg_check_modules(LUA REQUIRED IMPORTED_TARGET ${OLVANE_LUA_PACKAGE})
    # The interpreter whose -v says 5.5 (a plain "lua" may be another version).
    foreach(name lua5.5 lua55 lua-5.5 lua)
      string(MAKE_C_IDENTIFIER "OLVANE_LUA55_PROGRAM_${name}" variable)
      find_program(${variable} NAMES ${name})
      if(${variable})
        execute_process(COMMAND ${${variable}} -v OUTPUT_VARIABLE said ERROR_VARIABLE said)
        if(said MATCHES "^Lua 5\\.5")
          set(OLVANE_LUA_PROGRAM ${name})
          set(LUA_INTERPRETER ${${variable}} CACHE FILEPATH "Lua 5.5 interpreter")
          break()
        endif()
      endif()
    endforeach()
    return()
  endif()
  foreach(candidate ${PROJECT_SOURCE_DIR}/../shared/lua-5.5.0 ${PROJECT_SOURCE_DIR}/../../shared/lua-5.5.0)
    olvane_is_lua55_source_dir("${candidate}" olvane_lua_sources_ok)
    if(olvane_lua_sources_ok)
      get_filename_component(OLVANE_LUA_BUILD_SOURCES "${candidate}" ABSOLUTE)
      break()
    endif()
  endforeach()
endif()

if(NOT OLVANE_LUA_BUILD_SOURCES)
  # One line, which build.sh looks for to skip its Lua 5.5 stage.
  message(FATAL_ERROR "No Lua 5.5: none installed for pkg-config (lua5.5) and no sources in ../shared/lua-5.5.0")
endif()
set(OLVANE_LUA_PREFIX ${PROJECT_BINARY_DIR}/lua-5.5)
set(LUA_INCLUDE_DIRS ${OLVANE_LUA_PREFIX}/include)
