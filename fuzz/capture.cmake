tk_add_fuzzer(fuzz_frame SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_frame.cpp LIBS tk_capture)
