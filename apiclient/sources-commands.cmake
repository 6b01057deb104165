list(APPEND APICLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/requestparameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apifilesystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apitransfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/manifestpathsreader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apitokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apiconfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apisync.cpp
)
