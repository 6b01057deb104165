# The send side's list of files: model and proxy.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/filesdatafromurls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesproxymodel.cpp
)
