# cmake -DROOT=<folder> -DSTAMP=<file> -P check_include_spelling.cmake
# Refuses, naming file and line, a quoted include in the .h and .cpp files
# under ROOT that is not spelled from an include root ("motion/..."), or that
# climbs with "..". A quoted include is looked up beside the including file
# before any root, and from there "../engine/plan.h" reaches any layer.
file(GLOB_RECURSE files ${ROOT}/*.h ${ROOT}/*.cpp)
set(refused 0)
foreach(path IN LISTS files)
  file(READ ${path} content)
  string(REPLACE ";" "," content "${content}")  # keeps each line one list item
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(header "${CMAKE_MATCH_1}")
      if(NOT header MATCHES "^motion/" OR header MATCHES "(^|/)\\.\\.(/|$)")
        # One line each, as a compiler says it, for an editor to follow.
        message(NOTICE "${path}:${number}: error: #include \"${header}\" is not spelled from an include root (\"motion/<layer>/...\", no \"..\")")
        math(EXPR refused "${refused} + 1")
      endif()
    endif()
  endforeach()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} include(s) under ${ROOT} not spelled from an include root")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
