# Faults of JUCE 7.0.5's plug-in wrappers are mended in copies of the wrapper sources made in
# the build folder; the installed JUCE files stay as they are, and the deliverables compile the
# copies instead of the originals:
#
# - VST3: the wrapper trusts the private-data length stored at the end of a state block the host
#   hands back, so a damaged length makes it read far outside the block. It also processes blocks
#   longer than its buffers, throws on a parameter index out of range, reads a state stream that
#   arrives in several reads into the start of its block, and answers a refused state as loaded.
#   Closing one editor detached every open editor from a run loop the host shares between its
#   windows. Its process copied each bus's channel mapping for every block (in juce_VST3Common.h,
#   which the wrapper here includes from a patched copy).
#   Its controller keeps a NaN that a host sets as a normalised value and reports it back.
# - VST2: built against fst's headers, the wrapper knows some requests only by numbers fst made
#   up; formats/vst2/Vst2Opcodes.h translates VST 2.4's own numbers before its dispatcher sees them.
#   Its scratch channels for shared or missing outputs are made on the audio thread and overrun by
#   blocks longer than the size announced at resume: here they are made at resume, and only a
#   longer block goes through them in pieces, each seeing the host's position at its own first
#   frame. A pin's short label is terminated past fst's struct. A text for a parameter
#   (effString2Parameter) is taken whatever it says: a null pointer, an empty or non-numeric text
#   sets the parameter to 0 and "nan" stores NaN. effClose with the editor still open closes it
#   while the host's thread keeps JUCE's own message thread stopped, as effEditClose does, so
#   that thread no longer paints the editor's window while it is being destroyed.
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

