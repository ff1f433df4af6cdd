# Debian's hardening flags, as dpkg-buildflags gives them to a package build
# on this release: fortified functions, stack protector, format checks, and
# the linker's relro and bindnow. Only the flags that hardening adds are
# taken (those of hardening=+all less those of hardening=-all), so that the
# build type keeps its own optimisation and debug flags. PIE is the
# compiler's default on Debian; it is asked for here as well, so that no
# other compiler leaves it out.
# Without dpkg-dev (a build only to run the programs) the flags are left out.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (install dpkg-dev): building without Debian's hardening flags")
  return()
endif()

function(varkinet_hardening_flags kind out)
  foreach(mode plus minus)
    if(mode STREQUAL plus)
      set(option hardening=+all)
    else()
      set(option hardening=-all)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${option}
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(${mode} UNIX_COMMAND "${flags}")
  endforeach()
  list(REMOVE_ITEM plus ${minus})
  set(${out} ${plus} PARENT_SCOPE)
endfunction()

varkinet_hardening_flags(CPPFLAGS cppflags)
varkinet_hardening_flags(CXXFLAGS cxxflags)
varkinet_hardening_flags(LDFLAGS ldflags)
message(STATUS "Debian hardening flags: ${cppflags} ${cxxflags} ${ldflags}")
add_compile_options(${cppflags} ${cxxflags})
add_link_options(${ldflags})

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
