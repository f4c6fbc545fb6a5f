# Host-level tests: load the BUILT deliverables the way hosts do and check what each plug-in
# interface layer publishes. Included by cmake/Tests.cmake (GoogleTest is already found there).

option (QEL_BUILD_SANITIZER_TESTS "Also run memory checks of the hosted deliverables (valgrind)" OFF)

set (QEL_HOST_TEST_DIR "${CMAKE_CURRENT_LIST_DIR}")

find_package (X11 REQUIRED)

# --- VST3, through JUCE's own VST3 hosting --------------------------------------------------
# A host of its own over JUCE's modules built with VST3 hosting (shared with the VST3 bench host):
# it does not link the core, so it sees the plug-in only through the bundle.
include ("${CMAKE_SOURCE_DIR}/cmake/JuceVst3Hosting.cmake")
juce_add_console_app (qel_vst3_host_tests PRODUCT_NAME "qel_vst3_host_tests")
target_sources (qel_vst3_host_tests PRIVATE
    "${QEL_HOST_TEST_DIR}/Vst3HostTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/X11ParentWindow.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp")
target_include_directories (qel_vst3_host_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions (qel_vst3_host_tests PRIVATE
    # The bundle folder QEL-Vesk-X.vst3 holds Contents/x86_64-linux/QEL-Vesk-X.so.
    "QEL_VST3_BUNDLE=\"$<TARGET_GENEX_EVAL:QelVeskX_VST3,$<TARGET_PROPERTY:QelVeskX_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\"")
target_link_libraries (qel_vst3_host_tests PRIVATE
    qel_juce_vst3_hosting
    GTest::gtest
    X11::X11)
add_dependencies (qel_vst3_host_tests QelVeskX_VST3)
gtest_discover_tests (qel_vst3_host_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
                      PROPERTIES TIMEOUT 300 ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")

# --- VST2, through a raw host of our own over fst's headers ----------------------------------
# Not through JUCE's VST2 hosting: with fst's flexible speaker array it sizes speaker
# arrangements wrongly and overflows the heap, which would hide the plug-in's own behaviour.
# A scanner of its own in a separate program: it unloads the library under a running instance.
add_executable (qel_vst2_unload_probe "${QEL_HOST_TEST_DIR}/Vst2UnloadProbe.cpp")
target_compile_options (qel_vst2_unload_probe PRIVATE -Wall -Wextra -Wno-deprecated-declarations -Wno-cpp)
target_link_libraries (qel_vst2_unload_probe PRIVATE ${CMAKE_DL_LIBS})
set_target_properties (qel_vst2_unload_probe PROPERTIES ENABLE_EXPORTS ON)

# A host in a separate program that closes the plug-in with its editor still open: a crash ends
# only that program, and the test counts the runs that crashed.
add_executable (qel_vst2_editor_close_probe
    "${QEL_HOST_TEST_DIR}/Vst2EditorCloseProbe.cpp"
    "${QEL_HOST_TEST_DIR}/Vst2Host.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/X11ParentWindow.cpp")
target_include_directories (qel_vst2_editor_close_probe PRIVATE "${QEL_HOST_TEST_DIR}" "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions (qel_vst2_editor_close_probe PRIVATE "QEL_VST2_LIBRARY=\"$<TARGET_FILE:QelVeskX_VST>\"")
target_compile_options (qel_vst2_editor_close_probe PRIVATE -Wall -Wextra -Wno-deprecated-declarations -Wno-cpp)
target_link_libraries (qel_vst2_editor_close_probe PRIVATE X11::X11 ${CMAKE_DL_LIBS})
add_dependencies (qel_vst2_editor_close_probe QelVeskX_VST)

add_executable (qel_vst2_host_tests
    "${QEL_HOST_TEST_DIR}/Vst2Host.cpp"
    "${QEL_HOST_TEST_DIR}/Vst2HostTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/X11ParentWindow.cpp")
target_include_directories (qel_vst2_host_tests PRIVATE "${QEL_HOST_TEST_DIR}" "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions (qel_vst2_host_tests PRIVATE
    "QEL_VST2_LIBRARY=\"$<TARGET_FILE:QelVeskX_VST>\""
    "QEL_VST2_UNLOAD_PROBE=\"$<TARGET_FILE:qel_vst2_unload_probe>\""
    "QEL_VST2_EDITOR_CLOSE_PROBE=\"$<TARGET_FILE:qel_vst2_editor_close_probe>\"")
# fst marks the opcodes and speaker types it has not documented as deprecated (and #warns about
# a few origins); the plug-in is built against the same names, so they are the right ones here.
target_compile_options (qel_vst2_host_tests PRIVATE -Wall -Wextra -Wno-deprecated-declarations -Wno-cpp)
target_link_libraries (qel_vst2_host_tests PRIVATE GTest::gtest GTest::gtest_main X11::X11 ${CMAKE_DL_LIBS})
add_dependencies (qel_vst2_host_tests QelVeskX_VST qel_vst2_unload_probe qel_vst2_editor_close_probe)
gtest_discover_tests (qel_vst2_host_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
                      PROPERTIES TIMEOUT 300 ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")

# --- Memory cleanliness of the VST2 build under a host ---------------------------------------
# The whole raw-host suite once under valgrind, on the normal Release library: hosts hand over
# speaker arrangements, chunks and buffers of their own, and the plug-in must neither read nor
# write past them. valgrind needs no second (sanitizer) build of JUCE. No suppressions: the
# plug-in's VST2 build, JUCE included, runs without a single report.
if (QEL_BUILD_SANITIZER_TESTS)
    find_program (QEL_VALGRIND valgrind REQUIRED)
    add_test (NAME Vst2HostMemory.PluginStaysMemoryCleanUnderValgrind
              COMMAND "${QEL_VALGRIND}" --error-exitcode=1 --leak-check=no
                      $<TARGET_FILE:qel_vst2_host_tests>)
    set_tests_properties (Vst2HostMemory.PluginStaysMemoryCleanUnderValgrind PROPERTIES TIMEOUT 900
                          ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")
endif()

# --- VST3, through a raw host of our own on the SDK's interfaces ----------------------------
# Calls JUCE's VST3 hosting never makes (block lengths past the announced maximum, indices out
# of range, state streams read in pieces), straight into the built bundle. The SDK's interface
# ids come from its own sources, compiled here without warnings like JUCE's.
set (QEL_VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
set (QEL_VST3_SDK_SOURCES
    "${QEL_VST3_SDK_DIR}/pluginterfaces/base/funknown.cpp"
    "${QEL_VST3_SDK_DIR}/pluginterfaces/base/coreiids.cpp"
    "${QEL_VST3_SDK_DIR}/public.sdk/source/vst/vstinitiids.cpp")
set_source_files_properties (${QEL_VST3_SDK_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")
# It counts the heap calls of its audio thread and clicks into editors it opens in X11 windows.
add_executable (qel_vst3_raw_host_tests
    "${QEL_HOST_TEST_DIR}/Vst3RawHost.cpp"
    "${QEL_HOST_TEST_DIR}/Vst3RawHostTest.cpp"
    "${QEL_HOST_TEST_DIR}/X11PluginWindow.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/X11ParentWindow.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp"
    ${QEL_VST3_SDK_SOURCES})
target_include_directories (qel_vst3_raw_host_tests PRIVATE "${QEL_HOST_TEST_DIR}" "${CMAKE_SOURCE_DIR}/tests")
target_include_directories (qel_vst3_raw_host_tests SYSTEM PRIVATE "${QEL_VST3_SDK_DIR}")
target_compile_definitions (qel_vst3_raw_host_tests PRIVATE
    "QEL_VST3_BUNDLE=\"$<TARGET_GENEX_EVAL:QelVeskX_VST3,$<TARGET_PROPERTY:QelVeskX_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\"")
target_compile_options (qel_vst3_raw_host_tests PRIVATE -Wall -Wextra)
target_link_libraries (qel_vst3_raw_host_tests PRIVATE GTest::gtest GTest::gtest_main X11::X11 ${CMAKE_DL_LIBS})
add_dependencies (qel_vst3_raw_host_tests QelVeskX_VST3)
gtest_discover_tests (qel_vst3_raw_host_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
                      PROPERTIES TIMEOUT 300 ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")

# The raw VST3 suite once under valgrind, as the VST2 suite above: the plug-in's VST3 build must
# neither read nor write past its own buffers or the host's, whatever lengths and indices come in.
if (QEL_BUILD_SANITIZER_TESTS)
    add_test (NAME Vst3HostMemory.RawHostCallsStayMemoryCleanUnderValgrind
              COMMAND "${QEL_VALGRIND}" --error-exitcode=1 --leak-check=no
                      $<TARGET_FILE:qel_vst3_raw_host_tests>)
    set_tests_properties (Vst3HostMemory.RawHostCallsStayMemoryCleanUnderValgrind PROPERTIES TIMEOUT 900
                          ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")
endif()
