# What Debian wants beside the program: the copyright file in its machine-readable format,
# made from LICENSE; the changelog and the manual page, gzipped as Debian installs them.
set(debian_docs ${CMAKE_BINARY_DIR}/debian)

# The licence's copyright line, and its text from "Permission" on as the licence paragraph.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) ([^\n]+)\n.*$" "\\1" copyright "${licence}")
string(REGEX REPLACE "^.*\n(Permission )" "\\1" licence_text "${licence}")
string(STRIP "${licence_text}" licence_text)
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE ${debian_docs}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "Upstream-Contact: ${TACHOMETER_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright}\n"
  "License: Expat\n"
  " ${licence_text}\n")

# The changelog names the version being packaged, so a new version needs an entry first.
set(changelog_source ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in)
file(STRINGS ${changelog_source} latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in starts with \"${latest}\": "
                      "add an entry for version ${PROJECT_VERSION} at its top")
endif()
configure_file(${changelog_source} ${debian_docs}/changelog @ONLY)

# gzip -n: no name or time stamp inside, so the same sources give the same package.
add_custom_command(
  OUTPUT ${debian_docs}/changelog.gz
  COMMAND gzip -9 --no-name --stdout ${debian_docs}/changelog > ${debian_docs}/changelog.gz
  DEPENDS ${debian_docs}/changelog
  VERBATIM)
add_custom_target(tachometer_debian_docs ALL DEPENDS ${debian_docs}/changelog.gz)
add_dependencies(package_contents tachometer_debian_docs)
install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# script/package builds package_contents: where a tool the .deb needs is missing, that
# stops with a message naming it instead of making a .deb without it.
function(tachometer_deb_needs what package)
  string(MAKE_C_IDENTIFIER "tachometer_missing_${package}" target)
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -E echo "The .deb needs ${what}: install the package ${package}."
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  add_dependencies(package_contents ${target})
endfunction()

if(TARGET tachometer_man_page)
  add_dependencies(package_contents tachometer_man_page)
  install(FILES ${PROJECT_BINARY_DIR}/host/tachometer.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  tachometer_deb_needs("its manual page, made by scdoc" scdoc)
endif()

# Without these CPack leaves Depends empty, and says so only in passing.
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(NOT DPKG_SHLIBDEPS_EXECUTABLE)
  tachometer_deb_needs("dpkg-shlibdeps to work out its Depends" dpkg-dev)
endif()
if(TACHOMETER_HARDENING AND NOT DPKG_BUILDFLAGS_EXECUTABLE)
  tachometer_deb_needs("dpkg-buildflags for Debian's hardening flags" dpkg-dev)
endif()
find_program(FILE_EXECUTABLE file)
if(NOT FILE_EXECUTABLE)
  tachometer_deb_needs("file to find the programs whose Depends it works out" file)
endif()
