list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browsertestsupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apiconnectionthread_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apiselectionmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsermodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsernavigation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseroperations_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsertreeview_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileslistrequest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodelsizerequest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationpanel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationselector_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panelfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servercapabilities_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stallingproxy.cpp
  # A recording peer for checking the exact request texts.
  ${CMAKE_SOURCE_DIR}/tests/api/commandpeer.cpp
  ${CMAKE_SOURCE_DIR}/tests/api/transporttestsupport.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/browsergallery.cmake)
# Stand-in instances serve these tests.
cmake_language(DEFER CALL target_link_libraries gui_browser_tests PRIVATE test_support)
cmake_language(DEFER CALL target_include_directories gui_browser_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/api)
cmake_language(DEFER CALL add_dependencies gui_browser_tests velmorant-embedded-server)
