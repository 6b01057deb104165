# Watch folders without widgets: the scheduler and its sync pass, the planner, its paths, the
# store, the timing rules, and the list's model, cells and filter.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pathindex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncexpiry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncfolderscheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncpass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncpaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncplanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldercurrentform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldersfilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldersmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldersnapshotfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderstorewriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldertiming.cpp
)
