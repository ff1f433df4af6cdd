# Included by the include checks run with -P: lists every #include in the .h
# and .cpp files under a folder, with where it stands, so that each check
# says only what it refuses.
#
# collect_includes(ROOT) sets, item for item in the caller's scope:
#   include_paths    the file each include is in
#   include_numbers  its line number there
#   include_quoted   TRUE for "header", FALSE for <header>
#   include_headers  what it includes
function(collect_includes root)
  set(paths "")
  set(numbers "")
  set(quoted "")
  set(headers "")
  file(GLOB_RECURSE files ${root}/*.h ${root}/*.cpp)
  foreach(path IN LISTS files)
    file(READ ${path} content)
    string(REPLACE ";" "," content "${content}")  # keeps each line one list item
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
        list(APPEND paths "${path}")
        list(APPEND numbers ${number})
        if(CMAKE_MATCH_1 STREQUAL "\"")
          list(APPEND quoted TRUE)
        else()
          list(APPEND quoted FALSE)
        endif()
        list(APPEND headers "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endforeach()
  set(include_paths "${paths}" PARENT_SCOPE)
  set(include_numbers "${numbers}" PARENT_SCOPE)
  set(include_quoted "${quoted}" PARENT_SCOPE)
  set(include_headers "${headers}" PARENT_SCOPE)
endfunction()
