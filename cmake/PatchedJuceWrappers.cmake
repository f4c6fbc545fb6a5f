# Two faults of JUCE 7.0.5's plug-in wrappers are mended in copies of the wrapper sources made in
# the build folder; the installed JUCE files stay as they are, and the deliverables compile the
# copies instead of the originals:
#
# - VST3: the wrapper trusts the private-data length stored at the end of a state block the host
#   hands back, so a damaged length makes it read far outside the block.
# - VST2: built against fst's headers, the wrapper knows some requests only by numbers fst made
#   up; formats/vst2/Vst2Opcodes.h translates VST 2.4's own numbers before its dispatcher sees them.
# - VST3: the controller keeps a NaN that a host sets as a normalised value and reports it back.
# - VST2: a text for a parameter (effString2Parameter) is taken whatever it says: a null pointer,
#   an empty or non-numeric text sets the parameter to 0 and "nan" stores NaN.
#
# Every piece of text to patch must be found exactly once, otherwise the configure stops: a JUCE
# update must not drop a fix silently.

# Replaces the one occurrence of `anchor` in the variable `text_var` by `replacement`.
function (qel_patch_once text_var anchor replacement what)
    string (FIND "${${text_var}}" "${anchor}" first)
    string (FIND "${${text_var}}" "${anchor}" last REVERSE)
    if (first EQUAL -1 OR NOT first EQUAL last)
        message (FATAL_ERROR "Cannot patch JUCE (${what}): the text this build patches (written "
                             "for JUCE 7.0.5) is not found exactly once. Look at the new JUCE and "
                             "adapt the cmake/PatchedJuce*.cmake file that patches it.")
    endif()
    string (REPLACE "${anchor}" "${replacement}" patched "${${text_var}}")
    set (${text_var} "${patched}" PARENT_SCOPE)
endfunction()

