# Compiles SOURCE with each -DFORM=N: 0 must compile, every other form must
# fail with exactly one error, and that error must say what was refused.
#   cmake -DCXX=... -DSOURCE=... -DINCLUDES="a|b" -DFORMS=4 -DEXPECT=regex -P check.cmake
set(include_flags "")
string(REPLACE "|" ";" include_dirs "${INCLUDES}")
foreach(dir IN LISTS include_dirs)
  list(APPEND include_flags "-I${dir}")
endforeach()
foreach(form RANGE 0 ${FORMS})
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -fno-diagnostics-color ${include_flags} -DFORM=${form}
            ${SOURCE}
    RESULT_VARIABLE status ERROR_VARIABLE diagnostics OUTPUT_VARIABLE diagnostics_out)
  string(APPEND diagnostics "${diagnostics_out}")
  if(form EQUAL 0)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the control form does not compile:\n${diagnostics}")
    endif()
    continue()
  endif()
  if(status EQUAL 0)
    message(FATAL_ERROR "form ${form} compiled; it must not")
  endif()
  string(REGEX MATCHALL "error:" errors "${diagnostics}")
  list(LENGTH errors count)
  if(NOT count EQUAL 1 OR NOT diagnostics MATCHES "${EXPECT}")
    message(FATAL_ERROR "form ${form}: ${count} errors, expected one matching '${EXPECT}':\n${diagnostics}")
  endif()
  message(STATUS "form ${form} refused with one error")
endforeach()
