# cpack -G DEB in the build folder: a Debian package that installs what `cmake --install` does,
# under /usr.
set(CPACK_PACKAGE_NAME ringvett)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "callback-verification door for QuickBBS-family boards")
set(CPACK_PACKAGE_DESCRIPTION
    "Ringvett verifies a new caller of a bulletin board by calling them back: it screens the
number, dials it through the board's modem (a serial device, a network serial port, or the
line the board hands over), asks for the password and raises the caller's access in
EXITINFO.BBS. Includes ringvett-modemsim, a simulated modem and caller for rehearsals.")
set(CPACK_PACKAGE_CONTACT "Ringvett maintainers <ringvett@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The libraries the programs link (ncurses, the C++ runtime), as dpkg-shlibdeps finds them;
# without it, the ones named here.
find_program(RV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6, libtinfo6, libstdc++6, libc6")
endif()
# NUMBERREGION loads libphonenumber in a plugin, and only when the keyword is set.
# dpkg-shlibdeps finds it in the plugin and makes it a dependency; a list written by hand
# above does not name it, so it is recommended as well.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libphonenumber8")
set(CPACK_GENERATOR DEB)
include(CPack)
