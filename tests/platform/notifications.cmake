# The stand-in notification server that tst_desktopnotifications runs on its private bus (and that end-to-end runs
# of kestova can use: see the comment at the top of fake_notifications.cpp).
kestova_add_helper(fake_notifications ${CMAKE_CURRENT_SOURCE_DIR}/fake_notifications.cpp Qt6::Core Qt6::DBus)

add_dependencies(tst_desktopnotifications fake_notifications)
target_compile_definitions(tst_desktopnotifications PRIVATE
    KESTOVA_FAKE_NOTIFICATIONS="$<TARGET_FILE:fake_notifications>")
