# Not a test by itself: .ci/steps/40-tray.sh runs it on a real X display with a real tray.
add_executable(statusbar_tray_probe ${CMAKE_CURRENT_LIST_DIR}/statusbar_tray_probe.cpp)
target_compile_options(statusbar_tray_probe PRIVATE ${KESTOVA_WARNINGS})
target_link_libraries(statusbar_tray_probe PRIVATE kestova_lib kestova_testsupport)
