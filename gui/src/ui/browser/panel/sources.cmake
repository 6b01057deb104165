# The Location panel and its selector.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/locationcombobox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationcontrols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationpanel.cpp
)
