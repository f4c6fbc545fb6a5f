# libFuzzer targets for the outside input the plug-in reads: host state blocks and preset files.
#
# libFuzzer needs clang, and the code under test (ours and the framework's) compiled with
# AddressSanitizer, UndefinedBehaviorSanitizer and coverage instrumentation. The main build may
# use another compiler, so the fuzz targets come from a second configure of this same project
# (an external project in <build>/fuzz) with clang-14 and QEL_FUZZ_ONLY=ON: there the core
# library is instrumented and only the fuzz executables are built. The main build then runs
# each target for a bounded time on the seed corpus as a test.

set (QEL_FUZZ_TARGETS state_block preset_file)
set (QEL_FUZZ_SOURCE_state_block tests/fuzz/FuzzStateBlock.cpp)
set (QEL_FUZZ_SOURCE_preset_file tests/fuzz/FuzzPresetFile.cpp)

#===============================================================================
# Inside the instrumented configure: the fuzz executables only.
if (QEL_FUZZ_ONLY)
    # Optimised at -O1 with line tables only, as libFuzzer targets usually are: every report still
    # names its file and line, and the instrumented build (the framework's modules included)
    # takes far less time than at -O3 with full debug information.
    set_property (TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS "")
    set (CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG")
    set (CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")
    set (QEL_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                             -gline-tables-only)
    target_compile_options (QelVeskX PRIVATE ${QEL_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link
        "-fsanitize-coverage-ignorelist=${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/coverage-ignore.txt")

    foreach (name IN LISTS QEL_FUZZ_TARGETS)
        add_executable (qel_fuzz_${name} ${QEL_FUZZ_SOURCE_${name}})
        qel_link_core (qel_fuzz_${name})
        target_include_directories (qel_fuzz_${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
        target_compile_options (qel_fuzz_${name} PRIVATE ${QEL_FUZZ_SANITIZERS} -fsanitize=fuzzer)
        target_link_options (qel_fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    endforeach()
    return()
endif()

if (NOT QEL_BUILD_FUZZERS)
    return()
endif()

#===============================================================================
# In the main build: build the instrumented configure, and run its targets as tests.
find_program (QEL_FUZZ_CC clang-14)
find_program (QEL_FUZZ_CXX clang++-14)
if (NOT QEL_FUZZ_CC OR NOT QEL_FUZZ_CXX)
    message (FATAL_ERROR "QEL_BUILD_FUZZERS needs clang-14 and libclang-rt-14-dev (scripts/install-deps.sh --tests)")
endif()

set (QEL_FUZZ_SECONDS 45 CACHE STRING "How long each fuzz target runs as a test, in seconds")
cmake_host_system_information (RESULT QEL_FUZZ_DEFAULT_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
if (QEL_FUZZ_DEFAULT_JOBS GREATER 4)
    set (QEL_FUZZ_DEFAULT_JOBS 4)
endif()
set (QEL_FUZZ_BUILD_JOBS ${QEL_FUZZ_DEFAULT_JOBS} CACHE STRING "Parallel jobs of the instrumented fuzz build")

set (QEL_FUZZ_BINARY_DIR "${CMAKE_BINARY_DIR}/fuzz")
set (QEL_FUZZ_EXECUTABLES)
foreach (name IN LISTS QEL_FUZZ_TARGETS)
    list (APPEND QEL_FUZZ_EXECUTABLES qel_fuzz_${name})
endforeach()

include (ExternalProject)
ExternalProject_Add (qel_fuzzers
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${QEL_FUZZ_BINARY_DIR}"
    CMAKE_ARGS
        -DCMAKE_C_COMPILER=${QEL_FUZZ_CC}
        -DCMAKE_CXX_COMPILER=${QEL_FUZZ_CXX}
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
        -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
        -DQEL_FUZZ_ONLY=ON
        -DQEL_BUILD_TESTS=ON
        -DQEL_BUILD_BENCHMARKS=OFF
        -DQEL_BUILD_FUZZERS=OFF
        -DQEL_BUILD_SANITIZER_TESTS=OFF
        -DQEL_COPY_PLUGINS=OFF
        -DQEL_WARNINGS_AS_ERRORS=${QEL_WARNINGS_AS_ERRORS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build "${QEL_FUZZ_BINARY_DIR}" -j ${QEL_FUZZ_BUILD_JOBS} --target ${QEL_FUZZ_EXECUTABLES}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)

foreach (name IN LISTS QEL_FUZZ_TARGETS)
    # New inputs go to the build's own corpus; the committed seeds (valid documents of every
    # version, from scripts/make-fuzz-seeds.py) and past findings are only read.
    set (corpus "${CMAKE_BINARY_DIR}/fuzz-corpus/${name}")
    set (artifacts "${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}/")
    file (MAKE_DIRECTORY "${corpus}" "${artifacts}")
    add_test (NAME Fuzz.${name}
              COMMAND "${QEL_FUZZ_BINARY_DIR}/qel_fuzz_${name}"
                      -max_total_time=${QEL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=65536
                      -print_final_stats=1 "-dict=${CMAKE_SOURCE_DIR}/tests/fuzz/documents.dict"
                      "-artifact_prefix=${artifacts}"
                      "${corpus}" "${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}"
                      "${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/${name}")
    set_tests_properties (Fuzz.${name} PROPERTIES
        TIMEOUT 240
        LABELS fuzz
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endforeach()
