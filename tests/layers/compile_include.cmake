# cmake -DFLAGS_FILE=... -DSOURCE=... -DHEADER=... -DEXPECT=found|missing -P compile_include.cmake
# Checks SOURCE for syntax only, with the compiler and flags FLAGS_FILE sets.
# "missing" passes only when the compiler fails because it cannot find
# HEADER, not for any other error.
include(${FLAGS_FILE})
list(FILTER FLAGS EXCLUDE REGEX "^-[ID]$")  # a list that was empty
execute_process(COMMAND ${COMPILER} ${FLAGS} -fsyntax-only ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE ";" " " shown "${COMPILER} ${FLAGS} -fsyntax-only ${SOURCE}")
if(EXPECT STREQUAL "found")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should build here and did not:\n${shown}\n${output}")
  endif()
elseif(EXPECT STREQUAL "missing")
  if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} was found; the layer must not see it:\n${shown}")
  endif()
  string(FIND "${output}" "${HEADER}" named)
  if(named EQUAL -1 OR NOT output MATCHES "No such file|file not found")
    message(FATAL_ERROR "failed, but not for want of ${HEADER}:\n${shown}\n${output}")
  endif()
  message(STATUS "refused as it should be:\n${output}")
else()
  message(FATAL_ERROR "EXPECT is found or missing, not '${EXPECT}'")
endif()
