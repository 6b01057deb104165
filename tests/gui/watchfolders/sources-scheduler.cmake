# The scheduler and its sync pass against two stand-in instances.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../sendreceive/startfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/schedulerfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncfolderscheduler_test.cpp
)
cmake_language(DEFER CALL target_link_libraries gui_watchfolders_tests PRIVATE test_support)
cmake_language(DEFER CALL add_dependencies gui_watchfolders_tests velmorant-embedded-server)
# The soak: many files over many passes, run on its own with the server tests.
list(APPEND GUI_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/syncsoak_test.cpp)
cmake_language(DEFER CALL add_test NAME gui_watchfolders_soak
  COMMAND gui_watchfolders_tests --gtest_brief=1 --gtest_filter=SyncSoak.*)
cmake_language(DEFER CALL set_tests_properties gui_watchfolders_soak PROPERTIES LABELS server TIMEOUT 900
  ENVIRONMENT "VELMORANT_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QT_QPA_PLATFORM=offscreen;VELMORANT_SOAK_TESTS=1")
cmake_language(DEFER CALL velmorant_sanitizer_env gui_watchfolders_soak)
