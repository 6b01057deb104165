list(APPEND APICLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/remotepath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/listingparser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/filelisting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/filesrcdata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/transportroute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sandboxmapping.cpp
)
