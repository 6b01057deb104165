velmorant_fuzz_target(syncplanner SOURCE ${CMAKE_CURRENT_LIST_DIR}/syncplanner_fuzz.cpp LIBS velmorant_gui)
