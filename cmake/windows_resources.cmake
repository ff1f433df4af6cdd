# Windows resources, compiled by windres: the manifest (common controls 6,
# DPI awareness, long paths), the icon made from packaging/varkinet.svg, and
# version information.
enable_language(RC)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)  # librsvg2-bin
find_program(ICOTOOL icotool REQUIRED)            # icoutils

# The icon at the sizes Windows asks for, from the shell's small icons to
# Explorer's largest view; the 256-pixel one is kept as PNG, as Windows
# expects at that size.
set(windows_resources ${CMAKE_BINARY_DIR}/windows_resources)
file(MAKE_DIRECTORY ${windows_resources})
set(icon_pngs)
set(icon_commands)
foreach(size 16 24 32 48 64 256)
  set(png ${windows_resources}/varkinet-${size}.png)
  list(APPEND icon_pngs ${png})
  list(APPEND icon_commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                            ${PROJECT_SOURCE_DIR}/packaging/varkinet.svg)
endforeach()
list(POP_BACK icon_pngs large_png)
add_custom_command(OUTPUT ${windows_resources}/varkinet.ico
                   ${icon_commands}
                   COMMAND ${ICOTOOL} -c -o ${windows_resources}/varkinet.ico ${icon_pngs} -r ${large_png}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/varkinet.svg VERBATIM)
add_custom_target(windows_icon DEPENDS ${windows_resources}/varkinet.ico)

# The manifest alone, for a program that shows the window without being one
# of ours (the window's tests).
function(varkinet_windows_manifest target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/packaging/windows/manifest.rc)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/packaging/windows/manifest.rc TARGET_DIRECTORY ${target}
                              PROPERTIES OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/varkinet.manifest)
endfunction()

# The manifest, the icon, and version information that names the program
# with DESCRIPTION.
function(varkinet_windows_resources target description)
  set(TARGET ${target})
  set(DESCRIPTION ${description})
  set(INTERNAL_NAME ${target})
  string(REPLACE "." "," VERSION_COMMAS "${PROJECT_VERSION}.0.0")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${windows_resources}/${target}.rc.in @ONLY)
  # The file name after OUTPUT_NAME, wherever that is set.
  file(GENERATE OUTPUT ${windows_resources}/${target}.rc INPUT ${windows_resources}/${target}.rc.in)
  target_sources(${target} PRIVATE ${windows_resources}/${target}.rc)
  target_include_directories(${target} PRIVATE ${windows_resources} ${PROJECT_SOURCE_DIR}/packaging/windows)
  set_source_files_properties(${windows_resources}/${target}.rc TARGET_DIRECTORY ${target} PROPERTIES
                              OBJECT_DEPENDS "${windows_resources}/varkinet.ico;${PROJECT_SOURCE_DIR}/packaging/windows/varkinet.manifest")
  add_dependencies(${target} windows_icon)
endfunction()
