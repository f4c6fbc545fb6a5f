if (NOT QEL_BUILD_BENCHMARKS)
    return()
endif()

find_package (benchmark REQUIRED)

file (GLOB QEL_BENCHMARK_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/*.cpp")
add_executable (qel_benchmarks ${QEL_BENCHMARK_SOURCES})
qel_link_core (qel_benchmarks)
target_include_directories (qel_benchmarks PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries (qel_benchmarks PRIVATE benchmark::benchmark benchmark::benchmark_main)
# The preset browser's rows put a window on the display (run them under xvfb-run); a bare X
# server needs the window-manager atoms created first.
target_link_libraries (qel_benchmarks PRIVATE X11)

# The built VST3 bundle measured from outside, through JUCE's VST3 hosting as a DAW runs it
# (scripts/bench.sh compares it with today's main and with a peer plug-in). Like the VST3 host
# tests, whose build of JUCE's modules with hosting switched on it shares, it does not link the
# core: it sees the plug-in only through a bundle.
include ("${CMAKE_SOURCE_DIR}/cmake/JuceVst3Hosting.cmake")
juce_add_console_app (qel_vst3_bench PRODUCT_NAME "qel_vst3_bench")
target_sources (qel_vst3_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/vst3/Vst3Bench.cpp")
target_include_directories (qel_vst3_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_compile_definitions (qel_vst3_bench PRIVATE
    "QEL_VST3_BUNDLE=\"$<TARGET_GENEX_EVAL:QelVeskX_VST3,$<TARGET_PROPERTY:QelVeskX_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\"")
target_link_libraries (qel_vst3_bench PRIVATE qel_juce_vst3_hosting)
add_dependencies (qel_vst3_bench QelVeskX_VST3)
