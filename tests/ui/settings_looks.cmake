# Renders the Settings window, the Assign Letter sheet and the Add Camera view to PNG files (run under Xvfb by CI).
add_executable(kestova_settings_looks ${CMAKE_CURRENT_LIST_DIR}/settings_looks.cpp)
target_compile_options(kestova_settings_looks PRIVATE ${KESTOVA_WARNINGS})
target_link_libraries(kestova_settings_looks PRIVATE kestova_lib kestova_testsupport)
