# The main window, navigation bar and their pages, tray icon, about and licences boxes, and
# what it shows on the application's behalf.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/aboutdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/applicationpages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/closedwindowrelease.cpp
  ${CMAKE_CURRENT_LIST_DIR}/darkeneffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localserverlostdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loginstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindowlinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navbarmenustyle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navbarwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plaintextedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settingsdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/softwarelicensesdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trayicon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/welcomeinstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/welcomepage.cpp
)
