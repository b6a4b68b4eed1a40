# Renders the Settings window, the Assign Letter sheet and the Add Camera view to PNG files (run under Xvfb by CI).
kestova_add_helper(kestova_settings_looks ${CMAKE_CURRENT_LIST_DIR}/settings_looks.cpp kestova_lib kestova_testsupport)
