# The file browser's tree view, its delegate and the view's actions, drag and drop and
# refresh.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseractions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserdragdrop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseritemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserrefresh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsertreeview.cpp
)
