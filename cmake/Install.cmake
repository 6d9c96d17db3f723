# What `cmake --install` puts under the prefix:
#   lib/lua/5.3/Olvane.so            where the Lua looks for native modules: lib/lua/5.4
#                                    for Lua 5.4, lib/lua/5.5 for Lua 5.5, lib/lua/5.1
#                                    for LuaJIT
#   lib/libzemScript.so.1.0.0, lib/libzemXML.so.1.0.0, with their .so.1 and
#                                    .so links (a rock: no .so link)
#   bin/olvane-host
#   include/olvane/                  Olvane.h, OlvaneVersion.h, OlvaneExport.h and the
#                                    public headers of value/, serial/, bridge/,
#                                    platform/ (zemScript.h, zemXML.h)
#   lib/cmake/Olvane/                find_package(Olvane 1.0 CONFIG): Olvane::Olvane
#   lib/pkgconfig/olvane.pc
#   share/doc/Olvane/                README, CHANGELOG, LICENSE, docs/
# Installed binaries find the libraries through run paths relative to
# $ORIGIN, so the tree may be moved as a whole.
include(CMakePackageConfigHelpers)

# OLVANE_INSTALL_DEVELOPMENT (the top CMakeLists.txt) is off for a LuaRocks
# build: a rock carries the module and what it loads, and the rock's lib
# folder must hold nothing else.

set(OLVANE_INSTALL_CMODDIR "${CMAKE_INSTALL_LIBDIR}/lua/${OLVANE_LUA_VERSION}" CACHE STRING
    "Where Olvane.so is installed (relative to the prefix, or absolute)")
set(OLVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Olvane")
set(OLVANE_INSTALL_HEADERDIR "${CMAKE_INSTALL_INCLUDEDIR}/olvane")

# Absolute forms for the run paths; ${prefix} forms for the pkg-config file.
foreach(dir CMODDIR HEADERDIR)
  if(IS_ABSOLUTE "${OLVANE_INSTALL_${dir}}")
    set(olvane_full_${dir} "${OLVANE_INSTALL_${dir}}")
  else()
    set(olvane_full_${dir} "${CMAKE_INSTALL_PREFIX}/${OLVANE_INSTALL_${dir}}")
  endif()
endforeach()
foreach(dir CMAKE_INSTALL_LIBDIR OLVANE_INSTALL_CMODDIR OLVANE_INSTALL_HEADERDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(pc_${dir} "${${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()

# "$ORIGIN/<path from the binary's folder to the folder>", "$ORIGIN" for the same one.
function(olvane_origin_path from to out)
  file(RELATIVE_PATH rel "${from}" "${to}")
  string(REGEX REPLACE "/$" "" rel "${rel}")
  if(rel STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${rel}" PARENT_SCOPE)
  endif()
endfunction()

olvane_origin_path("${olvane_full_CMODDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}" module_rpath)
set_target_properties(Olvane PROPERTIES INSTALL_RPATH "${module_rpath}")

target_include_directories(zemScript PUBLIC
  $<INSTALL_INTERFACE:${OLVANE_INSTALL_HEADERDIR}/platform>)
target_include_directories(zemXML PUBLIC
  $<INSTALL_INTERFACE:${OLVANE_INSTALL_HEADERDIR}/platform>)

install(TARGETS Olvane EXPORT OlvaneTargets LIBRARY DESTINATION "${OLVANE_INSTALL_CMODDIR}")
# The libraries as libzemXML.so.1.0.0 and its .so.1 link, which the module
# loads; the development link libzemXML.so only where headers go too.
if(OLVANE_INSTALL_DEVELOPMENT)
  set(olvane_namelink "")
else()
  set(olvane_namelink NAMELINK_SKIP)
endif()
install(TARGETS zemScript zemXML olvane_lua_headers EXPORT OlvaneTargets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" ${olvane_namelink})
if(TARGET olvane-host)
  olvane_origin_path("${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}" host_lib_rpath)
  olvane_origin_path("${CMAKE_INSTALL_FULL_BINDIR}" "${olvane_full_CMODDIR}" host_module_rpath)
  set_target_properties(olvane-host PROPERTIES
    INSTALL_RPATH "${host_lib_rpath};${host_module_rpath}")
  install(TARGETS olvane-host RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

if(NOT OLVANE_INSTALL_DEVELOPMENT)
  return()
endif()

# The public headers, and only they: include/olvane is laid out as installed.
# A public header includes public headers alone (the installed_headers test
# compiles each one by itself).
install(DIRECTORY include/olvane/ DESTINATION "${OLVANE_INSTALL_HEADERDIR}"
        FILES_MATCHING PATTERN "*.h")
install(FILES "${PROJECT_BINARY_DIR}/include/olvane/OlvaneVersion.h"
        DESTINATION "${OLVANE_INSTALL_HEADERDIR}")

install(EXPORT OlvaneTargets NAMESPACE Olvane:: DESTINATION "${OLVANE_INSTALL_CMAKEDIR}")
configure_package_config_file(cmake/OlvaneConfig.cmake.in
  "${PROJECT_BINARY_DIR}/OlvaneConfig.cmake" INSTALL_DESTINATION "${OLVANE_INSTALL_CMAKEDIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/OlvaneConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/OlvaneConfig.cmake"
              "${PROJECT_BINARY_DIR}/OlvaneConfigVersion.cmake"
        DESTINATION "${OLVANE_INSTALL_CMAKEDIR}")

# The prefix is only known at install time (cmake --install --prefix DIR).
set(pc_prefix "@pc_prefix@")
configure_file(cmake/olvane.pc.in "${PROJECT_BINARY_DIR}/olvane.pc.in" @ONLY)
install(CODE "set(pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/olvane.pc.in\" \"${PROJECT_BINARY_DIR}/olvane.pc\" @ONLY)")
install(FILES "${PROJECT_BINARY_DIR}/olvane.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(FILES README.md CHANGELOG.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY docs/ DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs" FILES_MATCHING PATTERN "*.md")
