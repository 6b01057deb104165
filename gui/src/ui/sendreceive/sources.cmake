# The send and receive page: two Location panels side by side, and the preview of a start.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/createtransferfromlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sendreceiveinstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sendreceivewidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstartdialog.cpp
)
