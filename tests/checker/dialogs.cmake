# The checker's dialogs and string tables. A small host program carries the
# checker's own resources and opens one dialog per run; the tests drive it.
add_executable(dialog_host WIN32 dialog_host.cpp ${CMAKE_SOURCE_DIR}/resources/vetrago.rc)
zivo_gui_program(dialog_host)
target_link_libraries(dialog_host PRIVATE vetrago_core)

# No machine state: the string tables are read from the built Vetrago.exe and each
# dialog belongs to its own host process, so these run in parallel.
add_executable(dialog_test dialog_test.cpp dialog_strings_test.cpp)
target_link_libraries(dialog_test PRIVATE zivo_testsupport GTest::gtest_main vetrago_core)
target_include_directories(dialog_test PRIVATE ${ZIVO_RC_INCLUDES})
add_dependencies(dialog_test dialog_host Vetrago)

# Wine derives a program's user-interface language from LC_ALL of its Unix
# process, and a Windows parent cannot set that for its child: each language's
# dialog cases run with their own locale, everything else under English.
if(ZIVO_CAN_RUN_TESTS)
  foreach(run "-German/*:Russian/*=C.UTF-8" "German/*=de_DE.UTF-8" "Russian/*=ru_RU.UTF-8")
    string(REPLACE "=" ";" run "${run}")
    list(GET run 0 filter)
    list(GET run 1 locale)
    zivo_discover_both_builds(dialog_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         TEST_FILTER "${filter}"
                         PROPERTIES TIMEOUT 120 ENVIRONMENT "LC_ALL=${locale}")
  endforeach()
endif()
