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
file(GLOB_RECURSE files ${ROOT}/*.h ${ROOT}/*.cpp)
set(refused 0)
foreach(path IN LISTS files)
  file(READ ${path} content)
  string(REPLACE ";" "," content "${content}")  # keeps each line one list item
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      set(header "${CMAKE_MATCH_1}")
      foreach(other IN LISTS fronts)
        if(NOT other STREQUAL FRONT AND header MATCHES "^(\\./)*${other}/")
          # One line each, as a compiler says it, for an editor to follow.
          message(NOTICE "${path}:${number}: error: #include \"${header}\" is another front's (${other}/); "
                         "what the fronts share is in motion/report/")
          math(EXPR refused "${refused} + 1")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} include(s) under ${ROOT} of another front")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
