# The plug-in's program code lives in one library, the JUCE plug-in's shared-code target
# (`QelVeskX`, aliased `qel_core`). The VST3 and VST2 wrappers, the CLAP layer, the tests and
# the benchmarks all link it, so every translation unit of ours is compiled exactly once.

set (QEL_PLUGIN_FORMATS VST3 VST)

juce_add_plugin (QelVeskX
    PRODUCT_NAME "QEL-Vesk-X"
    PLUGIN_NAME "QEL Vesk X"
    DESCRIPTION "QEL Vesk X"
    VERSION ${QEL_VERSION}
    COMPANY_NAME "QEL-Wenzorra"
    BUNDLE_ID "com.qel-wenzorra.vesk-x"
    PLUGIN_MANUFACTURER_CODE WENZ
    PLUGIN_CODE vekX
    FORMATS ${QEL_PLUGIN_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    VST2_CATEGORY kPlugCategEffect
    COPY_PLUGIN_AFTER_BUILD ${QEL_COPY_PLUGINS}
    VST3_COPY_DIR "$ENV{HOME}/.vst3"
    VST_COPY_DIR "$ENV{HOME}/.vst")

add_library (qel_core ALIAS QelVeskX)

include (cmake/PatchedJuceWrappers.cmake)
include (cmake/PatchedJuceTextEditor.cmake)

# Once loaded, the plug-in's code stays mapped: some hosts unload a library while an instance
# they created is still open (a scanner looking at the plug-in), and JUCE's message and timer
# threads would then run in unmapped code.
foreach (wrapper_target QelVeskX_VST3 QelVeskX_VST)
    target_link_options (${wrapper_target} PRIVATE "LINKER:-z,nodelete")
endforeach()

file (GLOB_RECURSE QEL_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.h")
target_sources (QelVeskX PRIVATE ${QEL_SOURCES})

include (cmake/Resources.cmake OPTIONAL)

target_compile_definitions (QelVeskX
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1)

target_include_directories (QelVeskX PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source")
qel_juce_headers_as_system_headers (QelVeskX PUBLIC)

target_compile_options (QelVeskX PRIVATE ${QEL_FP_FLAGS})

# Most of the compile time of our translation units goes into reading JUCE's headers; every
# target that compiles them reads the headers once, from a precompiled header. JUCE's own module
# sources set options of their own before they include the headers, so they go without it.
set (QEL_PRECOMPILED_HEADERS <juce_audio_processors/juce_audio_processors.h>)
target_precompile_headers (QelVeskX PRIVATE ${QEL_PRECOMPILED_HEADERS})
set_source_files_properties (${QEL_JUCE_MODULE_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

target_link_libraries (QelVeskX
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_gui_extra
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# Consumers of qel_core outside the plug-in wrappers (tests, benchmarks, the CLAP layer) see the
# same JUCE headers and configuration the core was compiled with, without compiling JUCE again.
function (qel_link_core target)
    target_link_libraries (${target} PRIVATE QelVeskX)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:QelVeskX,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:QelVeskX,COMPILE_DEFINITIONS>)
    target_compile_options (${target} PRIVATE ${QEL_FP_FLAGS})
endfunction()

if (EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/formats/clap/CMakeLists.txt")
    add_subdirectory (formats/clap)
endif()
