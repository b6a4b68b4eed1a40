# Not a test by itself: .ci/steps/51-settings-windows.sh runs it under Xvfb and openbox and reads the windows' state.
kestova_add_helper(settings_windows_probe ${CMAKE_CURRENT_LIST_DIR}/settings_windows_probe.cpp
    kestova_lib kestova_testsupport)
