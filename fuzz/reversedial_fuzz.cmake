velmorant_fuzz_target(reversedial SOURCE ${CMAKE_CURRENT_LIST_DIR}/reversedial_fuzz.cpp LIBS velmorant_server)
