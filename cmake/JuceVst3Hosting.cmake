# JUCE's modules with VST3 hosting switched on, compiled once for every program that loads the
# built VST3 bundle from outside as a DAW does (the VST3 host tests and the VST3 bench host).
# These programs do not link the core: they see the plug-in only through the bundle.
include_guard (GLOBAL)

add_library (qel_juce_vst3_hosting STATIC)
target_link_libraries (qel_juce_vst3_hosting
    PRIVATE
        juce::juce_audio_processors
        $<$<TARGET_EXISTS:juce_vst2_sdk>:juce_vst2_sdk>
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
target_compile_definitions (qel_juce_vst3_hosting
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_MODAL_LOOPS_PERMITTED=1
    # The programs see the modules' headers exactly as the modules were compiled.
    INTERFACE
        $<TARGET_PROPERTY:qel_juce_vst3_hosting,COMPILE_DEFINITIONS>)
target_include_directories (qel_juce_vst3_hosting
    INTERFACE $<TARGET_PROPERTY:qel_juce_vst3_hosting,INCLUDE_DIRECTORIES>)
qel_juce_headers_as_system_headers (qel_juce_vst3_hosting PUBLIC)
