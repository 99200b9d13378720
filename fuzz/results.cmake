tk_add_fuzzer(fuzz_chunked_body SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_chunked_body.cpp
              LIBS tk_results)
tk_add_fuzzer(fuzz_segment_order SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_segment_order.cpp
              LIBS tk_results)
