list(APPEND APICLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/remotepath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/listingparser.cpp
)
