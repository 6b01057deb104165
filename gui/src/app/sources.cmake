# The application object and what the entry shows; main.cpp itself builds the executable.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/allocatorsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launchfailurebox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memorytrimmer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/userinterfaceseams.cpp
)
