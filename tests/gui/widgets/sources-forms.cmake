list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/formstestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkurl_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratetext_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validators_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/multistate_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatelineedit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validatedlineedit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogframe_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialoggeometry_test.cpp
)