# The processor answers whether it could load a state block (IQelStateReader); setState passes
# that answer on, so a host hears when a block was refused and the plug-in kept its state.
qel_patch_once (vst3_text [[
#include <juce_audio_processors/format_types/juce_VST3Common.h>
]] "
#include <juce_audio_processors/format_types/juce_VST3Common.h>
#include \"${PROJECT_SOURCE_DIR}/source/engine/plugin/QelInterfaces.h\"
" "VST3 state reader interface")
qel_patch_once (vst3_text [[
    void setStateInformation (const void* data, int sizeAsInt)
    {
]] [[
    // True when the processor took the block; false when it refused it and kept its state.
    bool setStateInformation (const void* data, int sizeAsInt)
    {
]] "VST3 state answer")
qel_patch_once (vst3_text [[
        if (size > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (size));
    }
]] [[
        if (size == 0)
            return false;

        if (auto* reader = dynamic_cast<IQelStateReader*> (pluginInstance))
            return reader->applyStateInformation (data, static_cast<int> (size));

        pluginInstance->setStateInformation (data, static_cast<int> (size));
        return true;
    }
]] "VST3 state answer from the processor")
qel_patch_once (vst3_text [[
    void loadStateData (const void* data, int size)
    {
       #if JUCE_VST3_CAN_REPLACE_VST2
        if (loadVST2CompatibleState ((const char*) data, size))
            return;
       #endif
        setStateInformation (data, size);
    }
]] [[
    bool loadStateData (const void* data, int size)
    {
       #if JUCE_VST3_CAN_REPLACE_VST2
        if (loadVST2CompatibleState ((const char*) data, size))
            return true;
       #endif
        return setStateInformation (data, size);
    }
]] "VST3 state answer through loadStateData")
# IBStream lets read() deliver fewer bytes than asked for: each read continues where the last one
# ended, instead of overwriting the start of the block.
qel_patch_once (vst3_text [[
    bool readFromMemoryStream (IBStream* state)
    {
]] [[
    bool readFromMemoryStream (IBStream* state, bool& applied)
    {
]] "VST3 memory stream answer")
qel_patch_once (vst3_text [[
            for (len = 0; bytesRead > 0 && len < static_cast<int> (block.getSize()); len += bytesRead)
                if (state->read (block.getData(), static_cast<int32> (block.getSize()), &bytesRead) != kResultOk)
                    break;

            if (len == 0)
                return false;

            block.setSize (static_cast<size_t> (len));
]] [[
            for (len = 0; bytesRead > 0 && len < static_cast<int> (block.getSize()); len += bytesRead)
                if (state->read (static_cast<char*> (block.getData()) + len,
                                 static_cast<int32> (static_cast<int> (block.getSize()) - len), &bytesRead) != kResultOk)
                    break;

            if (len == 0)
                return false;

            block.setSize (static_cast<size_t> (jmin (len, static_cast<int> (block.getSize()))));
]] "VST3 memory stream read in chunks")
qel_patch_once (vst3_text [[
            loadStateData (block.getData(), (int) block.getSize());
            return true;
]] [[
            applied = loadStateData (block.getData(), (int) block.getSize());
            return true;
]] "VST3 memory stream state answer")
qel_patch_once (vst3_text [[
    bool readFromUnknownStream (IBStream* state)
    {
]] [[
    bool readFromUnknownStream (IBStream* state, bool& applied)
    {
]] "VST3 unknown stream answer")
qel_patch_once (vst3_text [[
        loadStateData (allData.getData(), (int) dataSize);
        return true;
]] [[
        applied = loadStateData (allData.getData(), (int) dataSize);
        return true;
]] "VST3 unknown stream state answer")
qel_patch_once (vst3_text [[
            if (! getHostType().isFruityLoops() && readFromMemoryStream (state))
                return kResultTrue;

            if (readFromUnknownStream (state))
                return kResultTrue;
]] [[
            // A stream that was read but whose state the processor refused is answered as such.
            bool applied = false;

            if (! getHostType().isFruityLoops() && readFromMemoryStream (state, applied))
                return applied ? kResultTrue : kResultFalse;

            if (readFromUnknownStream (state, applied))
                return applied ? kResultTrue : kResultFalse;
]] "VST3 setState answer")

# A block longer than the buffers were prepared for (the host's maxSamplesPerBlock), or of a
# negative length, is refused before anything is read or written.
qel_patch_once (vst3_text [[
        bufferMapper.updateFromProcessor (p);
        bufferMapper.prepare (bufferSize);
    }
]] [[
        bufferMapper.updateFromProcessor (p);
        bufferMapper.prepare (bufferSize);
        preparedBlockSize = jmax (0, bufferSize);
    }
]] "VST3 prepared block size")
qel_patch_once (vst3_text [[
    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;
]] [[
    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;
    // The longest block bufferMapper holds; set only while the host does not process.
    int preparedBlockSize = 0;
]] "VST3 prepared block size member")
qel_patch_once (vst3_text [[
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;
]] [[
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;

        if (data.numSamples < 0 || data.numSamples > preparedBlockSize)
            return kInvalidArgument;
]] "VST3 block length check")

# The SDK's EditController::getParameterInfo looks the index up with vector::at, which throws
# through the interface; the MIDI controller table was indexed with the host's numbers unchecked.
qel_patch_once (vst3_text [=[
       #if JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS
        resultID = midiControllerToParameter[channel][midiControllerNumber];
]=] [=[
       #if JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS
        if (! isPositiveAndBelow ((int) channel, (int) numElementsInArray (midiControllerToParameter))
            || ! isPositiveAndBelow ((int) midiControllerNumber, (int) numElementsInArray (midiControllerToParameter[0])))
            return kInvalidArgument;

        resultID = midiControllerToParameter[channel][midiControllerNumber];
]=] "VST3 MIDI controller assignment range")
qel_patch_once (vst3_text [[
    // Converts an incoming parameter index to a MIDI controller:
]] [[
    tresult PLUGIN_API getParameterInfo (Steinberg::int32 paramIndex, Vst::ParameterInfo& info) override
    {
        if (! isPositiveAndBelow (paramIndex, getParameterCount()))
            return kInvalidArgument;

        return EditController::getParameterInfo (paramIndex, info);
    }

    // Converts an incoming parameter index to a MIDI controller:
]] "VST3 parameter index range")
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

# Hosts may give every plug-in window one run loop (Ardour does), which the wrapper keeps once per
# open editor: an editor's close forgets one of them, not every one, so that the others stay
# attached to it and keep answering the mouse, painting and running their timers.
qel_patch_once (vst3_text [[
            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });
]] [[
            refreshAttachedEventLoop ([this, runLoop]
            {
                const auto it = hostRunLoops.find (runLoop);

                if (it != hostRunLoops.end())
                    hostRunLoops.erase (it);
            });
]] "VST3 one run loop per closed editor")

# The buffer mapper's code lives in juce_VST3Common.h, which only this wrapper includes in its
# translation unit: it copied each bus's channel mapping, a vector, for every block. The wrapper
# includes a copy of that header, made here, that takes the mapping by reference, so that process
# allocates nothing.
set (qel_vst3_common "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
file (READ "${qel_vst3_common}" vst3_common_text)
string (REPLACE "\r\n" "\n" vst3_common_text "${vst3_common_text}")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${qel_vst3_common}")
qel_patch_once (vst3_common_text [[
            const auto mapping = map[busIndex];
]] [[
            const auto& mapping = map[busIndex];
]] "VST3 channel mapping taken by reference")
set (qel_patched_vst3_common "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_processors/format_types/juce_VST3Common.h")
qel_write_if_changed ("${qel_patched_vst3_common}" "${vst3_common_text}")
qel_patch_once (vst3_text [[
#include <juce_audio_processors/format_types/juce_VST3Common.h>
]] "#include \"${qel_patched_vst3_common}\"
" "VST3 patched common header")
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
# The scratch channels for hosts that pass no output, or one output for several channels, are
# made at resume instead of on the audio thread, twice as long as the announced block, and a block
# longer than they are is processed in pieces that fit: neither a block size changed while
# resumed, nor none announced, nor a block longer than announced writes past them. Each piece
# gets its own events and the play head's position moved on to the piece's first frame.
qel_patch_once (vst2_text [[
        void release() noexcept
        {
            for (auto* c : tempChannels)
                delete[] c;

            tempChannels.clear();
        }

        HeapBlock<FloatType*> channels;
        Array<FloatType*> tempChannels;  // see note in processReplacing()
]] [[
        // The temp channels point into `scratch`, which lives until the next resume.
        void release() noexcept
        {
            tempChannels.clear();
        }

        // Made at resume, outside the audio thread: `frames` frames for each possible channel.
        // False, and no scratch at all, when that much memory cannot be had.
        bool allocateScratch (int numChannels, int frames)
        {
            const auto numSamples = (size_t) jmax (0, numChannels) * (size_t) jmax (0, frames);
            scratch.calloc (numSamples);
            scratchFrames = scratch != nullptr || numSamples == 0 ? frames : 0;
            return scratch != nullptr || numSamples == 0;
        }

        // The longest of `candidates` that can be had, tried in order.
        void allocateScratch (int numChannels, std::initializer_list<int> candidates)
        {
            for (auto frames : candidates)
                if (allocateScratch (numChannels, frames))
                    return;
        }

        HeapBlock<FloatType*> channels;
        Array<FloatType*> tempChannels;  // see note in processReplacing()
        HeapBlock<FloatType> scratch;
        int scratchFrames = 0;
]] "VST2 scratch channels made at resume")
qel_patch_once (vst2_text [[
            deleteTempChannels();

            processor->prepareToPlay (currentRate, currentBlockSize);

            midiEvents.ensureSize (2048);
            midiEvents.clear();
]] [[
            deleteTempChannels();

            // Twice the announced size, as JUCE made them on the audio thread, with a minimum: a
            // block no longer than announced is never split, however long, since a piece would
            // not be one block to the processor. Should that much memory not be had, the
            // announced size itself, and as a last resort the minimum, so that only longer blocks
            // go in pieces.
            const auto announcedFrames = jmax (256, (int) currentBlockSize);
            const auto twiceAnnounced = (int) jmin ((int64) std::numeric_limits<int>::max(), 2 * (int64) announcedFrames);
            const auto numScratchChannels = vstEffect.numInputs + vstEffect.numOutputs;
            floatTempBuffers .allocateScratch (numScratchChannels, { twiceAnnounced, announcedFrames, 512 });
            doubleTempBuffers.allocateScratch (numScratchChannels, { twiceAnnounced, announcedFrames, 512 });

            processor->prepareToPlay (currentRate, currentBlockSize);

            midiEvents.ensureSize (2048);
            midiEvents.clear();
            midiEventsOfPiece.ensureSize (2048);
            midiEventsOfPiece.clear();
]] "VST2 scratch channels allocated at resume")
qel_patch_once (vst2_text [[
    VstTempBuffers<float> floatTempBuffers;
    VstTempBuffers<double> doubleTempBuffers;
]] [[
    VstTempBuffers<float> floatTempBuffers;
    VstTempBuffers<double> doubleTempBuffers;
    // The events of one piece of a block processed in pieces, at positions within the piece.
    MidiBuffer midiEventsOfPiece;
]] "VST2 MIDI events of a piece")
qel_patch_once (vst2_text [[
                                   int32 numSamples, VstTempBuffers<FloatType>& tmpBuffers)
    {
        const bool isMidiEffect = processor->isMidiEffect();
]] [[
                                   int32 numSamples, VstTempBuffers<FloatType>& tmpBuffers)
    {
        // A negative length is no block: nothing is read or written.
        if (numSamples < 0)
        {
            midiEvents.clear();
            return;
        }

        const bool isMidiEffect = processor->isMidiEffect();
]] "VST2 negative block length")
qel_patch_once (vst2_text [[
                int i;
                for (i = 0; i < numOut; ++i)
                {
                    auto* chan = tmpBuffers.tempChannels.getUnchecked(i);

                    if (chan == nullptr)
                    {
                        chan = outputs[i];

                        bool bufferPointerReusedForOtherChannels = false;

                        for (int j = i; --j >= 0;)
                        {
                            if (outputs[j] == chan)
                            {
                                bufferPointerReusedForOtherChannels = true;
                                break;
                            }
                        }

                        // if some output channels are disabled, some hosts supply the same buffer
                        // for multiple channels or supply a nullptr - this buggers up our method
                        // of copying the inputs over the outputs, so we need to create unique temp
                        // buffers in this case..
                        if (bufferPointerReusedForOtherChannels || chan == nullptr)
                        {
                            chan = new FloatType [(size_t) blockSize * 2];
                            tmpBuffers.tempChannels.set (i, chan);
                        }
                    }

                    if (i < numIn)
                    {
                        if (chan != inputs[i])
                            memcpy (chan, inputs[i], (size_t) numSamples * sizeof (FloatType));
                    }
                    else
                    {
                        FloatVectorOperations::clear (chan, numSamples);
                    }

                    tmpBuffers.channels[i] = chan;
                }

                for (; i < numIn; ++i)
                    tmpBuffers.channels[i] = inputs[i];

                {
                    const int numChannels = jmax (numIn, numOut);
                    AudioBuffer<FloatType> chans (tmpBuffers.channels, isMidiEffect ? 0 : numChannels, numSamples);

                    if (isBypassed && processor->getBypassParameter() == nullptr)
                        processor->processBlockBypassed (chans, midiEvents);
                    else
                        processor->processBlock (chans, midiEvents);
                }

                // copy back any temp channels that may have been used..
                for (i = 0; i < numOut; ++i)
                    if (auto* chan = tmpBuffers.tempChannels.getUnchecked(i))
                        if (auto* dest = outputs[i])
                            memcpy (dest, chan, (size_t) numSamples * sizeof (FloatType));
]] [[
                int i;
                bool usesScratch = false;
                const auto positionOfBlock = currentPosition;

                for (i = 0; i < numOut; ++i)
                {
                    auto* chan = tmpBuffers.tempChannels.getUnchecked(i);

                    if (chan == nullptr)
                    {
                        chan = outputs[i];

                        bool bufferPointerReusedForOtherChannels = false;

                        for (int j = i; --j >= 0;)
                        {
                            if (outputs[j] == chan)
                            {
                                bufferPointerReusedForOtherChannels = true;
                                break;
                            }
                        }

                        // if some output channels are disabled, some hosts supply the same buffer
                        // for multiple channels or supply a nullptr - this buggers up our method
                        // of copying the inputs over the outputs, so we need to create unique temp
                        // buffers in this case..
                        if (bufferPointerReusedForOtherChannels || chan == nullptr)
                        {
                            chan = tmpBuffers.scratch.getData() + (size_t) i * (size_t) tmpBuffers.scratchFrames;
                            tmpBuffers.tempChannels.set (i, chan);
                        }
                    }

                    usesScratch = usesScratch || tmpBuffers.tempChannels.getUnchecked(i) != nullptr;
                }

                // The host's own buffers take any length; the scratch channels only their own.
                const int pieceFrames = usesScratch ? jmax (1, tmpBuffers.scratchFrames) : numSamples;
                int start = 0;

                do
                {
                    const int pieceSamples = jmin (pieceFrames, numSamples - start);

                    for (i = 0; i < numOut; ++i)
                    {
                        auto* chan = tmpBuffers.tempChannels.getUnchecked(i);

                        if (chan == nullptr)
                            chan = outputs[i] + start;

                        if (i < numIn)
                        {
                            if (chan != inputs[i] + start)
                                memcpy (chan, inputs[i] + start, (size_t) pieceSamples * sizeof (FloatType));
                        }
                        else
                        {
                            FloatVectorOperations::clear (chan, pieceSamples);
                        }

                        tmpBuffers.channels[i] = chan;
                    }

                    for (; i < numIn; ++i)
                        tmpBuffers.channels[i] = inputs[i] + start;

                    // A piece gets the events due within it, moved to its own positions; events
                    // before the block go to the first piece and those after it to the last.
                    auto* events = &midiEvents;

                    if (pieceSamples != numSamples)
                    {
                        midiEventsOfPiece.clear();

                        for (const auto metadata : midiEvents)
                            if ((start == 0 || metadata.samplePosition >= start)
                                && (start + pieceSamples == numSamples || metadata.samplePosition < start + pieceSamples))
                                midiEventsOfPiece.addEvent (metadata.data, metadata.numBytes,
                                                            jmax (0, metadata.samplePosition - start));

                        events = &midiEventsOfPiece;

                        // The host's position is that of the block's first frame: a piece
                        // further in is further on in the song while the transport plays, or a
                        // tempo-synced modulation would start again at every piece.
                        currentPosition = positionLaterBy (positionOfBlock, start, processor->getSampleRate());
                    }

                    {
                        const int numChannels = jmax (numIn, numOut);
                        AudioBuffer<FloatType> chans (tmpBuffers.channels, isMidiEffect ? 0 : numChannels, pieceSamples);

                        if (isBypassed && processor->getBypassParameter() == nullptr)
                            processor->processBlockBypassed (chans, *events);
                        else
                            processor->processBlock (chans, *events);
                    }

                    // copy back any temp channels that may have been used..
                    for (i = 0; i < numOut; ++i)
                        if (auto* chan = tmpBuffers.tempChannels.getUnchecked(i))
                            if (auto* dest = outputs[i])
                                memcpy (dest + start, chan, (size_t) pieceSamples * sizeof (FloatType));

                    start += pieceSamples;
                }
                while (start < numSamples);

                currentPosition = positionOfBlock;
]] "VST2 blocks longer than the scratch channels")
qel_patch_once (vst2_text [[
    Optional<PositionInfo> getPosition() const override
    {
        return currentPosition;
    }
]] [[
    Optional<PositionInfo> getPosition() const override
    {
        return currentPosition;
    }

    // `position` as it is `samples` frames later at `rate`: only a playing transport moves,
    // and the bar start follows the song position into a later bar.
    static Optional<PositionInfo> positionLaterBy (const Optional<PositionInfo>& position, int samples, double rate)
    {
        if (! position.hasValue() || ! position->getIsPlaying() || samples <= 0 || rate <= 0.0)
            return position;

        auto later = *position;
        const auto seconds = samples / rate;

        if (const auto timeInSamples = later.getTimeInSamples())
            later.setTimeInSamples (*timeInSamples + samples);

        if (const auto timeInSeconds = later.getTimeInSeconds())
            later.setTimeInSeconds (*timeInSeconds + seconds);

        const auto bpm = later.getBpm();
        const auto ppq = later.getPpqPosition();

        if (bpm.hasValue() && *bpm > 0.0 && ppq.hasValue())
        {
            const auto laterPpq = *ppq + seconds * *bpm / 60.0;
            later.setPpqPosition (laterPpq);

            const auto barStart = later.getPpqPositionOfLastBarStart();
            const auto timeSignature = later.getTimeSignature();

            if (barStart.hasValue() && timeSignature.hasValue()
                && timeSignature->numerator > 0 && timeSignature->denominator > 0)
            {
                const auto barLength = 4.0 * timeSignature->numerator / timeSignature->denominator;
                const auto barsPassed = std::floor ((laterPpq - *barStart) / barLength);

                if (barsPassed > 0.0)
                    later.setPpqPositionOfLastBarStart (*barStart + barsPassed * barLength);
            }
        }

        return later;
    }
]] "VST2 position of a piece of a block")
# fst's VstPinProperties ends with shortLabel[kVstMaxShortLabelLen]: with the terminator, a label
# is copied into no more than its own array.
qel_patch_once (vst2_text [[
            label.copyToUTF8 (properties.label, (size_t) (Vst2::kVstMaxLabelLen + 1));
            label.copyToUTF8 (properties.shortLabel, (size_t) (Vst2::kVstMaxShortLabelLen + 1));
]] [[
            label.copyToUTF8 (properties.label, sizeof (properties.label));
            label.copyToUTF8 (properties.shortLabel, sizeof (properties.shortLabel));
]] "VST2 pin label lengths")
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
# An open editor holds the host-driven event loop that keeps JUCE's own message thread stopped;
# the last hold let go starts that thread again. effEditClose holds the loop itself around the
# editor's deletion, so the thread starts only once the editor's window is gone. effClose did
# not: the editor let go of the loop half-way through its own deletion, and the restarted thread
# painted the window the host's thread was destroying, now and then a crash.
qel_patch_once (vst2_text [[
        stopTimer();

        if (MessageManager::getInstance()->isThisTheMessageThread())
            deleteEditor (false);
]] [[
        stopTimer();

        if (MessageManager::getInstance()->isThisTheMessageThread())
        {
            // Closed as on effEditClose: JUCE's message thread stays stopped until the editor's
            // window is destroyed, or it would paint that window meanwhile.
           #if JUCE_LINUX || JUCE_BSD
            SharedResourcePointer<HostDrivenEventLoop> hostDrivenEventLoop;
           #endif

            deleteEditor (false);
        }
]] "VST2 editor still open at effClose")
qel_use_patched_juce_wrapper (VST "VST/juce_VST_Wrapper.cpp" "${vst2_text}" "${vst2_including}")
