velmorant_fuzz_target(listing SOURCE ${CMAKE_CURRENT_LIST_DIR}/listing_fuzz.cpp LIBS apiclient OpenSSL::Crypto)
