if (NOT QEL_BUILD_TESTS)
    return()
endif()

enable_testing()
find_package (GTest REQUIRED)
include (GoogleTest)

# The test programs with many sources read JUCE's headers from one precompiled header (made for
# the unit tests) and are compiled in batches of six sources (unity builds): the framework's and
# GoogleTest's inline code is then generated once per batch rather than once per source. Every
# source is included by its batch's file, so GCC takes the fixtures in anonymous namespaces for
# ones defined in a header (-Wsubobject-linkage), which they are not.
function (qel_compile_in_batches target)
    set_target_properties (${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    target_compile_options (${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# A GoogleTest program over the core library, its tests discovered for CTest. The unit tests make
# the precompiled header; the other programs reuse it. Every program's tests are discovered with
# NO_PRETTY_VALUES: a CTest name is then the GoogleTest name alone (a table's cases named by its
# name generator), without the printed parameter, and can be given to `ctest -R` as it stands.
function (qel_add_test_program target)
    add_executable (${target} ${ARGN})
    qel_link_core (${target})
    target_include_directories (${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    target_link_libraries (${target} PRIVATE GTest::gtest)
    gtest_discover_tests (${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
                          PROPERTIES TIMEOUT 300 ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")
    if (target STREQUAL "qel_unit_tests")
        target_precompile_headers (${target} PRIVATE ${QEL_PRECOMPILED_HEADERS})
    else()
        target_precompile_headers (${target} REUSE_FROM qel_unit_tests)
    endif()
    qel_compile_in_batches (${target})
endfunction()

# Unit and engine-level tests: every tests/unit/*.cpp, linked against the core library.
file (GLOB QEL_UNIT_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.cpp")
qel_add_test_program (qel_unit_tests ${QEL_UNIT_TEST_SOURCES} tests/support/TestMain.cpp tests/support/AllocationCounter.cpp)

# Widget tests: every tests/ui/*.cpp. They render components into images and need a message
# manager but no display.
file (GLOB QEL_UI_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/ui/*.cpp")
qel_add_test_program (qel_ui_tests ${QEL_UI_TEST_SOURCES} tests/support/TestMain.cpp)

# Editor tests: every tests/editor/*.cpp. The editor is built for a processor and driven through
# its controls; a message manager is needed, a display only by the tests that put the editor in a
# window (they skip without one).
file (GLOB QEL_EDITOR_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/*.cpp")
qel_add_test_program (qel_editor_tests ${QEL_EDITOR_TEST_SOURCES} tests/support/TestMain.cpp
                      tests/support/X11ParentWindow.cpp)
target_link_libraries (qel_editor_tests PRIVATE X11)

# Pictures of the whole editor at scales 1 and 2 with two colour themes and with the preset
# browser open (that one needs an X display), written as PNG files into <build>/screenshots by
# `cmake --build <build> --target editor_screenshots` (also a test, run under xvfb-run).
find_package (X11 REQUIRED)
add_executable (qel_editor_screenshots tests/editor/tools/EditorScreenshots.cpp tests/support/X11ParentWindow.cpp)
qel_link_core (qel_editor_screenshots)
target_include_directories (qel_editor_screenshots PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries (qel_editor_screenshots PRIVATE X11::X11)
add_custom_target (editor_screenshots
                   COMMAND qel_editor_screenshots "${CMAKE_CURRENT_BINARY_DIR}/screenshots"
                   DEPENDS qel_editor_screenshots
                   COMMENT "Writing editor screenshots to ${CMAKE_CURRENT_BINARY_DIR}/screenshots"
                   VERBATIM)
add_test (NAME EditorScreenshots.WritesTheWholeEditorAtScales1And2InTwoThemes
          COMMAND qel_editor_screenshots "${CMAKE_CURRENT_BINARY_DIR}/screenshots")
set_tests_properties (EditorScreenshots.WritesTheWholeEditorAtScales1And2InTwoThemes PROPERTIES
                      ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")

# What an open editor costs while the transport runs (not a test: it measures time). Run under
# xvfb-run: `qel_editor_idle_cpu 1 10`, `qel_editor_idle_cpu 2 10`, `qel_editor_idle_cpu 1 10 --no-editor`.
add_executable (qel_editor_idle_cpu tests/editor/tools/EditorIdleCpu.cpp tests/support/X11ParentWindow.cpp)
qel_link_core (qel_editor_idle_cpu)
target_include_directories (qel_editor_idle_cpu PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries (qel_editor_idle_cpu PRIVATE X11::X11)

# Pictures for people: every widget in its states at scale 1 and 2, written as PNG files into
# <build>/gallery by `cmake --build <build> --target gallery` (also run as a test).
add_executable (qel_gallery tests/gallery/Gallery.cpp)
qel_link_core (qel_gallery)
target_include_directories (qel_gallery PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
add_custom_target (gallery
                   COMMAND qel_gallery "${CMAKE_CURRENT_BINARY_DIR}/gallery"
                   DEPENDS qel_gallery
                   COMMENT "Writing the widget gallery to ${CMAKE_CURRENT_BINARY_DIR}/gallery"
                   VERBATIM)
add_test (NAME Gallery.WritesEveryWidgetAtScales1And2
          COMMAND qel_gallery "${CMAKE_CURRENT_BINARY_DIR}/gallery")
set_tests_properties (Gallery.WritesEveryWidgetAtScales1And2 PROPERTIES
                      ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")

# The preset browser, preset bar, preset menu, toolbar and colour-theme dialog: catalogue, file
# commands and the components driven as a user would over a temporary HOME (needs a display:
# scripts/test.sh runs ctest under xvfb-run).
file (GLOB QEL_PRESET_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/presets/*.cpp")
qel_add_test_program (qel_preset_tests ${QEL_PRESET_TEST_SOURCES})
target_link_libraries (qel_preset_tests PRIVATE X11)

# Pictures of the open browser for people to look at: <build>/screenshots/browser-*.png.
add_executable (qel_browser_screenshots tests/presets/screenshots/BrowserScreenshots.cpp)
qel_link_core (qel_browser_screenshots)
target_include_directories (qel_browser_screenshots PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries (qel_browser_screenshots PRIVATE X11)
add_test (NAME BrowserScreenshots.WritesPicturesOfTheOpenBrowser
          COMMAND qel_browser_screenshots "${CMAKE_BINARY_DIR}/screenshots")
set_tests_properties (BrowserScreenshots.WritesPicturesOfTheOpenBrowser PROPERTIES TIMEOUT 300
                      ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")

# Pictures of the preset bar with the toolbar, the open preset menu and the colour-theme dialog:
# <build>/screenshots/toolbar@1x.png and the others named in the program.
add_executable (qel_bar_screenshots tests/presets/screenshots/BarScreenshots.cpp)
qel_link_core (qel_bar_screenshots)
target_include_directories (qel_bar_screenshots PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries (qel_bar_screenshots PRIVATE X11)
add_test (NAME BarScreenshots.WritesPicturesOfTheToolbarMenuAndColourDialog
          COMMAND qel_bar_screenshots "${CMAKE_BINARY_DIR}/screenshots")
set_tests_properties (BarScreenshots.WritesPicturesOfTheToolbarMenuAndColourDialog PROPERTIES TIMEOUT 300
                      ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")

# The controllers' latest-value slots, the controller map and the current program's name on real
# threads, compiled alone (no framework) with ThreadSanitizer.
if (QEL_BUILD_SANITIZER_TESTS)
    add_executable (qel_tsan_tests tests/unit/MidiQueueThreads.cpp tests/unit/LockedValueThreads.cpp)
    target_include_directories (qel_tsan_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/source")
    target_compile_options (qel_tsan_tests PRIVATE -fsanitize=thread -g -O1)
    target_link_options (qel_tsan_tests PRIVATE -fsanitize=thread)
    target_link_libraries (qel_tsan_tests PRIVATE GTest::gtest GTest::gtest_main)
    gtest_discover_tests (qel_tsan_tests TEST_PREFIX "ThreadSanitizer." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
                          PROPERTIES TIMEOUT 300 ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()

# The patched TextEditor (cmake/PatchedJuceTextEditor.cmake) wrapping a word longer than a line
# in a centred or bottom-justified editor, under valgrind: it must read nothing past the word.
if (QEL_BUILD_SANITIZER_TESTS)
    find_program (QEL_VALGRIND valgrind REQUIRED)
    add_executable (qel_text_editor_memory tests/ui/tools/CentredLongWordEditor.cpp)
    qel_link_core (qel_text_editor_memory)
    add_test (NAME TextEditorMemory.ALongWordInACentredEditorIsReadOnlyWithinItself
              COMMAND "${QEL_VALGRIND}" --error-exitcode=1 --leak-check=no $<TARGET_FILE:qel_text_editor_memory>)
    set_tests_properties (TextEditorMemory.ALongWordInACentredEditorIsReadOnlyWithinItself PROPERTIES TIMEOUT 300
                          ENVIRONMENT_MODIFICATION "${QEL_TEST_ENVIRONMENT_MODIFICATION}")
endif()

# Host-level tests of the built deliverables, sanitizer runs and fuzz targets.
include (tests/host/HostTests.cmake OPTIONAL)
include (cmake/Fuzz.cmake OPTIONAL)
