# The Linux install and two .debs made from its components:
#   varkinet-cli  the command line and its man page; needs no Qt;
#   varkinet      the Qt window, its desktop entry, icon and man page.
# `cpack --preset deb` (or ci-deb) after the build. The benchmark generator
# and the tests stay in the build tree.
include(GNUInstallDirs)

# Man pages and the Debian changelog go in gzipped, as Debian's policy asks:
# at the highest level and without a timestamp, so that the same sources
# give the same bytes.
find_program(GZIP gzip REQUIRED)
set(gzipped)
function(varkinet_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
  set(gzipped ${gzipped} ${output} PARENT_SCOPE)
endfunction()
set(packaging ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging})
varkinet_gzip(${PROJECT_SOURCE_DIR}/docs/man/varkinet-cli.1 ${packaging}/varkinet-cli.1.gz)
varkinet_gzip(${PROJECT_SOURCE_DIR}/docs/man/varkinet.1 ${packaging}/varkinet.1.gz)
varkinet_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${packaging}/changelog.Debian.gz)
add_custom_target(packaging_files ALL DEPENDS ${gzipped})

# Debian's machine-readable copyright file, its licence text the LICENSE's.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*\n(Permission )" "\\1" license "${license}")
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
file(CONFIGURE OUTPUT ${packaging}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: varkinet
Upstream-Contact: Varkinet developers <varkinet@example.org>

Files: *
Copyright: 2026 The Varkinet developers
License: Expat
 ${license}
")

# Each package carries the copyright file and the changelog in its own
# documentation folder, and lintian's overrides: the packages are not
# uploaded to Debian, so their first changelog entry closes no bug asking
# for them.
function(varkinet_package_docs component package)
  install(FILES ${packaging}/copyright ${packaging}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  file(CONFIGURE OUTPUT ${packaging}/lintian/${package} CONTENT
"# Not uploaded to Debian: there is no bug asking for the package to close.
${package}: initial-upload-closes-no-bugs
")
  install(FILES ${packaging}/lintian/${package} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT ${component})
endfunction()

# A program installed with stripping (as CPack installs it) also loses the
# compiler's notes, as Debian's own packaging strips them.
function(varkinet_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
endfunction()

varkinet_install_program(varkinet-cli cli)
install(FILES ${packaging}/varkinet-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
# The browser page, to open from the file manager or to put on any web host.
varkinet_install_page(${CMAKE_INSTALL_DATADIR}/varkinet COMPONENT cli)
# Shell completions where Debian's bash, zsh and fish look for them.
set(completions ${PROJECT_SOURCE_DIR}/packaging/completions)
install(FILES ${completions}/varkinet-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        COMPONENT cli)
install(FILES ${completions}/_varkinet-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)
install(FILES ${completions}/varkinet-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
        COMPONENT cli)
varkinet_package_docs(cli varkinet-cli)
set(components cli)
if(TARGET varkinet)
  varkinet_install_program(varkinet window)
  install(FILES packaging/varkinet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
  install(FILES packaging/varkinet.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT window)
  install(FILES ${packaging}/varkinet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT window)
  varkinet_package_docs(window varkinet)
  list(APPEND components window)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME varkinet)
set(CPACK_PACKAGE_VENDOR "Varkinet developers")
set(CPACK_PACKAGE_CONTACT "Varkinet developers <varkinet@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Varkinet developers <varkinet@example.org>")
# The Debian revision: the packaging's own version beside the program's. It
# must match the newest entry of packaging/debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps works out each package's Depends from the libraries its
# programs link: libc and libstdc++ for the command line, Qt 6 for the window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)  # the build keeps its debug info; the packages need not

set(CPACK_DEBIAN_CLI_PACKAGE_NAME varkinet-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_CLI_DESCRIPTION "Replace motions in game motion databases (command line)
Lists the motion names of a motion database and writes a new database in
which chosen motion records are replaced byte for byte by the contents of
other files. It can also extract a record and print the layout as JSON.
.
This package holds the command-line tool, varkinet-cli, which needs no
graphical toolkit.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME varkinet)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION utils)
# The window does not run the command line, but whoever installs one nearly
# always wants the other: apt installs recommended packages by default.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS varkinet-cli)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION "Replace motions in game motion databases (window)
Lists the motion names of a motion database and writes a new database in
which a chosen motion record is replaced byte for byte by the contents of
another file.
.
This package holds the Qt 6 window, varkinet. The command-line tool is in
varkinet-cli.")
include(CPack)
