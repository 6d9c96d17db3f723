# Fails when a file includes a header of a layer it must not use. The layers,
# each using only those below it:
#
#   value/                    the Value
#   serial/                   the text forms, on value/ and platform/
#   bridge/                   the Lua module, on serial/, value/ and platform/
#   host/                     olvane-host, on all of the library
#   platform/                 the zemScript and zemXML stand-ins: nothing of ours
#   testing/                  what tests/ and fuzz/ share: the library's public headers
#   tests/, fuzz/, bench/, examples/   each on the library (tests/ and fuzz/
#                             on testing/ too, tests/ and bench/ on host/),
#                             never on one another
#
# A public header in include/olvane/ belongs to the layer its folder names;
# Olvane.h, which brings them all, to bridge/; OlvaneExport.h and
# OlvaneVersion.h to none. Programs (host/, bench/, examples/) and testing/
# include public headers only, and bridge/LuaCompat.h.
#   cmake -DSOURCE_DIR=path -P check_layers.cmake
cmake_minimum_required(VERSION 3.18)

set(layers value serial bridge host platform testing tests fuzz bench examples)
set(uses_value base value)
set(uses_serial base value serial platform)
set(uses_bridge base value serial bridge platform)
set(uses_host base value serial bridge platform host)
set(uses_platform platform)
set(uses_testing base value serial bridge platform testing)
foreach(top tests fuzz bench examples)
  set(uses_${top} base value serial bridge platform ${top})
endforeach()
list(APPEND uses_tests testing)
list(APPEND uses_fuzz testing)
# The test and the benchmark of olvane-host's input stream use its parts,
# which are on the public headers themselves.
list(APPEND uses_tests host)
list(APPEND uses_bench host)
set(public_only host bench examples testing)

# The layer of a file or folder of the tree, by its path below SOURCE_DIR.
function(layer_of relative out)
  if(relative MATCHES "^include/olvane/(OlvaneExport\\.h|OlvaneVersion\\.h(\\.in)?)$")
    set(${out} base PARENT_SCOPE)
  elseif(relative STREQUAL "include/olvane/Olvane.h")
    set(${out} bridge PARENT_SCOPE)
  elseif(relative MATCHES "^include/olvane/([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(relative MATCHES "^([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The file of ours that `#include name` in a file of the folder dir (below
# SOURCE_DIR, in the layer top) reaches, as a path below SOURCE_DIR; "" for a
# header of the system or another library. Where none exists, a name that
# starts with a layer's folder still counts as that layer's.
function(resolve name dir top out)
  set(found "")
  foreach(candidate "${dir}/${name}" "${top}/${name}" "include/olvane/${name}"
                    "include/olvane/platform/${name}" "include/olvane/${name}.in")
    if(found STREQUAL "" AND EXISTS "${SOURCE_DIR}/${candidate}"
       AND NOT IS_DIRECTORY "${SOURCE_DIR}/${candidate}")
      file(RELATIVE_PATH found "${SOURCE_DIR}" "${SOURCE_DIR}/${candidate}")
      string(REGEX REPLACE "\\.in$" "" found "${found}")
    endif()
  endforeach()
  if(found STREQUAL "" AND name MATCHES "^([^/]+)/" AND CMAKE_MATCH_1 IN_LIST layers)
    set(found "${name}")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(globs "")
foreach(folder ${layers} include)
  foreach(ending h hpp c cpp in)
    list(APPEND globs "${SOURCE_DIR}/${folder}/*.${ending}")
  endforeach()
endforeach()
file(GLOB_RECURSE files ${globs})
if(NOT files)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

set(failed "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  layer_of("${relative}" layer)
  if(NOT layer IN_LIST layers AND NOT layer STREQUAL "base")
    continue()
  endif()
  get_filename_component(dir "${relative}" DIRECTORY)
  string(REGEX MATCH "^[^/]+" top "${relative}")
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" name "${line}")
    resolve("${name}" "${dir}" "${top}" target)
    if(target STREQUAL "")
      continue()
    endif()
    layer_of("${target}" used)
    if(layer STREQUAL "base")
      set(allowed base)
    else()
      set(allowed ${uses_${layer}})
    endif()
    if(NOT used IN_LIST allowed)
      string(APPEND failed "\n  ${relative}: ${line}  (${layer}/ uses ${used}/)")
    elseif(layer IN_LIST public_only AND NOT used STREQUAL layer AND NOT used STREQUAL "base"
           AND NOT used STREQUAL "host" AND NOT target MATCHES "^include/olvane/" AND NOT target STREQUAL "bridge/LuaCompat.h")
      string(APPEND failed "\n  ${relative}: ${line}  (${layer}/ uses an internal header)")
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "includes across the layers:${failed}")
endif()
list(LENGTH files count)
message(STATUS "layers: ${count} files, no include across the layers")
