# `cpack -G DEB` in a build folder makes ostrel-gif-maker_VERSION_ARCH.deb of
# what `cmake --install` puts in place. Its library dependencies are read off
# the executable by dpkg-shlibdeps; what the program only loads at run time
# is recommended by name.
set(CPACK_PACKAGE_NAME ostrel-gif-maker)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ostrel")
set(CPACK_PACKAGE_CONTACT "Ostrel Gif Maker developers <gif-maker@ostrel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record a rectangle of the screen as an animated GIF")
set(CPACK_PACKAGE_DESCRIPTION
    "Records what happens inside a chosen rectangle of the screen and saves it\n"
    "as an animated GIF: F2 starts, F3 stops, from any application. Needs an\n"
    "X11 session (or XWayland).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The dialog font the windows are laid out for; image formats beyond the
# toolkit's own (TIFF frames).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-image-formats-plugins")
include(CPack)
