# The send and receive page: two Location panels side by side, the preview of a start, the test
# transfers of the diagnosis menu and the dialog that takes a pasted or received link.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/createtransferfromlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/links/sendreceivelinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sendreceiveinstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sendreceivewidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start/dropstarts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start/transferstarts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransfer/testtransfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransfer/testtransfermenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransfer/testtransferstartdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstartdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchlegs/watchfolderlegs.cpp
)
