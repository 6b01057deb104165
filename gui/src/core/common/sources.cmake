# Services without widgets (new lower tier).
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/damagedcopy.cpp
)
