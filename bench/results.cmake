# The result list: rebuilding every row of a full list, filling it, and testing it.
add_executable(bench_results ${CMAKE_CURRENT_SOURCE_DIR}/bench_results.cpp)
tk_warnings(bench_results)
target_link_libraries(bench_results PRIVATE benchmark::benchmark tk_results tk_player)
