velmorant_fuzz_target(sandbox SOURCE ${CMAKE_CURRENT_LIST_DIR}/sandbox_fuzz.cpp LIBS velmorant_server)
