add_executable(bench_capture ${CMAKE_CURRENT_SOURCE_DIR}/bench_capture.cpp)
tk_warnings(bench_capture)
target_link_libraries(bench_capture PRIVATE tk_capture benchmark::benchmark)
