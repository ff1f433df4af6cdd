# cmake -DROOT=<folder> -DSTAMP=<file> -P check_include_spelling.cmake
# Refuses, naming file and line, a quoted include in the .h and .cpp files
# under ROOT that is not spelled from an include root ("motion/..."), or that
# climbs with "..". A quoted include is looked up beside the including file
# before any root, and from there "../engine/plan.h" reaches any layer.
include(${CMAKE_CURRENT_LIST_DIR}/include_lines.cmake)
collect_includes(${ROOT})
set(refused 0)
foreach(path number quoted header IN ZIP_LISTS include_paths include_numbers include_quoted include_headers)
  if(quoted AND (NOT header MATCHES "^motion/" OR header MATCHES "(^|/)\\.\\.(/|$)"))
    # One line each, as a compiler says it, for an editor to follow.
    message(NOTICE "${path}:${number}: error: #include \"${header}\" is not spelled from an include root (\"motion/<layer>/...\", no \"..\")")
    math(EXPR refused "${refused} + 1")
  endif()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} include(s) under ${ROOT} not spelled from an include root")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
