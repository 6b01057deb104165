velmorant_fuzz_target(locations SOURCE ${CMAKE_CURRENT_LIST_DIR}/locations_fuzz.cpp LIBS velmorant_gui)
