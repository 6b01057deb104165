# Shared widgets of the client. One source file per line.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/throbbericonbutton.cpp
)
