# The crash test runs a small program that installs the crash reporter and then crashes.
kestova_add_helper(kestova_crash_helper ${CMAKE_CURRENT_LIST_DIR}/crashreporter_helper.cpp kestova_lib)
add_dependencies(tst_crashreporter kestova_crash_helper)
target_compile_definitions(tst_crashreporter PRIVATE KESTOVA_CRASH_HELPER="$<TARGET_FILE:kestova_crash_helper>"
    KESTOVA_SYMBOLISE_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/symbolise-crash.py")
