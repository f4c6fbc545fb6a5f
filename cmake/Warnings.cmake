# Warnings: JUCE's recommended set on everything we write, none from code we do not maintain.
#
# Third-party code is JUCE's module sources, our patched copies of JUCE's plug-in wrappers and of
# its TextEditor, and fst's VST2 headers. The module sources and the patched copies (the wrapper
# copies are, in the plug-in, the only units that include fst's headers) are compiled with -w, and our own sources read JUCE's headers as
# system headers, so the build output shows only warnings we can act on. fst's headers also
# #warn about their origins, which even a system header prints: the test hosts that include them
# add -Wno-cpp (tests/host/HostTests.cmake).
#
# With QEL_WARNINGS_AS_ERRORS (scripts/test.sh, and so CI) a warning in our code fails the build.

if (QEL_WARNINGS_AS_ERRORS)
    add_compile_options (-Werror)
endif()

# JUCE's own translation units; every target that compiles one of them (the core, the plug-in
# wrappers, the VST3 hosting library) lives in this directory, where these properties apply.
file (GLOB QEL_JUCE_MODULE_SOURCES "${JUCE_MODULES_DIR}/*/*.cpp")
set_property (SOURCE ${QEL_JUCE_MODULE_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -w)

# Applied to every target that reads JUCE's headers from the modules folder.
function (qel_juce_headers_as_system_headers target scope)
    target_include_directories (${target} SYSTEM ${scope} "${JUCE_MODULES_DIR}")
endfunction()
