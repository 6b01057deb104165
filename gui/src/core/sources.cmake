list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/privatestring.cpp
)
