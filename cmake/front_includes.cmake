# Each front (the command line, the windows, the page) is built only after
# a check that none of its files includes another front's header
# (check_front_includes.cmake); `targets` wait for it.
function(varkinet_front_includes front)
  file(GLOB_RECURSE front_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${front}/*.h
       ${PROJECT_SOURCE_DIR}/${front}/*.cpp)
  set(check ${PROJECT_SOURCE_DIR}/cmake/check_front_includes.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/front_includes_${front}.stamp)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/${front} -DFRONT=${front}
                             -DSTAMP=${stamp} -P ${check}
                     DEPENDS ${front_files} ${check}
                     COMMENT "Checking that ${front}/ includes no other front")
  add_custom_target(${front}_front_includes DEPENDS ${stamp})
  foreach(target IN LISTS ARGN)
    add_dependencies(${target} ${front}_front_includes)
  endforeach()
endfunction()
