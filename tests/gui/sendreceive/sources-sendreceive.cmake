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
list(APPEND GUI_TEST_SOURCES
  # Test transfers: the menu's texts, the test file, the dialog; the link dialog.
  ${CMAKE_CURRENT_LIST_DIR}/testtransfer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createtransferfromlinkdialog_test.cpp
)
list(APPEND GUI_TEST_SOURCES
  # Test transfers and downloads from links on the page, against real servers.
  ${CMAKE_CURRENT_LIST_DIR}/sendreceivediagnosis_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkdownload_test.cpp
)
# The dialogs' designer forms, as the tests reach their fields.
cmake_language(DEFER CALL target_include_directories gui_sendreceive_tests PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
