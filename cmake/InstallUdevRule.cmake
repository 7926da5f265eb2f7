# Run when installing: the udev rule names its helper by full path, which is known only now,
# under the prefix being installed to (cpack installs under /usr, cmake --install under
# CMAKE_INSTALL_PREFIX or --prefix).
set(TACHOMETER_MOUSE_CHECK "${CMAKE_INSTALL_PREFIX}/lib/udev/tachometer-mouse-check")
string(MD5 prefix_key "${CMAKE_INSTALL_PREFIX}")
set(written "${TACHOMETER_UDEV_WORK}/${prefix_key}/70-tachometer.rules")
configure_file("${TACHOMETER_UDEV_RULE}" "${written}" @ONLY)
file(INSTALL "${written}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
