# Sanitizer and fuzzing builds. The flags go on every target, so that the
# module, the stand-ins and the programs that load them are built alike.
option(OLVANE_SANITIZE "Build with AddressSanitizer, LeakSanitizer and UBSan" OFF)
option(OLVANE_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)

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

# Programs that load the module without being built with ASan themselves
# (the stock lua5.3, say) need its runtime first in the process.
if(OLVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE OLVANE_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# Gives every plain add_test() test of the calling directory the ASan runtime
# preloaded; call it deferred so that it sees the directory's last test.
# (Tests found by gtest_discover_tests run programs linked with ASan already.)
function(olvane_preload_sanitizer)
  if(NOT OLVANE_ASAN_RUNTIME)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "LD_PRELOAD=${OLVANE_ASAN_RUNTIME}")
  endif()
endfunction()
