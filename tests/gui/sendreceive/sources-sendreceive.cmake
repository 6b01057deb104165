list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  # The panels' surroundings: the embedded server, the Location model and a remote stand-in.
  ${CMAKE_CURRENT_LIST_DIR}/../browser/browsertestsupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../browser/panelfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sendreceivewidget_test.cpp
  # Drops that start transfers: the preview, the start queue and what the page reports.
  ${CMAKE_CURRENT_LIST_DIR}/sendreceivestart_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startoutcome_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferqueuereports_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstartdialog_test.cpp
)
cmake_language(DEFER CALL target_link_libraries gui_sendreceive_tests PRIVATE test_support)
cmake_language(DEFER CALL add_dependencies gui_sendreceive_tests velmorant-embedded-server)
