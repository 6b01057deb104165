list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/coretestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apphelpers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asyncapirequest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embeddedserverlaunch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatestring_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ownercalls_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wakeupchannel_test.cpp
)
# The handle's tests launch the real embedded server.
cmake_language(DEFER CALL add_dependencies gui_core_tests velmorant-embedded-server)
