# SPDX-License-Identifier: MIT
# `cmake --install` and the Debian package made by CPack: the application with its desktop entry and icon.
# The server is installed and run on its own (docs/server.md); the tests and benchmarks are not installed.
include(GNUInstallDirs)

install(TARGETS quillora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT application)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/data/quillora.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT application)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/data/quillora.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT application)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillora)
set(CPACK_PACKAGE_VENDOR Quillora)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Push-to-talk dictation")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL application)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillora <support@quillora.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries from dpkg-shlibdeps; beside them the plugins Qt loads (SVG icons, audio) and xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libqt6multimedia6, xdg-utils")
# The wordmark's rounded font; without it the wordmark falls back to the system's sans font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core, gnome-keyring | keepassxc | kwalletmanager, fonts-quicksand")
include(CPack)
