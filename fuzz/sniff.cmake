tk_add_fuzzer(fuzz_reply_framing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_reply_framing.cpp
              LIBS tk_sniff)
tk_add_fuzzer(fuzz_segment_order SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_segment_order.cpp
              LIBS tk_sniff)
