list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sendratestream.h
  ${CMAKE_CURRENT_LIST_DIR}/sendratestream.cpp
)
