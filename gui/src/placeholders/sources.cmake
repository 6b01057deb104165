# Stand-ins for pages, services and parts of subsystems not built yet. One class per file pair;
# each goes when its real class lands.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/placeholderpage.cpp
)
