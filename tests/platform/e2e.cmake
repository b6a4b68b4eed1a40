# Helper of the end-to-end step (.ci/steps/20-e2e.sh): seeds and reads Kestova's stored defaults.
add_executable(kestova_e2e_defaults ${CMAKE_CURRENT_SOURCE_DIR}/e2e_defaults.cpp)
target_compile_options(kestova_e2e_defaults PRIVATE ${KESTOVA_WARNINGS})
target_link_libraries(kestova_e2e_defaults PRIVATE kestova_lib)
