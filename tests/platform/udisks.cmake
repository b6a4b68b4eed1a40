# The relabel tests start a private bus and the fake udisks2 service.
target_compile_definitions(tst_udisksrename PRIVATE FAKE_UDISKS_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/fake_udisks.py")
