# cmake -DROOT=<folder> -DSTAMP=<file> -P check_include_spelling.cmake
# Refuses, naming file and line, a quoted include in the .h and .cpp files
# under ROOT that is not spelled from an include root ("motion/..."), or that
# climbs with "..". A quoted include is looked up beside the including file
# before any root, and from there "../engine/plan.h" reaches any layer.
file(GLOB_RECURSE files ${ROOT}/*.h ${ROOT}/*.cpp)
set(refused "")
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
        string(APPEND refused "${path}:${number}: #include \"${header}\" is not spelled from an include root (\"motion/<layer>/...\", no \"..\")\n")
      endif()
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "${refused}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
