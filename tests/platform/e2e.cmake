# Helper of the end-to-end step (.ci/steps/20-e2e.sh): seeds and reads Kestova's stored defaults.
kestova_add_helper(kestova_e2e_defaults ${CMAKE_CURRENT_SOURCE_DIR}/e2e_defaults.cpp kestova_lib)
