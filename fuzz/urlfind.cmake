# The URL cutter at every pattern hit, and whole buffer scans with a recording host.
tk_add_fuzzer(fuzz_url_extract SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_url_extract.cpp LIBS tk_urlfind)
target_include_directories(fuzz_url_extract PRIVATE ${PROJECT_SOURCE_DIR}/tests)
tk_add_fuzzer(fuzz_scan_buffer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_scan_buffer.cpp LIBS tk_urlfind)
target_include_directories(fuzz_scan_buffer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
