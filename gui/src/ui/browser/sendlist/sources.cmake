# The send side's list view and its labels.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/filessizelabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filestreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filetreepaddinglabel.cpp
)
