# cmake -DROOT=<folder> -DFRONT=<cli|ui|web> -DSTAMP=<file> -P check_front_includes.cmake
# Refuses, naming file and line, an include in the .h and .cpp files under
# ROOT of another front's header. The command line, the windows and the page
# each stand on the library, and what they all say is the library's report
# layer (motion/report/): a front that took it from another would bring that
# front's build, and its toolkit, along.
cmake_policy(SET CMP0057 NEW)  # IN_LIST
set(fronts cli ui web)
if(NOT FRONT IN_LIST fronts)
  message(FATAL_ERROR "FRONT is one of ${fronts}, not '${FRONT}'")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/include_lines.cmake)
collect_includes(${ROOT})
set(refused 0)
foreach(path number header IN ZIP_LISTS include_paths include_numbers include_headers)
  foreach(other IN LISTS fronts)
    if(NOT other STREQUAL FRONT AND header MATCHES "^(\\./)*${other}/")
      # One line each, as a compiler says it, for an editor to follow.
      message(NOTICE "${path}:${number}: error: #include \"${header}\" is another front's (${other}/); "
                     "what the fronts share is in motion/report/")
      math(EXPR refused "${refused} + 1")
    endif()
  endforeach()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} include(s) under ${ROOT} of another front")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
