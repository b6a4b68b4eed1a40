# What `cmake --install` puts beside the binary so desktops find Kestova: its menu entry and its icon.
# include()d from src/CMakeLists.txt, next to the binary's own install rule.
include(GNUInstallDirs)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kestova.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kestova.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
