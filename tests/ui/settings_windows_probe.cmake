# Not a test by itself: .ci/steps/51-settings-windows.sh runs it under Xvfb and openbox and reads the windows' state.
add_executable(settings_windows_probe ${CMAKE_CURRENT_LIST_DIR}/settings_windows_probe.cpp)
target_compile_options(settings_windows_probe PRIVATE ${KESTOVA_WARNINGS})
target_link_libraries(settings_windows_probe PRIVATE kestova_lib kestova_testsupport)
