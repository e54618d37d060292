# The installed program, for `cmake --install` and the Debian package:
#
#   lib/vorn-transfer/          the program directory: the executables, Help/,
#                               and defaults/ with the settings files a user
#                               starts from (copied on first start into
#                               ~/.config/vorn-transfer/ when the program
#                               directory is not writable, as under /usr)
#   bin/                        links into the program directory, so that each
#                               program still finds its directory
#   share/applications/         the desktop entry
#   share/icons/hicolor/        the application icon
#   share/mime/packages/        the "CNC program" file type
#
# Included after every subdirectory, so that the programs exist as targets.

set(VORN_INSTALL_PROGRAM_DIR lib/vorn-transfer)

set(vorn_installed_programs vorn-transfer vorn-tools)
if(TARGET vorn-dnc)
  list(APPEND vorn_installed_programs vorn-dnc)
endif()

install(TARGETS ${vorn_installed_programs} RUNTIME DESTINATION ${VORN_INSTALL_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Help DESTINATION ${VORN_INSTALL_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/defaults/ DESTINATION ${VORN_INSTALL_PROGRAM_DIR}/defaults)

# Relative links work under any prefix; the program resolves its own path
# through them (/proc/self/exe) to the program directory.
set(vorn_link_dir ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${vorn_link_dir})
foreach(program IN LISTS vorn_installed_programs)
  file(CREATE_LINK ../${VORN_INSTALL_PROGRAM_DIR}/${program} ${vorn_link_dir}/${program} SYMBOLIC)
  install(PROGRAMS ${vorn_link_dir}/${program} DESTINATION bin)
endforeach()

set(vorn_desktop_dir ${CMAKE_SOURCE_DIR}/resources/desktop)
install(FILES ${vorn_desktop_dir}/vorn-transfer.desktop DESTINATION share/applications)
install(FILES ${vorn_desktop_dir}/vorn-transfer.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${vorn_desktop_dir}/vorn-transfer-mime.xml DESTINATION share/mime/packages RENAME vorn-transfer.xml)

# The Debian package: `cpack -G DEB` in the build directory. The libraries the
# executables link come from dpkg-shlibdeps (libqt6svg6 among them, which also
# brings the SVG icon engine); the list below adds what they load at run time
# or show: the SQLite driver, the fonts and the ribbon's icon theme. The desktop entry, the icon and the file type
# are registered by the triggers of desktop-file-utils, the icon theme and
# shared-mime-info, so the package needs no scripts of its own.
set(VORN_PACKAGE_MAINTAINER "VORN Transfer maintainers <maintainers@vorn-transfer.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME vorn-transfer)
set(CPACK_PACKAGE_VENDOR "VORN Transfer")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CNC machine register, G-code editor and program transfer")
set(CPACK_PACKAGE_DESCRIPTION
    "VORN Transfer is a workstation program for machine shops. It keeps a register
of CNC machine tools, edits G-code part programs in a tabbed, colouring editor,
rewrites them with five tools (spaces, block renumbering, I/J conversion, XYZ
translation, XY mirroring; also on the command line as vorn-tools) and moves
them between the workstation and the machines over a local or network
directory, FTP or an RS-232 line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-dejavu-core, adwaita-icon-theme")
# What makes the file type and the "Open With" entry known to the desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, libqt6sql6-psql")
include(CPack)
