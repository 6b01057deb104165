# Records and texts without widgets (new lower tier).
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/makerwebsite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shownpath.cpp
)
