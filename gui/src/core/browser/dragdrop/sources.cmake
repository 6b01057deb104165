# What a drag carries and how it looks.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/browserdragpayload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdragpixmap.cpp
)
