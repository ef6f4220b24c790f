# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it
# (scripts/package). Included from the top-level CMakeLists.txt after every target exists.
include(GNUInstallDirs)

set(QEV_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS qev-player qev-provider qev-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The installed player reads its defaults from share/qev-player/.env (see QEV_INSTALLED_CONFIG_DIR
# in src/CMakeLists.txt); bin/ holds programs only.
install(FILES ${CMAKE_SOURCE_DIR}/.env DESTINATION ${CMAKE_INSTALL_DATADIR}/qev-player)

install(FILES ${QEV_PACKAGING_DIR}/${QEV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QEV_PACKAGING_DIR}/${QEV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Rendered by scripts/render-assets: hicolor/<size>/apps/<id>.png and scalable/apps/<id>.svg.
install(DIRECTORY ${QEV_PACKAGING_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qev-player)
set(CPACK_PACKAGE_VENDOR "The QEV Player developers")
# No project address yet: example.org stands in for the mail address the Maintainer field asks for.
set(CPACK_PACKAGE_CONTACT "The QEV Player developers <qev-player@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IPTV player for M3U playlists and Xtream Codes accounts")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "QEV Player builds a catalogue of live channels, movies and series from\n"
    "the IPTV playlists the user brings (M3U addresses or Xtream Codes\n"
    "accounts) and plays them with libmpv. The package also holds qev-provider,\n"
    "a local stand-in service for trying the player, and qev-inspect, which\n"
    "prints what the player makes of a playlist.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked, so dpkg-shlibdeps cannot see them: the QML modules
# the interface imports (with the modules they import in turn), the SVG image reader and the
# SQLite driver of the programme guides.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
    qml6-module-qtquick-templates libqt6svg6 libqt6sql6-sqlite)
# The interface's font, and the native display plugin on Wayland desktops (X11 is in libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-roboto, qt6-wayland")
# qev-provider makes its demo media with ffmpeg.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg")
include(CPack)
