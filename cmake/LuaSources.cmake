# Lua built from the release's C files (OLVANE_LUA_BUILD_SOURCES, left as they
# are), laid out in OLVANE_LUA_PREFIX as an install would lay it out:
#   include/   lua.h, luaconf.h, lualib.h, lauxlib.h and lua.hpp
#   lib/       liblua5.5.a, and pkgconfig/lua5.5.pc for hosts built against it
#   bin/       lua5.5, the stand-alone interpreter, for the tests
# Programs that embed Lua link PkgConfig::LUA, as they do with an installed Lua.
set(olvane_lua_src ${OLVANE_LUA_BUILD_SOURCES})
set(olvane_lua_prefix ${OLVANE_LUA_PREFIX})

foreach(header lua.h luaconf.h lualib.h lauxlib.h)
  configure_file(${olvane_lua_src}/${header} ${olvane_lua_prefix}/include/${header} COPYONLY)
endforeach()
if(EXISTS ${olvane_lua_src}/lua.hpp)
  configure_file(${olvane_lua_src}/lua.hpp ${olvane_lua_prefix}/include/lua.hpp COPYONLY)
else()
  # The release's C++ wrapper, which a checkout of Lua's repository lacks.
  file(CONFIGURE OUTPUT ${olvane_lua_prefix}/include/lua.hpp CONTENT
"// Lua's headers for C++: the library has C linkage.
extern \"C\" {
#include \"lua.h\"
#include \"lualib.h\"
#include \"lauxlib.h\"
}
")
endif()
# 5.5's default configuration keeps 'global' usable as a name; without that
# allowance our scripts are checked against the language as it stands.
file(CONFIGURE OUTPUT ${olvane_lua_prefix}/olvane_luauser.h CONTENT
"// Read by lua.h after luaconf.h, for the library's own files only.
#undef LUA_COMPAT_GLOBAL
")

# The core and the standard libraries, as the release's makefile lists them.
set(olvane_lua_files lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes
    lparser lstate lstring ltable ltm lundump lvm lzio lauxlib lbaselib lcorolib ldblib liolib
    lmathlib loadlib loslib lstrlib ltablib lutf8lib linit)
list(TRANSFORM olvane_lua_files PREPEND ${olvane_lua_src}/)
list(TRANSFORM olvane_lua_files APPEND .c)
add_library(olvane_lua_library STATIC ${olvane_lua_files})
set_target_properties(olvane_lua_library PROPERTIES OUTPUT_NAME lua5.5
                      ARCHIVE_OUTPUT_DIRECTORY ${olvane_lua_prefix}/lib)
target_compile_definitions(olvane_lua_library PRIVATE LUA_USE_LINUX
                           "LUA_USER_H=\"${olvane_lua_prefix}/olvane_luauser.h\"")
# Outside Release, Lua checks every C API call it is given (assert, so
# NDEBUG is lifted for its files): a misuse by the module fails a test.
target_compile_definitions(olvane_lua_library PRIVATE
                           $<$<NOT:$<CONFIG:Release,MinSizeRel>>:LUA_USE_APICHECK>)
target_compile_options(olvane_lua_library PRIVATE $<$<NOT:$<CONFIG:Release,MinSizeRel>>:-UNDEBUG>)
target_link_libraries(olvane_lua_library PUBLIC m ${CMAKE_DL_LIBS})

add_executable(olvane_lua_interpreter ${olvane_lua_src}/lua.c)
set_target_properties(olvane_lua_interpreter PROPERTIES OUTPUT_NAME lua5.5
                      RUNTIME_OUTPUT_DIRECTORY ${olvane_lua_prefix}/bin)
target_compile_definitions(olvane_lua_interpreter PRIVATE LUA_USE_LINUX)
target_link_libraries(olvane_lua_interpreter PRIVATE olvane_lua_library)
set(LUA_INTERPRETER ${olvane_lua_prefix}/bin/lua5.5 CACHE FILEPATH "Lua 5.5 interpreter" FORCE)

# A program that embeds this Lua exports its C API, as the interpreter must
# for the modules it loads (the release's makefile links with -Wl,-E).
add_library(PkgConfig::LUA INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::LUA PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${olvane_lua_prefix}/include
  INTERFACE_LINK_LIBRARIES olvane_lua_library
  INTERFACE_LINK_OPTIONS "LINKER:--export-dynamic")
set_target_properties(olvane_lua_interpreter PROPERTIES ENABLE_EXPORTS ON)

file(STRINGS ${olvane_lua_src}/lua.h olvane_lua_release REGEX "^#define[ \t]+LUA_VERSION_RELEASE_N[ \t]")
string(REGEX MATCH "[0-9]+$" olvane_lua_release "${olvane_lua_release}")
file(CONFIGURE OUTPUT ${olvane_lua_prefix}/lib/pkgconfig/lua5.5.pc @ONLY CONTENT
"prefix=${olvane_lua_prefix}
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: Lua
Description: Lua 5.5, built from its sources for Olvane's tests
Version: 5.5.${olvane_lua_release}
Libs: -L\${libdir} -llua5.5 -lm -ldl -Wl,--export-dynamic
Cflags: -I\${includedir}
")
set(OLVANE_LUA_INCLUDE_DIR ${olvane_lua_prefix}/include)