# Writes `content` to `file` only when it changed, so that a new configure rebuilds nothing.
function (qel_write_if_changed file content)
    file (WRITE "${file}.new" "${content}")
    file (COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
    file (REMOVE "${file}.new")
endfunction()

# Reads JUCE's wrapper `wrapper` (relative to juce_audio_plugin_client) into `text_var` and finds
# the client source of `format` that includes it.
function (qel_read_juce_wrapper format wrapper text_var including_var)
    get_target_property (sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    set (including "")
    foreach (source IN LISTS sources)
        if (source MATCHES "/juce_audio_plugin_client_[A-Za-z0-9]+\\.cpp$")
            get_filename_component (client_dir "${source}" DIRECTORY)
            if (EXISTS "${client_dir}/${wrapper}")
                file (STRINGS "${source}" include_line REGEX "^#include \"${wrapper}\"")
                if (include_line)
                    set (including "${source}")
                endif()
            endif()
        endif()
    endforeach()
    if (including STREQUAL "")
        message (FATAL_ERROR "JUCE's ${format} client no longer includes ${wrapper}; adapt cmake/PatchedJuceWrappers.cmake.")
    endif()

    get_filename_component (client_dir "${including}" DIRECTORY)
    file (READ "${client_dir}/${wrapper}" text)
    string (REPLACE "\r\n" "\n" text "${text}")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${client_dir}/${wrapper}")
    set (${text_var} "${text}" PARENT_SCOPE)
    set (${including_var} "${including}" PARENT_SCOPE)
endfunction()

# Compiles the patched `text` of `wrapper` for `format` instead of JUCE's own.
function (qel_use_patched_juce_wrapper format wrapper text including)
    get_filename_component (client_dir "${including}" DIRECTORY)
    get_filename_component (including_name "${including}" NAME)
    get_filename_component (wrapper_dir "${wrapper}" DIRECTORY)
    set (patched_dir "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")

    qel_write_if_changed ("${patched_dir}/${wrapper}" "${text}")
    qel_write_if_changed ("${patched_dir}/${including_name}" "#include \"${wrapper}\"\n")

    get_target_property (sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list (REMOVE_ITEM sources "${including}")
    list (APPEND sources "${patched_dir}/${including_name}")
    set_property (TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${sources}")

    # The wrapper includes its neighbours as "../utility/...": they are found next to the original.
    # It stays JUCE's code, compiled without warnings like JUCE's own module sources.
    set_source_files_properties ("${patched_dir}/${including_name}" PROPERTIES
        COMPILE_OPTIONS "-iquote;${client_dir}/${wrapper_dir};-w")
endfunction()

#-------------------------------------------------------------------------------------------------
qel_read_juce_wrapper (VST3 "VST3/juce_VST3_Wrapper.cpp" vst3_text vst3_including)
qel_patch_once (vst3_text [[
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]] [[
                // The length comes from the host's block, so it is checked before it is used:
                // one that does not fit in front of the footer (with the zero marker before the
                // private data) is ignored, and the processor gets the block without the footer.
                const auto spaceBeforeFooter = size - jucePrivDataIdentifierSize - sizeof (uint64);

                if (spaceBeforeFooter < sizeof (uint64) || privateDataSize > spaceBeforeFooter - sizeof (uint64))
                {
                    size = spaceBeforeFooter;
                }
                else
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]] "VST3 private-data length")
qel_patch_once (vst3_text [[
        bool setNormalized (Vst::ParamValue v) override
        {
            v = jlimit (0.0, 1.0, v);
]] [[
        bool setNormalized (Vst::ParamValue v) override
        {
            // A value that is not a number is no value: neither this controller's copy nor the
            // processor's parameter takes it.
            if (! std::isfinite (v))
                return false;

            v = jlimit (0.0, 1.0, v);
]] "VST3 non-finite normalised values")
qel_use_patched_juce_wrapper (VST3 "VST3/juce_VST3_Wrapper.cpp" "${vst3_text}" "${vst3_including}")

#-------------------------------------------------------------------------------------------------
qel_read_juce_wrapper (VST "VST/juce_VST_Wrapper.cpp" vst2_text vst2_including)
qel_patch_once (vst2_text [[
class JuceVSTWrapper;
]] "
#include \"${PROJECT_SOURCE_DIR}/formats/vst2/Vst2Opcodes.h\"

class JuceVSTWrapper;
" "VST2 opcode translation header")
qel_patch_once (vst2_text [[
    static pointer_sized_int dispatcherCB (Vst2::AEffect* vstInterface, int32 opCode, int32 index,
                                           pointer_sized_int value, void* ptr, float opt)
    {
]] [[
    static pointer_sized_int dispatcherCB (Vst2::AEffect* vstInterface, int32 opCode, int32 index,
                                           pointer_sized_int value, void* ptr, float opt)
    {
        opCode = qel::vst2::toFstOpcode (opCode);
]] "VST2 opcode translation")
qel_patch_once (vst2_text [[
#include <juce_audio_processors/format_types/juce_VSTCommon.h>
]] "
#include <juce_audio_processors/format_types/juce_VSTCommon.h>
#include \"${PROJECT_SOURCE_DIR}/source/engine/plugin/QelParameterFloat.h\"
" "VST2 parameter text header")
qel_patch_once (vst2_text [[
    pointer_sized_int handleParameterValueForText (VstOpCodeArguments args)
    {
        if (auto* param = juceParameters.getParamForIndex (args.index))
        {
            if (! LegacyAudioParameter::isLegacy (param))
            {
                setValueAndNotifyIfChanged (*param, param->getValueForText (String::fromUTF8 ((char*) args.ptr)));
                return 1;
            }
        }

        return 0;
    }
]] [[
    // A null text only asks whether the parameter takes text at all. A text is taken only when
    // the parameter understands it; anything else answers 0 and leaves the value alone.
    pointer_sized_int handleParameterValueForText (VstOpCodeArguments args)
    {
        auto* param = dynamic_cast<QelParameterFloat*> (juceParameters.getParamForIndex (args.index));
        if (param == nullptr)
            return 0;

        if (args.ptr == nullptr)
            return 1;

        const auto normalised = param->getValueForTypedText (String::fromUTF8 ((const char*) args.ptr));
        if (! normalised.has_value())
            return 0;

        setValueAndNotifyIfChanged (*param, *normalised);
        return 1;
    }
]] "VST2 parameter text")
qel_use_patched_juce_wrapper (VST "VST/juce_VST_Wrapper.cpp" "${vst2_text}" "${vst2_including}")
