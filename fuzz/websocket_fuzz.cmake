velmorant_fuzz_target(websocket SOURCE ${CMAKE_CURRENT_LIST_DIR}/websocket_fuzz.cpp LIBS apisocket arch)
