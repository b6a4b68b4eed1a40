# Not a test by itself: .ci/steps/40-tray.sh runs it on a real X display with a real tray.
kestova_add_helper(statusbar_tray_probe ${CMAKE_CURRENT_LIST_DIR}/statusbar_tray_probe.cpp
    kestova_lib kestova_testsupport)
