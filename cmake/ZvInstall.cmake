# SPDX-License-Identifier: GPL-3.0-or-later
# Installing like a Linux desktop program:
#   PREFIX/lib/halvercorn-zentavia/   the program, corvanta-cli, the plug-ins (see
#                                     zv_add_plugin), the language file, the help
#   PREFIX/bin/corvanta, corvanta-cli symbolic links into that folder
#   PREFIX/share/applications, metainfo, icons/hicolor, man/man1
# and the Debian package of all that (cpack -G DEB).

set(ZV_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)

# The files of the output folder that are neither a program nor a plug-in. The
# output folder and the installed folder hold the same set: a file the build
# starts to put there (such as a module list, Corvanta.ini) is added here.
# The install test fails for a file of the output folder that is neither
# installed nor in ZV_INSTALL_BUILD_ONLY.
set(ZV_INSTALL_DATA_FILES mmlng.dat Corvanta.ini)
file(GLOB ZV_INSTALL_HELP_DOCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/help/*.html)
foreach(doc ${ZV_INSTALL_HELP_DOCS})
  get_filename_component(name ${doc} NAME)
  list(APPEND ZV_INSTALL_DATA_FILES ${name})
endforeach()
# Output-folder files that only the build uses.
set(ZV_INSTALL_BUILD_ONLY zvlngwriter)

install(TARGETS Corvanta corvanta-cli RUNTIME DESTINATION ${ZV_INSTALL_APPDIR})
foreach(name ${ZV_INSTALL_DATA_FILES})
  install(FILES ${ZV_OUT_DIR}/${name} DESTINATION ${ZV_INSTALL_APPDIR})
endforeach()

# The launchers: relative links, so that the installed tree can be moved as a
# whole (a package's staging folder, a prefix in the home folder). The host
# finds its folder through /proc/self/exe, which names the link's target.
set(ZV_LAUNCHER_DIR ${CMAKE_BINARY_DIR}/launchers)
file(MAKE_DIRECTORY ${ZV_LAUNCHER_DIR})
file(CREATE_LINK ../${ZV_INSTALL_APPDIR}/Corvanta ${ZV_LAUNCHER_DIR}/corvanta SYMBOLIC)
file(CREATE_LINK ../${ZV_INSTALL_APPDIR}/corvanta-cli ${ZV_LAUNCHER_DIR}/corvanta-cli SYMBOLIC)
install(FILES ${ZV_LAUNCHER_DIR}/corvanta ${ZV_LAUNCHER_DIR}/corvanta-cli DESTINATION bin)

install(FILES ${ZV_DIST_DIR}/linux/${ZV_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${ZV_DIST_DIR}/linux/${ZV_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${ZV_DIST_DIR}/icons/zentavia.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${ZV_APP_ID}.svg)
set(ZV_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size ${ZV_ICON_SIZES})
  install(FILES ${ZV_DIST_DIR}/icons/zentavia-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${ZV_APP_ID}.png)
endforeach()
install(FILES ${ZV_DIST_DIR}/man/corvanta.1 ${ZV_DIST_DIR}/man/corvanta-cli.1 DESTINATION share/man/man1)

# The Debian package: cpack -G DEB in the build folder. The library dependencies
# come from dpkg-shlibdeps; what no binary links to is named here.
set(CPACK_PACKAGE_NAME halvercorn-zentavia)
set(CPACK_PACKAGE_VENDOR Halvercorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Halvercorn <zentavia@halvercorn.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sound card measurement workbench")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Halvercorn Zentavia turns the sound card's input into a two-channel measuring\n"
  "instrument: an oscilloscope, a spectrum analyzer and a signal generator, in\n"
  "English, Simplified Chinese and Traditional Chinese, with corvanta-cli for the\n"
  "same measurements from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.halvercorn.example/zentavia/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plug-ins below /usr/lib make CPack add an ldconfig call on installing and
# removing (harmless: they are not in the linker's path). Its postrm script keeps
# the package known to dpkg after "apt remove" until "apt purge"; no file stays.
# The X11 platform plug-in comes with libqt6gui6 (found by shlibdeps); the Wayland
# one, the Chinese font and the volume tool are recommended.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-wqy-microhei | fonts-noto-cjk, pavucontrol")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-translations-l10n")
include(CPack)
