# Locations: the list of servers, their records and application links. One source file per line.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/linkurl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logincredentials.cpp
)
