velmorant_fuzz_target(dataport SOURCE ${CMAKE_CURRENT_LIST_DIR}/dataport_fuzz.cpp LIBS velmorant_server)
