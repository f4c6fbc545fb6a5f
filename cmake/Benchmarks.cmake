if (NOT QEL_BUILD_BENCHMARKS)
    return()
endif()

find_package (benchmark REQUIRED)

file (GLOB QEL_BENCHMARK_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/*.cpp")
add_executable (qel_benchmarks ${QEL_BENCHMARK_SOURCES})
qel_link_core (qel_benchmarks)
target_include_directories (qel_benchmarks PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries (qel_benchmarks PRIVATE benchmark::benchmark benchmark::benchmark_main)
