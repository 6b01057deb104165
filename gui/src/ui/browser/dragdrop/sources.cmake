# Drops on the browser.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/browserdrophandler.cpp
)
