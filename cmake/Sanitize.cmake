# Sanitizer and fuzzing builds. The flags go on every target, so that the
# module, the stand-ins and the programs that load them are built alike.
option(OLVANE_SANITIZE "Build with AddressSanitizer, LeakSanitizer and UBSan" OFF)
option(OLVANE_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)
option(OLVANE_TSAN "Build with ThreadSanitizer" OFF)

if(OLVANE_TSAN)
  if(OLVANE_SANITIZE OR OLVANE_FUZZ)
    message(FATAL_ERROR "OLVANE_TSAN builds alone: ThreadSanitizer does not mix with ASan")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(OLVANE_SANITIZE OR OLVANE_FUZZ)
  # float-cast-overflow is not part of "undefined" but catches a double
  # outside the int32 range cast to int32.
  set(OLVANE_SANITIZERS address,undefined,float-cast-overflow)
  add_compile_options(-fsanitize=${OLVANE_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer
                      # A Value's payload is 4-byte aligned by design (host and module share
                      # that layout), so the strings, vectors and maps built in it sit at
                      # 4-byte addresses, which x86-64 and ARM64 load fine. The alignment
                      # check would flag every such access; it alone is off.
                      -fno-sanitize=alignment)
  add_link_options(-fsanitize=${OLVANE_SANITIZERS})
endif()

if(OLVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OLVANE_FUZZ needs clang (for instance -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Coverage feedback in every library; the fuzz targets add libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The stock interpreter, which is not built with ASan, can load the module only
# with the ASan runtime first in the process: in a sanitizer build the tests
# find a wrapper under the interpreter's name that preloads it.
if(OLVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE olvane_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_program(OLVANE_STOCK_LUA NAMES ${OLVANE_LUA_PROGRAM})
  if(OLVANE_STOCK_LUA)
    file(WRITE ${CMAKE_BINARY_DIR}/${OLVANE_LUA_PROGRAM}-asan
         "#!/bin/sh\nLD_PRELOAD=${olvane_asan_runtime}\${LD_PRELOAD:+:\$LD_PRELOAD} exec ${OLVANE_STOCK_LUA} \"$@\"\n")
    file(CHMOD ${CMAKE_BINARY_DIR}/${OLVANE_LUA_PROGRAM}-asan PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(LUA_INTERPRETER ${CMAKE_BINARY_DIR}/${OLVANE_LUA_PROGRAM}-asan CACHE FILEPATH "${OLVANE_LUA_NAME} interpreter")
  endif()
endif()
