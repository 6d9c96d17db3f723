# Fails when a file of value/ includes a header of the layers built on it
# (serial/, bridge/, platform/): the serializers and the bridge depend on the
# Value, never the other way round.
#   cmake -DSOURCE_DIR=path -P check_layers.cmake
file(GLOB files ${SOURCE_DIR}/value/*.h ${SOURCE_DIR}/value/*.cpp)
if(NOT files)
  message(FATAL_ERROR "no files found under ${SOURCE_DIR}/value")
endif()
set(failed "")
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](serial|bridge|platform)/")
  foreach(line IN LISTS includes)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    string(APPEND failed "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "value/ includes headers of the layers above it:${failed}")
endif()
