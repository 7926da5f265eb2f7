# Install rules and packages: a ZIP of the Windows build, a .deb of the Linux build.
include(GNUInstallDirs)

if(WIN32)
  # A Windows tool is a folder of its own: the program and its README side by side.
  install(TARGETS tachometer RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  install(TARGETS tachometer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME tachometer)
set(CPACK_PACKAGE_VENDOR "The tachometer developers")
set(CPACK_PACKAGE_CONTACT "The tachometer developers <tachometer@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns a mouse's scroll wheel into a tachometer")
set(CPACK_PACKAGE_DESCRIPTION
    "Clamp a mouse against something that spins and read its speed: the scroll wheel is taken as a measuring wheel 23 mm across that turns once every 24 wheel steps. After each turn the console shows the turn's time in ms, the revolutions per minute and the rim speed in m/s. Holding the left and right buttons together ends it. It watches every mouse through the kernel's event devices, which needs membership of the 'input' group (or root), or else every pointer of an X11 session. It never grabs a device.")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libevdev2 (>= 1.13), libxcb1, libxcb-xinput0, libc6 (>= 2.34)")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
