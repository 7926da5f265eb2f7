# Install rules and packages: a ZIP of the Windows build, a .deb of the Linux build.
include(GNUInstallDirs)

# Whoever builds the packages; Debian wants a name and an address that can be reached.
set(TACHOMETER_MAINTAINER "The tachometer developers <tachometer@example.org>" CACHE STRING
    "Maintainer of the packages, as \"Name <address>\"")

# What the packages are built from; script/package builds this target, then runs cpack.
add_custom_target(package_contents)
add_dependencies(package_contents tachometer)
if(NOT WIN32)
  add_dependencies(package_contents tachometer_mouse_check)
endif()

# The user's documents keep the layout they have in the sources, so the README's and the
# guide's relative links lead to the same files in a clone, the .deb and the ZIP.
set(TACHOMETER_USER_DOCS docs/guide.md docs/log-example.png)

if(WIN32)
  # A Windows tool is a folder of its own: the program, its README and licence side by side.
  install(TARGETS tachometer RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  install(FILES ${TACHOMETER_USER_DOCS} DESTINATION docs)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  install(TARGETS tachometer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${TACHOMETER_USER_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
  # Read access to mouse event devices for the user at the seat, with no group and no root:
  # the rule and its helper, a component of their own so that a build can install them alone.
  install(TARGETS tachometer_mouse_check RUNTIME DESTINATION lib/udev COMPONENT udev)
  # Both programs stripped as Debian strips: without the compiler's notes, which no one reads
  # at run time.
  foreach(program ${CMAKE_INSTALL_BINDIR}/tachometer lib/udev/tachometer-mouse-check)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
  install(CODE "set(TACHOMETER_UDEV_RULE \"${PROJECT_SOURCE_DIR}/host/70-tachometer.rules\")
                set(TACHOMETER_UDEV_WORK \"${PROJECT_BINARY_DIR}/udev-rule\")"
          COMPONENT udev)
  install(SCRIPT cmake/InstallUdevRule.cmake COMPONENT udev)
  include(cmake/DebianDocs.cmake)
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME tachometer)
set(CPACK_PACKAGE_VENDOR "${TACHOMETER_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${TACHOMETER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns a mouse's scroll wheel into a tachometer")
# Debian shows the long description as it is written: lines under 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Clamp a mouse against something that spins and read its speed: the scroll\n"
  "wheel is taken as a measuring wheel ${TACHOMETER_WHEEL_DIAMETER_MM_VALUE} mm across "
  "that turns once every\n"
  "${TACHOMETER_COUNTS_PER_REVOLUTION_VALUE} notches, unless --steps and --diameter "
  "name another. After each turn\n"
  "the console shows the turn's time in ms, the revolutions per minute and\n"
  "the rim speed in m/s; --log also appends them to a CSV file. Holding the\n"
  "left and right buttons together ends it.\n"
  "\n"
  "It watches every mouse through the kernel's event devices, or else every\n"
  "pointer of an X11 session. Every event still reaches every other program,\n"
  "unless --grab keeps the events of the mouse --device names to it. The udev\n"
  "rule 70-tachometer.rules, installed with it, lets the user at the seat read\n"
  "the event devices of mice that cannot type text, and of no other device.")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)

# The same sources give the same packages: one time on every file, the last commit's (see
# BuildFlags.cmake), and modes that do not depend on the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(TACHOMETER_SOURCE_DATE_EPOCH)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackDate.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
    "  set(ENV{SOURCE_DATE_EPOCH} ${TACHOMETER_SOURCE_DATE_EPOCH})\n"
    "endif()\n")
endif()

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Udev applies a new rule only to mice plugged in after it: these apply it (or its removal)
# to the ones already there.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst
                                       ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)

include(CPack)
