velmorant_fuzz_target(request SOURCE ${CMAKE_CURRENT_LIST_DIR}/request_fuzz.cpp LIBS velmorant_server)
