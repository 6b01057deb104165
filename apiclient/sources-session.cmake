list(APPEND APICLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/apicall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apirequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apiresponse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apisession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serverinfo.cpp
)
