velmorant_fuzz_target(json SOURCE ${CMAKE_CURRENT_LIST_DIR}/json_fuzz.cpp LIBS arch)
