# The crash test runs a small program that installs the crash reporter and then crashes.
add_executable(kestova_crash_helper ${CMAKE_CURRENT_LIST_DIR}/crashreporter_helper.cpp)
target_compile_options(kestova_crash_helper PRIVATE ${KESTOVA_WARNINGS})
target_link_libraries(kestova_crash_helper PRIVATE kestova_lib)
add_dependencies(tst_crashreporter kestova_crash_helper)
target_compile_definitions(tst_crashreporter PRIVATE KESTOVA_CRASH_HELPER="$<TARGET_FILE:kestova_crash_helper>"
    KESTOVA_SYMBOLISE_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/symbolise-crash.py")
