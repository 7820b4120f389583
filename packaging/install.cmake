# Installation (GNUInstallDirs places) and the Debian package (CPack).
#   bin/zorvmodbus, bin/xqt518nw-sim
#   share/zorvmodbus/resources/{i18n,config,icons}   found by ResourcePath from bin/
#   share/applications/zorvmodbus.desktop, share/icons/hicolor/64x64/apps/zorvmodbus.png
#   share/man/man1/{zorvmodbus,xqt518nw-sim}.1.gz
#   share/doc/zorvmodbus/{copyright,changelog.gz}
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/man.cmake)
zorv_man_page(zorvmodbus "bench window for XQT518NW stepper-motor controllers (Modbus RTU)"
  ${CMAKE_CURRENT_LIST_DIR}/man/zorvmodbus.h2m)
zorv_man_page(xqt518nw-sim "simulated bus of XQT518NW controllers on a pseudo-terminal"
  ${CMAKE_CURRENT_LIST_DIR}/man/xqt518nw-sim.h2m)

# The data folder as seen from the program's folder, so that an installation
# under another prefix (cmake --install --prefix, a package) finds its files.
file(RELATIVE_PATH ZORV_DATA_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/zorvmodbus)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/core/resource_path.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "ZORV_DATA_DIR_FROM_BIN=\"${ZORV_DATA_DIR_FROM_BIN}\"")

install(TARGETS zorvmodbus xqt518nw-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/config ${CMAKE_SOURCE_DIR}/resources/icons
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvmodbus/resources)
install(FILES ${ZORV_QM} DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvmodbus/resources/i18n)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zorvmodbus.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zorvmodbus.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
# The package's documents: the copyright file and the changelog, compressed.
set(ZORV_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${ZORV_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${ZORV_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(zorv_changelog ALL DEPENDS ${ZORV_CHANGELOG_GZ})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${ZORV_CHANGELOG_GZ}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvmodbus)

set(CPACK_PACKAGE_NAME zorvmodbus)
set(CPACK_PACKAGE_VENDOR "ZORVmodbus")
# The maintainer field, settable for a build of one's own.
set(ZORV_MAINTAINER "ZORVmodbus maintainers <maintainers@zorvmodbus.org>" CACHE STRING "Package maintainer")
set(CPACK_PACKAGE_CONTACT "${ZORV_MAINTAINER}")
# Binaries stripped: debug symbols stay out of the package.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bench tool for XQT518NW stepper-motor controllers (Modbus RTU)")
# Lines under 80 characters, as the package's long description wants them.
set(CPACK_PACKAGE_DESCRIPTION "Scans a Modbus RTU bus for XQT518NW controllers, sets their node id and\n\
baud rate, reads and writes their parameters, runs the motor, tests the I/O\n\
ports and edits the offline program. Includes the command line zorvctl, a bus\n\
monitor and a simulated controller bus, xqt518nw-sim.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The Qt 6 runtime libraries are found by dpkg-shlibdeps from the programs;
# the platform plugin and the serial port module are named as well.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6core6, libqt6gui6, libqt6widgets6, libqt6serialport6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
include(CPack)
