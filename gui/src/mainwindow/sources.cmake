# The main window, navigation bar and their pages, tray icon, about and licences boxes, and what
# it shows on the application's behalf.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/aboutdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/activetransfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clientlicenses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/darkeneffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationcount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localserverlostdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindowlinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navbarmenustyle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navbarwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ownlinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plaintextedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settingsdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/softwarelicensesdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trayicon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/welcomepage.cpp
)

# The licence texts of the shipped components come from the system's package copyright files.
set(client_licence_texts ${CMAKE_CURRENT_BINARY_DIR}/generated/clientlicensetexts.cpp)
add_custom_command(
  OUTPUT ${client_licence_texts}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${client_licence_texts} -P ${CMAKE_CURRENT_LIST_DIR}/writeclientlicenses.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/writeclientlicenses.cmake
          /usr/share/doc/libssl3/copyright /usr/share/doc/libqt6core6/copyright
          /usr/share/doc/zlib1g/copyright /usr/share/doc/libboost-filesystem1.74.0/copyright
          /usr/share/doc/rapidjson-dev/copyright /usr/share/doc/fonts-roboto-unhinted/copyright
  COMMENT "Collecting the licence texts of the shipped components")
list(APPEND GUI_SOURCES ${client_licence_texts})
