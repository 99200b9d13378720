# The URL finder's scan speed over generated traffic, beside a bare memmem scan.
add_executable(bench_urlfind ${CMAKE_CURRENT_SOURCE_DIR}/bench_urlfind.cpp)
tk_warnings(bench_urlfind)
target_link_libraries(bench_urlfind PRIVATE benchmark::benchmark tk_urlfind)
# The plain search kept beside the tests, for comparison.
target_include_directories(bench_urlfind PRIVATE ${PROJECT_SOURCE_DIR}/tests)
