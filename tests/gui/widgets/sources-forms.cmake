list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkurl_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratetext_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validators_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/multistate_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statuswidget_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatelineedit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validatedlineedit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogframe_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialoggeometry_test.cpp
)

# Screenshot program for the dialogs (not a test): run it under xvfb-run.
if(NOT TARGET dialoggallery)
  add_executable(dialoggallery ${CMAKE_CURRENT_LIST_DIR}/dialoggallery.cpp)
  target_link_libraries(dialoggallery PRIVATE velmorant_gui)
  target_compile_definitions(dialoggallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
endif()
