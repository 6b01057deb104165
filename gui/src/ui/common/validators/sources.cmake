# Shared widgets of the client: input validators.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/commaseparatedextensionsvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commaseparatedpathandextensionsvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/durationvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emailvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filenamevalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostnamevalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationnamevalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/namevalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/netsharepathvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/netshareusernamevalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nonemptyvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratevalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/s3pathvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxnamevalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedlinkvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stringlengthvalidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validator.cpp
)
