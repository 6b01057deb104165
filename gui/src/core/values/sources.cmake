# Records that several subsystems share; no widgets.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderentry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderentrystream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldertimer.cpp
)
