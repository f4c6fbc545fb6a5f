#include "ClapPluginInstance.h"

#include "engine/plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
    // Blocks longer than this are processed in slices, so that a host announcing a huge maximum
    // block size does not make us allocate for it.
    constexpr uint32_t maximumSliceLength = 8192;

    // A state block larger than this is not ours.
    constexpr int64_t maximumStateSize = 64 * 1024 * 1024;

    // Guards what every instance of the module shares: JUCE's initialisation count and the
    // message loop. Never taken on the audio thread.
    std::mutex& sharedStateLock()
    {
        static std::mutex lock;
        return lock;
    }

    // Room for the MIDI of one block without allocating on the audio thread.
    constexpr int midiBufferBytes = 64 * 1024;

    constexpr size_t numScratchChannels = 4; // two for missing outputs, two for the sidechain
    constexpr int numProcessChannels = 4;     // main left/right (in place), sidechain left/right

    bool isCoreEvent (const clap_event_header_t& header) noexcept
    {
        return header.space_id == CLAP_CORE_EVENT_SPACE_ID;
    }

    bool isParameterValue (const clap_event_header_t& header) noexcept
    {
        return isCoreEvent (header) && header.type == CLAP_EVENT_PARAM_VALUE
            && header.size >= sizeof (clap_event_param_value_t);
    }

    bool isTransport (const clap_event_header_t& header) noexcept
    {
        return isCoreEvent (header) && header.type == CLAP_EVENT_TRANSPORT
            && header.size >= sizeof (clap_event_transport_t);
    }

    // Events that cut the block: the samples before them run with the old state.
    bool startsSlice (const clap_event_header_t& header) noexcept
    {
        return isParameterValue (header) || isTransport (header);
    }

    void copyText (const juce::String& text, char* destination, size_t capacity)
    {
        if (destination == nullptr || capacity == 0)
            return;
        text.copyToUTF8 (destination, capacity);
        destination[capacity - 1] = 0;
    }

    bool textEquals (const char* a, const char* b) noexcept
    {
        return a != nullptr && std::strcmp (a, b) == 0;
    }
}

//==============================================================================
// The one size rule that both directions of the GUI negotiation share: an editor of a whole number
// of pixels, drawn at the host's scale, fills a window of exactly this size (half a pixel rounds
// up, so the window covers the editor). The host's window only ever takes sizes of this form:
// adjust_size answers one, set_size takes one (and refuses others), and the editor's own resizes
// ask the host for one. So whatever adjust_size answers, set_size takes and get_size reads back.
static juce::Point<int> windowSizeFor (juce::Point<int> editorSize, double scale)
{
    return { static_cast<int> (std::lround (editorSize.x * scale)), static_cast<int> (std::lround (editorSize.y * scale)) };
}

//==============================================================================
// The editor inside the host's window: a plain component that holds the processor's editor,
// so that the editor's own scale transform applies inside a window sized to contain it. The
// window is always windowSizeFor (the editor's size, the host's scale).
class ClapEditorWindow final : public juce::Component,
                               private juce::ComponentListener
{
public:
    using ResizeAnswer = ClapPluginInstance::ResizeAnswer;

    // askHost asks the host for a window of the given size after the editor changed its own size.
    ClapEditorWindow (std::unique_ptr<juce::AudioProcessorEditor> editorToHold,
                      std::function<ResizeAnswer (int, int)> askHostToUse)
        : editor (std::move (editorToHold)), askHost (std::move (askHostToUse))
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        agreedEditorSize = getEditorSize();
        fitToEditor();
    }

    ~ClapEditorWindow() override
    {
        editor->removeComponentListener (this);
        editor.reset(); // tells the processor its editor is gone
    }

    juce::AudioProcessorEditor& getEditor() { return *editor; }
    juce::Point<int> getEditorSize() const { return { editor->getWidth(), editor->getHeight() }; }

    void setScale (double newScale)
    {
        scale = newScale;
        editor->setScaleFactor (static_cast<float> (scale));
        fitToEditor();
    }

    // A size the host set: the editor takes it and the window follows.
    void setEditorSizeForHost (juce::Point<int> editorSize)
    {
        const juce::ScopedValueSetter<bool> guard (resizingForHost, true);
        editor->setSize (editorSize.x, editorSize.y);
        agreedEditorSize = editorSize;
        fitToEditor();
    }

    // The host's late answer to the editor's request for the window of editorSizeAsked.
    void hostAnswered (juce::Point<int> editorSizeAsked, bool accepted)
    {
        if (accepted)
            agreedEditorSize = editorSizeAsked;
        else if (getEditorSize() == editorSizeAsked) // else a newer request decides
            returnToAgreedSize();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    void fitToEditor()
    {
        const auto size = windowSizeFor (getEditorSize(), scale);
        editor->setTopLeftPosition (0, 0);
        setSize (size.x, size.y);
    }

    void returnToAgreedSize()
    {
        const juce::ScopedValueSetter<bool> guard (resizingForHost, true);
        editor->setSize (agreedEditorSize.x, agreedEditorSize.y);
        fitToEditor();
    }

    // The editor changed its own size (its resize corner, its reset button). The window follows
    // at once (a host that agrees need not call set_size); if the host refuses, the editor goes
    // back to the size the host last set or agreed to, so that the two never disagree.
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (! wasResized || resizingForHost)
            return;

        fitToEditor();
        const auto asked = getEditorSize();
        const auto answer = askHost != nullptr ? askHost (getWidth(), getHeight()) : ResizeAnswer::refused;
        if (answer == ResizeAnswer::accepted)
            agreedEditorSize = asked;
        else if (answer == ResizeAnswer::refused)
            returnToAgreedSize();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<ResizeAnswer (int, int)> askHost;
    double scale = 1.0;
    juce::Point<int> agreedEditorSize;
    bool resizingForHost = false;
};

//==============================================================================
double ClapPluginInstance::ParameterSlot::toPlain (float normalised) const
{
    return ranged != nullptr ? static_cast<double> (ranged->convertFrom0to1 (normalised)) : static_cast<double> (normalised);
}

float ClapPluginInstance::ParameterSlot::toNormalised (double plain) const
{
    const auto clamped = juce::jlimit (minimum(), maximum(), plain);
    return ranged != nullptr ? ranged->convertTo0to1 (static_cast<float> (clamped)) : static_cast<float> (clamped);
}

double ClapPluginInstance::ParameterSlot::minimum() const
{
    return ranged != nullptr ? static_cast<double> (ranged->getNormalisableRange().start) : 0.0;
}

double ClapPluginInstance::ParameterSlot::maximum() const
{
    return ranged != nullptr ? static_cast<double> (ranged->getNormalisableRange().end) : 1.0;
}

clap_id ClapPluginInstance::hashParameterId (const juce::String& parameterId)
{
    return static_cast<clap_id> (parameterId.hashCode()) & 0x7fffffffu;
}

//==============================================================================
void ClapPluginInstance::PlayHead::setBlock (const clap_event_transport_t* transportOfBlock, double rate) noexcept
{
    transport = transportOfBlock;
    sampleRate = rate;
    transportStart = 0;
    offset = 0;
}

void ClapPluginInstance::PlayHead::setTransport (const clap_event_transport_t* newTransport, uint32_t sampleInBlock) noexcept
{
    transport = newTransport;
    transportStart = sampleInBlock;
}

// The host's transport describes the start of the block, or the sample of the transport event
// that replaced it; a slice further in moves the song position on by its distance from there
// while the transport plays.
juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPluginInstance::PlayHead::getPosition() const
{
    if (transport == nullptr)
        return {};

    const auto& t = *transport;
    const auto playing = (t.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    const auto samplesSinceTransport = offset > transportStart ? offset - transportStart : 0u;
    const auto secondsIntoBlock = playing && sampleRate > 0.0 ? samplesSinceTransport / sampleRate : 0.0;
    constexpr auto beatFactor = static_cast<double> (CLAP_BEATTIME_FACTOR);
    constexpr auto secondFactor = static_cast<double> (CLAP_SECTIME_FACTOR);

    PositionInfo info;
    double tempo = 0.0;

    if ((t.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
    {
        tempo = t.tempo;
        info.setBpm (tempo);
    }

    if ((t.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        auto quarterNotes = static_cast<double> (t.song_pos_beats) / beatFactor;
        if (tempo > 0.0)
            quarterNotes += secondsIntoBlock * tempo / 60.0;
        info.setPpqPosition (quarterNotes);
        info.setPpqPositionOfLastBarStart (static_cast<double> (t.bar_start) / beatFactor);
        info.setBarCount (static_cast<int64_t> (t.bar_number));

        if ((t.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { static_cast<double> (t.loop_start_beats) / beatFactor,
                                                                  static_cast<double> (t.loop_end_beats) / beatFactor });
    }

    if ((t.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const auto seconds = static_cast<double> (t.song_pos_seconds) / secondFactor + secondsIntoBlock;
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples (static_cast<int64_t> (std::llround (seconds * sampleRate)));
    }

    if ((t.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && t.tsig_num > 0 && t.tsig_denom > 0)
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { t.tsig_num, t.tsig_denom });

    info.setIsPlaying (playing);
    info.setIsRecording ((t.flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((t.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    return info;
}

//==============================================================================
ClapPluginInstance::ClapPluginInstance (const clap_host_t* hostToUse)
    : host (hostToUse)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return from (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { from (p).destroy(); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t, uint32_t maxFrames) { return from (p).activate (rate, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p)
    {
        // No block will carry what is still waiting. No process call runs any more, so this
        // thread may look at the gestures the host has open.
        auto& self = from (p);
        self.deactivate();
        if (self.hasChangesToSend())
            self.requestFlushWhenIdle();
    };
    plugin.start_processing = [] (const clap_plugin_t* p)
    {
        auto& self = from (p);
        if (! self.active.load())
            return false;
        self.processing = true;
        return true;
    };
    plugin.stop_processing = [] (const clap_plugin_t* p) { from (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin_t* p)
    {
        if (auto& self = from (p); self.processor != nullptr)
        {
            self.processor->reset();
            // A CLAP reset clears every buffer: empty the echoes too, the way the panic button
            // does, at the start of the next block.
            if (auto* qel = dynamic_cast<QelAudioProcessor*> (self.processor.get()))
                qel->clearDelayRequested = true;
        }
    };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* block)
    {
        return block != nullptr ? from (p).process (*block) : CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return from (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).onMainThread(); };
}

ClapPluginInstance::~ClapPluginInstance() = default;

bool ClapPluginInstance::init()
{
    if (processor != nullptr)
        return true;

    if (messageLoop == nullptr)
    {
        const std::lock_guard<std::mutex> lock (sharedStateLock());
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        sharedMessageLoop = std::make_unique<juce::SharedResourcePointer<ClapMessageLoop>>();
        messageLoop = &sharedMessageLoop->get();
    }

    if (host->get_extension != nullptr)
    {
        hostParams = static_cast<const clap_host_params_t*> (host->get_extension (host, CLAP_EXT_PARAMS));
        hostThreadCheck = static_cast<const clap_host_thread_check_t*> (host->get_extension (host, CLAP_EXT_THREAD_CHECK));
        hostGui = static_cast<const clap_host_gui_t*> (host->get_extension (host, CLAP_EXT_GUI));
        hostState = static_cast<const clap_host_state_t*> (host->get_extension (host, CLAP_EXT_STATE));
    }

    if (! joinedLoop)
    {
        const std::lock_guard<std::mutex> lock (sharedStateLock());
        loopClient.host = host;
        messageLoop->join (loopClient);
        joinedLoop = true;
    }

    messageLoop->callOnMessageThread ([this] { createProcessor(); });
    return processor != nullptr;
}

void ClapPluginInstance::createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<juce::AudioProcessor> created (::createPluginFilter());
    if (created == nullptr)
        return;

    // Every port we declare is always present in a CLAP process call, the sidechain included.
    created->enableAllBuses();
    created->setPlayHead (&playHead);
    created->setRateAndBufferSizeDetails (sampleRate, 512);

    const auto& parameters = created->getParameters();
    numSlots = parameters.size();
    slots = std::make_unique<ParameterSlot[]> (static_cast<size_t> (numSlots));
    slotById.clear();

    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[static_cast<size_t> (i)];
        slot.parameter = parameters[i];
        slot.ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        const auto idText = slot.ranged != nullptr ? slot.ranged->getParameterID() : juce::String (i);
        slot.id = hashParameterId (idText);
        slot.isBypass = slot.ranged != nullptr && idText == "bypass";
        slotById.emplace_back (slot.id, i);
    }

    std::sort (slotById.begin(), slotById.end());

    // Two ids with one hash would make automation ambiguous; refuse to run rather than mix them.
    for (size_t i = 1; i < slotById.size(); ++i)
        if (slotById[i].first == slotById[i - 1].first)
            return;

    created->addListener (this);
    processor = std::move (created);
}

void ClapPluginInstance::destroy()
{
    if (active)
        deactivate();

    if (messageLoop != nullptr)
    {
        destroyEditor();

        messageLoop->callOnMessageThread ([this]
        {
            if (processor != nullptr)
            {
                processor->removeListener (this);
                processor.reset();
            }
        });

        const std::lock_guard<std::mutex> lock (sharedStateLock());
        if (joinedLoop)
            messageLoop->leave (loopClient);
        messageLoop = nullptr;
        sharedMessageLoop.reset();
        juceInitialiser.reset();
    }

    delete this;
}

bool ClapPluginInstance::activate (double rate, uint32_t maxFrames)
{
    if (processor == nullptr || active || ! std::isfinite (rate) || rate <= 0.0 || maxFrames == 0)
        return false;

    sampleRate = rate;
    sliceCapacity = std::min (maxFrames, maximumSliceLength);

    scratch.setSize (static_cast<int> (numScratchChannels), static_cast<int> (sliceCapacity), false, true, false);
    scratch.clear();
    midi.ensureSize (midiBufferBytes);
    midi.clear();

    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (sliceCapacity));
    processor->prepareToPlay (sampleRate, static_cast<int> (sliceCapacity));
    active = true;
    return true;
}

// The host may skip stop_processing before deactivating; processing ends here either way, so
// that editor changes ask for a flush again and start_processing has to come after activate.
void ClapPluginInstance::deactivate()
{
    if (! active)
        return;
    active = false;
    processing = false;
    processor->releaseResources();
}

// Audio thread. Changes made while processing waited for the next block, which may be far off
// now: the host is asked for a flush. request_flush must not be called from the audio thread,
// so the request goes through the host's main thread.
void ClapPluginInstance::stopProcessing() noexcept
{
    processing = false;

    if (hasChangesToSend())
    {
        flushWantedAfterStop = true;
        if (host->request_callback != nullptr)
            host->request_callback (host);
    }
}

//==============================================================================
ClapPluginInstance::ParameterSlot* ClapPluginInstance::findSlot (clap_id id) noexcept
{
    const auto it = std::lower_bound (slotById.begin(), slotById.end(), std::make_pair (id, 0));
    if (it == slotById.end() || it->first != id)
        return nullptr;
    return &slots[static_cast<size_t> (it->second)];
}

void ClapPluginInstance::applyParameterEvent (const clap_event_header_t& header) noexcept
{
    if (! isParameterValue (header))
        return;

    const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
    auto* slot = findSlot (event.param_id);
    if (slot == nullptr || ! std::isfinite (event.value))
        return;

    slot->applyingHostValue.store (std::this_thread::get_id());
    slot->parameter->setValueNotifyingHost (slot->toNormalised (event.value));
    slot->applyingHostValue.store (std::thread::id());
}

void ClapPluginInstance::addMidiEvent (const clap_event_header_t& header, int samplePosition) noexcept
{
    if (! isCoreEvent (header) || header.type != CLAP_EVENT_MIDI || header.size < sizeof (clap_event_midi_t))
        return;

    const auto& event = reinterpret_cast<const clap_event_midi_t&> (header);
    const auto status = event.data[0];
    if (status < 0x80 || status == 0xf0 || status == 0xf7)
        return; // running status and the bounds of a system-exclusive message are not short messages

    const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
    midi.addEvent (event.data, juce::jlimit (1, 3, length), samplePosition);
}

clap_process_status ClapPluginInstance::process (const clap_process_t& block)
{
    if (! active || sliceCapacity == 0)
        return CLAP_PROCESS_ERROR;

    const auto numFrames = block.frames_count;
    const auto* in = block.in_events;
    const auto numEvents = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0u;

    playHead.setBlock (block.transport, sampleRate);
    midi.clear();

    // Host events arrive sorted by time. The block is cut at every parameter change and every
    // transport change, so that the processor runs the samples before it with the old value or
    // position and the rest with the new; MIDI events go to the slice they fall in, at their
    // sample.
    uint32_t position = 0;
    uint32_t next = 0;
    do
    {
        auto boundary = std::min (numFrames, position + sliceCapacity);
        for (auto k = next; k < numEvents; ++k)
        {
            const auto* header = in->get (in, k);
            if (header != nullptr && startsSlice (*header) && header->time > position)
            {
                boundary = std::min (boundary, header->time);
                break;
            }
        }

        for (; next < numEvents; ++next)
        {
            const auto* header = in->get (in, next);
            if (header == nullptr)
                continue;
            if (numFrames > 0 && header->time >= boundary)
                break;

            if (isParameterValue (*header))
                applyParameterEvent (*header);
            else if (isTransport (*header))
                playHead.setTransport (reinterpret_cast<const clap_event_transport_t*> (header), std::max (header->time, position));
            else if (numFrames > 0)
                addMidiEvent (*header, static_cast<int> (header->time > position ? header->time - position : 0));
        }

        if (boundary > position)
        {
            processSlice (block, position, boundary - position);
            position = boundary;
        }
    }
    while (position < numFrames);

    // Events stamped after the end of the block: parameter values still count, MIDI is dropped.
    for (; next < numEvents; ++next)
        if (const auto* header = in->get (in, next); header != nullptr && isParameterValue (*header))
            applyParameterEvent (*header);

    playHead.setBlock (nullptr, sampleRate);
    sendPendingChanges (block.out_events);

    // The output was written sample by sample; no channel is known to hold one value.
    if (block.audio_outputs != nullptr)
        for (uint32_t i = 0; i < block.audio_outputs_count; ++i)
            block.audio_outputs[i].constant_mask = 0;

    return CLAP_PROCESS_CONTINUE;
}

void ClapPluginInstance::processSlice (const clap_process_t& block, uint32_t start, uint32_t length) noexcept
{
    const auto numSamples = static_cast<int> (length);
    const auto bytes = static_cast<size_t> (length) * sizeof (float);

    auto channelOf = [start] (const clap_audio_buffer_t* bus, uint32_t channel) -> float*
    {
        if (bus == nullptr || bus->data32 == nullptr || bus->channel_count == 0)
            return nullptr;
        auto* data = bus->data32[std::min (channel, bus->channel_count - 1)];
        return data != nullptr ? data + start : nullptr;
    };

    const auto numInputs = block.audio_inputs != nullptr ? block.audio_inputs_count : 0u;
    const auto numOutputs = block.audio_outputs != nullptr ? block.audio_outputs_count : 0u;
    const auto* mainIn = numInputs > 0 ? &block.audio_inputs[0] : nullptr;
    const auto* sideIn = numInputs > 1 ? &block.audio_inputs[1] : nullptr;
    const auto* mainOut = numOutputs > 0 ? &block.audio_outputs[0] : nullptr;

    float* outputs[2] = { channelOf (mainOut, 0), nullptr };
    outputs[1] = mainOut != nullptr && mainOut->channel_count >= 2 ? channelOf (mainOut, 1) : nullptr;
    if (outputs[0] == nullptr)
        outputs[0] = scratch.getWritePointer (0);
    if (outputs[1] == nullptr)
        outputs[1] = scratch.getWritePointer (1);

    // The processor works in place on the main channels. A host that hands separate input and
    // output buffers gets its input copied over first; a mono input feeds both sides.
    for (uint32_t c = 0; c < 2; ++c)
    {
        const auto* source = channelOf (mainIn, c);
        if (source == nullptr)
            std::memset (outputs[c], 0, bytes);
        else if (source != outputs[c])
            std::memmove (outputs[c], source, bytes);
    }

    // The sidechain is only read; a copy keeps the host's input untouched whatever happens.
    float* sidechain[2] = { scratch.getWritePointer (2), scratch.getWritePointer (3) };
    for (uint32_t c = 0; c < 2; ++c)
    {
        if (const auto* source = channelOf (sideIn, c))
            std::memcpy (sidechain[c], source, bytes);
        else
            std::memset (sidechain[c], 0, bytes);
    }

    float* channels[numProcessChannels] = { outputs[0], outputs[1], sidechain[0], sidechain[1] };
    sliceBuffer.setDataToReferTo (channels, numProcessChannels, numSamples);

    playHead.setOffset (start);
    processor->processBlock (sliceBuffer, midi);
    midi.clear();
}

//==============================================================================
// Editor and mapped-controller changes, gathered per parameter, go to the host as
// begin / value / end. A value change outside any gesture is wrapped in one of its own.
void ClapPluginInstance::sendPendingChanges (const clap_output_events_t* out) noexcept
{
    flushRequested = false;

    if (out == nullptr || out->try_push == nullptr)
        return;

    auto push = [out] (const clap_event_header_t& header) { return out->try_push (out, &header); };

    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[static_cast<size_t> (i)];
        const auto begun = slot.gestureBegun.exchange (false, std::memory_order_acq_rel);
        const auto changed = slot.valueChanged.exchange (false, std::memory_order_acq_rel);
        const auto depth = slot.gestureDepth.load (std::memory_order_acquire);
        const auto fromController = changed && slot.pendingFromController.load (std::memory_order_acquire);

        if (! begun && ! changed && ! (slot.hostGestureOpen && depth <= 0))
            continue;

        clap_event_param_gesture_t gesture {};
        gesture.header.size = sizeof (gesture);
        gesture.header.time = 0;
        gesture.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        gesture.header.flags = fromController ? CLAP_EVENT_DONT_RECORD : 0u;
        gesture.param_id = slot.id;

        if (! slot.hostGestureOpen && (begun || changed || depth > 0))
        {
            gesture.header.type = CLAP_EVENT_PARAM_GESTURE_BEGIN;
            slot.hostGestureOpen = push (gesture.header);
        }

        if (changed)
        {
            clap_event_param_value_t value {};
            value.header.size = sizeof (value);
            value.header.time = 0;
            value.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            value.header.type = CLAP_EVENT_PARAM_VALUE;
            value.header.flags = fromController ? CLAP_EVENT_DONT_RECORD : 0u;
            value.param_id = slot.id;
            value.note_id = -1;
            value.port_index = -1;
            value.channel = -1;
            value.key = -1;
            value.value = slot.toPlain (slot.pendingValue.load (std::memory_order_acquire));

            if (! push (value.header))
                slot.valueChanged = true; // the host's queue is full: try again next time
        }

        if (slot.hostGestureOpen && depth <= 0)
        {
            gesture.header.type = CLAP_EVENT_PARAM_GESTURE_END;
            slot.hostGestureOpen = ! push (gesture.header);
        }
    }
}

// The thread that runs process() or flush(): it alone reads hostGestureOpen.
bool ClapPluginInstance::hasChangesToSend() const noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = slots[static_cast<size_t> (i)];
        if (slot.valueChanged.load() || slot.gestureBegun.load() || (slot.hostGestureOpen && slot.gestureDepth.load() <= 0))
            return true;
    }
    return false;
}

void ClapPluginInstance::requestFlushWhenIdle()
{
    if (processing.load() || hostParams == nullptr || hostParams->request_flush == nullptr)
        return;
    if (hostThreadCheck != nullptr && hostThreadCheck->is_audio_thread != nullptr && hostThreadCheck->is_audio_thread (host))
        return;
    if (! flushRequested.exchange (true))
        hostParams->request_flush (host);
}

void ClapPluginInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (index < 0 || index >= numSlots || loadingState.load())
        return;

    auto& slot = slots[static_cast<size_t> (index)];
    if (slot.applyingHostValue.load() == std::this_thread::get_id())
        return;

    auto* qel = dynamic_cast<QelAudioProcessor*> (processor.get());
    const auto fromController = qel != nullptr && qel->midiProcessor != nullptr && qel->midiProcessor->isApplyingControllerChange();
    slot.pendingFromController.store (fromController, std::memory_order_release);
    slot.pendingValue.store (newValue, std::memory_order_release);
    slot.valueChanged.store (true); // ordered before the look at `processing`, as stopProcessing does the reverse
    requestFlushWhenIdle();
}

// The processor's state beyond its parameters changed (a controller was learned or the map
// cleared, the program's name or path changed): the host's project needs saving. The host
// hears it through mark_dirty on its main thread. A state the host itself loads is not a change.
void ClapPluginInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (! details.nonParameterStateChanged || loadingState.load() || hostState == nullptr || hostState->mark_dirty == nullptr)
        return;

    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr && hostThreadCheck->is_main_thread (host))
    {
        hostState->mark_dirty (host);
        return;
    }

    stateDirtyPending = true;
    if (host->request_callback != nullptr)
        host->request_callback (host);
}

void ClapPluginInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index < 0 || index >= numSlots)
        return;

    auto& slot = slots[static_cast<size_t> (index)];
    slot.gestureDepth.fetch_add (1, std::memory_order_acq_rel);
    slot.gestureBegun.store (true);
    requestFlushWhenIdle();
}

void ClapPluginInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index < 0 || index >= numSlots)
        return;

    auto& depth = slots[static_cast<size_t> (index)].gestureDepth;
    auto current = depth.load();
    while (current > 0 && ! depth.compare_exchange_weak (current, current - 1))
    {
    }
    requestFlushWhenIdle();
}

//==============================================================================
bool ClapPluginInstance::getParameterInfo (uint32_t index, clap_param_info_t& info)
{
    if (index >= static_cast<uint32_t> (numSlots))
        return false;

    const auto& slot = slots[index];
    std::memset (&info, 0, sizeof (info));
    info.id = slot.id;
    info.flags = (slot.parameter->isAutomatable() ? CLAP_PARAM_IS_AUTOMATABLE : 0u)
               | (slot.isBypass ? CLAP_PARAM_IS_BYPASS : 0u);
    info.cookie = nullptr;
    copyText (slot.parameter->getName (static_cast<int> (CLAP_NAME_SIZE) - 1), info.name, CLAP_NAME_SIZE);
    info.module[0] = 0;
    info.min_value = slot.minimum();
    info.max_value = slot.maximum();
    info.default_value = slot.toPlain (slot.parameter->getDefaultValue());
    return true;
}

bool ClapPluginInstance::parameterValueToText (clap_id id, double value, char* buffer, uint32_t capacity)
{
    auto* slot = findSlot (id);
    if (slot == nullptr || buffer == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;

    const auto maximumLength = static_cast<int> (std::min<uint32_t> (capacity, 4096u)) - 1;
    const auto text = slot->parameter->getText (slot->toNormalised (value), maximumLength);
    copyText (text, buffer, capacity);
    return true;
}

bool ClapPluginInstance::parameterTextToValue (clap_id id, const char* text, double& value)
{
    auto* slot = findSlot (id);
    if (slot == nullptr || text == nullptr)
        return false;

    // Only the plug-in's own parameters can say that they did not understand a text.
    auto* typed = dynamic_cast<QelParameterFloat*> (slot->parameter);
    if (typed == nullptr)
        return false;

    const auto normalised = typed->getValueForTypedText (juce::String::fromUTF8 (text));
    if (! normalised.has_value())
        return false;

    value = slot->toPlain (*normalised);
    return true;
}

void ClapPluginInstance::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    if (processor == nullptr)
        return;

    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto numEvents = in->size (in);
        for (uint32_t i = 0; i < numEvents; ++i)
            if (const auto* header = in->get (in, i))
                applyParameterEvent (*header);
    }

    sendPendingChanges (out);
}

//==============================================================================
bool ClapPluginInstance::saveState (const clap_ostream_t& stream)
{
    if (processor == nullptr || stream.write == nullptr)
        return false;

    juce::MemoryBlock data;
    messageLoop->callOnMessageThread ([&] { processor->getStateInformation (data); });

    auto* bytes = static_cast<const char*> (data.getData());
    auto remaining = static_cast<uint64_t> (data.getSize());
    while (remaining > 0)
    {
        const auto written = stream.write (&stream, bytes, remaining);
        if (written <= 0 || static_cast<uint64_t> (written) > remaining)
            return false;
        bytes += written;
        remaining -= static_cast<uint64_t> (written);
    }
    return true;
}

bool ClapPluginInstance::loadState (const clap_istream_t& stream)
{
    if (processor == nullptr || stream.read == nullptr)
        return false;

    juce::MemoryBlock data;
    char chunk[4096];
    for (;;)
    {
        const auto got = stream.read (&stream, chunk, sizeof (chunk));
        if (got < 0 || got > static_cast<int64_t> (sizeof (chunk)))
            return false;
        if (got == 0)
            break;
        if (static_cast<int64_t> (data.getSize()) + got > maximumStateSize)
            return false;
        data.append (chunk, static_cast<size_t> (got));
    }

    // Only the processor's own reader sees the bytes: it bounds the size, the encoding and the
    // grammar before any parser does. True means the state was applied.
    auto applied = false;
    messageLoop->callOnMessageThread ([&]
    {
        loadingState = true;
        if (auto* qel = dynamic_cast<QelAudioProcessor*> (processor.get()))
        {
            applied = qel->applyStateInformation (data.getData(), static_cast<int> (data.getSize()));
        }
        else
        {
            processor->setStateInformation (data.getData(), static_cast<int> (data.getSize()));
            applied = true;
        }
        loadingState = false;
    });

    if (! applied)
        return false;

    // Edits made before the load are superseded by it; the host reads the loaded values.
    discardPendingChanges();
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

void ClapPluginInstance::discardPendingChanges() noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[static_cast<size_t> (i)];
        slot.valueChanged.store (false, std::memory_order_release);
        slot.pendingFromController.store (false, std::memory_order_release);
    }
}

//==============================================================================
uint32_t ClapPluginInstance::countAudioPorts (bool isInput) const
{
    return processor != nullptr ? static_cast<uint32_t> (processor->getBusCount (isInput)) : 0u;
}

bool ClapPluginInstance::getAudioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    if (index >= countAudioPorts (isInput))
        return false;

    const auto* bus = processor->getBus (isInput, static_cast<int> (index));
    if (bus == nullptr)
        return false;

    const auto channels = static_cast<uint32_t> (bus->getNumberOfChannels());
    std::memset (&info, 0, sizeof (info));
    info.id = index;
    copyText (bus->getName(), info.name, CLAP_NAME_SIZE);
    info.flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0u;
    info.channel_count = channels;
    info.port_type = channels == 2 ? CLAP_PORT_STEREO : (channels == 1 ? CLAP_PORT_MONO : nullptr);
    info.in_place_pair = index == 0 ? 0u : CLAP_INVALID_ID;
    return true;
}

//==============================================================================
// The editor. Everything here runs on the host's main thread; without host timer support the
// editor lives on our own message thread and the calls are handed over to it.
bool ClapPluginInstance::createEditor()
{
    if (processor == nullptr || editorWindow != nullptr || ! processor->hasEditor())
        return false;

    messageLoop->callOnMessageThread ([this]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        if (editor == nullptr)
            return;

        ++editorGeneration;
        editorWindow = std::make_unique<ClapEditorWindow> (std::move (editor), [this] (int width, int height)
        {
            return askHostToResize (width, height);
        });
        editorWindow->setScale (editorScale);
    });

    return editorWindow != nullptr;
}

void ClapPluginInstance::destroyEditor()
{
    if (editorWindow != nullptr)
        messageLoop->callOnMessageThread ([this] { editorWindow.reset(); });

    const std::lock_guard<std::mutex> lock (pendingResizeLock);
    pendingResize.waiting = false;
}

// Message thread, from the editor window when the editor changed its own size.
ClapPluginInstance::ResizeAnswer ClapPluginInstance::askHostToResize (int width, int height)
{
    if (hostGui == nullptr || hostGui->request_resize == nullptr || width <= 0 || height <= 0)
        return ResizeAnswer::refused;

    if (messageLoop->isHostDriven())
    {
        // The message thread is the host's main thread, running inside the host's own timer or
        // descriptor callback: the host is not waiting for us, so asking it directly cannot
        // deadlock, and the answer is known at once.
        return hostGui->request_resize (host, static_cast<uint32_t> (width), static_cast<uint32_t> (height))
                   ? ResizeAnswer::accepted
                   : ResizeAnswer::refused;
    }

    // Our own message thread. The host's main thread may be waiting for it in a GUI call right
    // now, and a host may answer request_resize by waiting for its main thread: asked from here,
    // the two would wait for each other for ever. So the request is left for the host's main
    // thread (onMainThread), and this thread never waits on the host.
    {
        const std::lock_guard<std::mutex> lock (pendingResizeLock);
        pendingResize = { static_cast<uint32_t> (width), static_cast<uint32_t> (height),
                          editorWindow != nullptr ? editorWindow->getEditorSize() : juce::Point<int>(),
                          editorGeneration, true };
    }
    if (host->request_callback != nullptr)
        host->request_callback (host);
    return ResizeAnswer::pending;
}

// Host's main thread: what other threads left for it. A project that needs saving, a flush
// after processing stopped, and the latest size the editor asked for while our own message
// thread runs the editor (the answer goes back to the editor on the message thread).
void ClapPluginInstance::onMainThread()
{
    if (stateDirtyPending.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);

    if (flushWantedAfterStop.exchange (false))
        requestFlushWhenIdle();

    PendingResize request;
    {
        const std::lock_guard<std::mutex> lock (pendingResizeLock);
        if (! pendingResize.waiting)
            return;
        request = pendingResize;
        pendingResize.waiting = false;
    }

    if (hostGui == nullptr || hostGui->request_resize == nullptr || messageLoop == nullptr)
        return;

    const auto accepted = hostGui->request_resize (host, request.width, request.height);
    messageLoop->callOnMessageThread ([&]
    {
        if (editorWindow != nullptr && request.editorGeneration == editorGeneration)
            editorWindow->hostAnswered (request.editorSize, accepted);
    });
}

bool ClapPluginInstance::setEditorScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    editorScale = scale;
    if (editorWindow != nullptr)
        messageLoop->callOnMessageThread ([this] { editorWindow->setScale (editorScale); });
    return true;
}

bool ClapPluginInstance::getEditorSize (uint32_t& width, uint32_t& height)
{
    if (editorWindow == nullptr)
        return false;

    messageLoop->callOnMessageThread ([&]
    {
        width = static_cast<uint32_t> (editorWindow->getWidth());
        height = static_cast<uint32_t> (editorWindow->getHeight());
    });
    return true;
}

bool ClapPluginInstance::canResizeEditor()
{
    if (editorWindow == nullptr)
        return false;

    bool resizable = false;
    messageLoop->callOnMessageThread ([&] { resizable = editorWindow->getEditor().isResizable(); });
    return resizable;
}

bool ClapPluginInstance::getEditorResizeHints (clap_gui_resize_hints_t& hints)
{
    if (editorWindow == nullptr)
        return false;

    messageLoop->callOnMessageThread ([&] { fillEditorResizeHints (hints); });
    return true;
}

void ClapPluginInstance::fillEditorResizeHints (clap_gui_resize_hints_t& hints)
{
    auto& editor = editorWindow->getEditor();
    const auto resizable = editor.isResizable();
    hints.can_resize_horizontally = resizable;
    hints.can_resize_vertically = resizable;
    hints.preserve_aspect_ratio = false;
    hints.aspect_ratio_width = 0;
    hints.aspect_ratio_height = 0;

    if (auto* constrainer = editor.getConstrainer())
    {
        const auto ratio = constrainer->getFixedAspectRatio();
        if (ratio > 0.0)
        {
            hints.preserve_aspect_ratio = true;
            hints.aspect_ratio_width = static_cast<uint32_t> (juce::roundToInt (ratio * 10000.0));
            hints.aspect_ratio_height = 10000;
        }
    }
}

bool ClapPluginInstance::adjustEditorSize (uint32_t& width, uint32_t& height)
{
    if (editorWindow == nullptr)
        return false;

    bool adjusted = false;
    messageLoop->callOnMessageThread ([&]
    {
        juce::Point<int> editorSize;
        if (! findEditorSizeFor (width, height, editorSize))
            return;

        const auto window = windowSizeFor (editorSize, editorScale);
        width = static_cast<uint32_t> (std::max (1, window.x));
        height = static_cast<uint32_t> (std::max (1, window.y));
        adjusted = true;
    });
    return adjusted;
}

// The editor size whose window is the largest that fits in the box (window pixels), or the
// smallest editor size when none fits. An editor size is a whole number of pixels within the
// editor's limits and, with a fixed aspect ratio, has the height the ratio gives for its width,
// rounded: the sizes the editor's own resize corner gives too. Message thread.
bool ClapPluginInstance::findEditorSizeFor (uint32_t boxWidth, uint32_t boxHeight, juce::Point<int>& editorSize)
{
    auto& editor = editorWindow->getEditor();
    if (! editor.isResizable())
        return false;

    constexpr int largestSize = 16384;
    auto* constrainer = editor.getConstrainer();
    const auto minimumWidth = constrainer != nullptr ? std::max (1, constrainer->getMinimumWidth()) : 1;
    const auto minimumHeight = constrainer != nullptr ? std::max (1, constrainer->getMinimumHeight()) : 1;
    const auto maximumWidth = constrainer != nullptr ? std::clamp (constrainer->getMaximumWidth(), minimumWidth, largestSize) : largestSize;
    const auto maximumHeight = constrainer != nullptr ? std::clamp (constrainer->getMaximumHeight(), minimumHeight, largestSize) : largestSize;
    const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    const auto scale = editorScale;

    // The largest n in [lowest, highest] whose scaled size fits in the box, or lowest.
    const auto largestFitting = [scale] (uint32_t box, int lowest, int highest)
    {
        const auto estimate = std::floor ((static_cast<double> (box) + 0.5) / scale) + 1.0;
        auto n = static_cast<int> (juce::jlimit (static_cast<double> (lowest), static_cast<double> (highest), estimate));
        while (n > lowest && std::lround (n * scale) > static_cast<long> (box))
            --n;
        return n;
    };

    if (ratio <= 0.0)
    {
        editorSize = { largestFitting (boxWidth, minimumWidth, maximumWidth), largestFitting (boxHeight, minimumHeight, maximumHeight) };
        return true;
    }

    const auto heightFor = [&] (int width)
    {
        return juce::jlimit (minimumHeight, maximumHeight, juce::roundToInt (width / ratio));
    };

    for (auto width = largestFitting (boxWidth, minimumWidth, maximumWidth); width >= minimumWidth; --width)
    {
        const juce::Point<int> candidate (width, heightFor (width));
        const auto window = windowSizeFor (candidate, scale);
        if (window.x <= static_cast<long> (boxWidth) && window.y <= static_cast<long> (boxHeight))
        {
            editorSize = candidate;
            return true;
        }
    }

    editorSize = { minimumWidth, heightFor (minimumWidth) };
    return true;
}

bool ClapPluginInstance::setEditorSize (uint32_t width, uint32_t height)
{
    if (editorWindow == nullptr)
        return false;

    // Only a window size that adjust_size would answer is applied; for any other the host must
    // ask adjust_size first. Answering true after applying a different size would leave the
    // host's window and the editor at different sizes.
    bool applied = false;
    messageLoop->callOnMessageThread ([&]
    {
        juce::Point<int> editorSize;
        const juce::Point<int> asked (static_cast<int> (std::min<uint32_t> (width, INT32_MAX)),
                                      static_cast<int> (std::min<uint32_t> (height, INT32_MAX)));
        if (! findEditorSizeFor (width, height, editorSize) || windowSizeFor (editorSize, editorScale) != asked)
            return;

        // The host's echo of the window the editor asked for: the editor stays exactly as it is.
        const auto current = editorWindow->getEditorSize();
        editorWindow->setEditorSizeForHost (windowSizeFor (current, editorScale) == asked ? current : editorSize);
        applied = true;
    });
    return applied;
}

bool ClapPluginInstance::setEditorParent (const clap_window_t& window)
{
    if (editorWindow == nullptr || ! textEquals (window.api, CLAP_WINDOW_API_X11) || window.x11 == 0)
        return false;

    messageLoop->callOnMessageThread ([&]
    {
        editorWindow->addToDesktop (0, reinterpret_cast<void*> (static_cast<uintptr_t> (window.x11)));
        editorWindow->setVisible (true);
    });
    return true;
}

bool ClapPluginInstance::showEditor (bool shouldBeVisible)
{
    if (editorWindow == nullptr)
        return false;

    messageLoop->callOnMessageThread ([&] { editorWindow->setVisible (shouldBeVisible); });
    return true;
}

//==============================================================================
const void* ClapPluginInstance::getExtension (const char* id)
{
    if (id == nullptr)
        return nullptr;

    if (textEquals (id, CLAP_EXT_AUDIO_PORTS))       return &audioPortsExtension;
    if (textEquals (id, CLAP_EXT_NOTE_PORTS))        return &notePortsExtension;
    if (textEquals (id, CLAP_EXT_PARAMS))            return &paramsExtension;
    if (textEquals (id, CLAP_EXT_STATE))             return &stateExtension;
    if (textEquals (id, CLAP_EXT_LATENCY))           return &latencyExtension;
    if (textEquals (id, CLAP_EXT_TAIL))              return &tailExtension;
    if (textEquals (id, CLAP_EXT_RENDER))            return &renderExtension;
    if (textEquals (id, CLAP_EXT_TIMER_SUPPORT))     return &timerExtension;
    if (textEquals (id, CLAP_EXT_POSIX_FD_SUPPORT))  return &fdExtension;

    // Offered only while the processor has an editor to show.
    if (textEquals (id, CLAP_EXT_GUI))
        return processor != nullptr && processor->hasEditor() ? &guiExtension : nullptr;

    return nullptr;
}

const clap_plugin_audio_ports_t ClapPluginInstance::audioPortsExtension {
    [] (const clap_plugin_t* p, bool isInput) { return from (p).countAudioPorts (isInput); },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        return info != nullptr && from (p).getAudioPortInfo (index, isInput, *info);
    }
};

const clap_plugin_note_ports_t ClapPluginInstance::notePortsExtension {
    [] (const clap_plugin_t*, bool isInput) { return isInput ? 1u : 0u; },
    [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info)
    {
        if (info == nullptr || ! isInput || index != 0)
            return false;
        std::memset (info, 0, sizeof (*info));
        info->id = 0;
        info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        copyText ("MIDI Input", info->name, CLAP_NAME_SIZE);
        return true;
    }
};

const clap_plugin_params_t ClapPluginInstance::paramsExtension {
    [] (const clap_plugin_t* p) { return static_cast<uint32_t> (from (p).numSlots); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        return info != nullptr && from (p).getParameterInfo (index, *info);
    },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    {
        auto* slot = from (p).findSlot (id);
        if (slot == nullptr || value == nullptr)
            return false;
        *value = slot->toPlain (slot->parameter->getValue());
        return true;
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* buffer, uint32_t capacity)
    {
        return from (p).parameterValueToText (id, value, buffer, capacity);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* text, double* value)
    {
        return value != nullptr && from (p).parameterTextToValue (id, text, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        from (p).flushParameters (in, out);
    }
};

const clap_plugin_state_t ClapPluginInstance::stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return stream != nullptr && from (p).saveState (*stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) { return stream != nullptr && from (p).loadState (*stream); }
};

const clap_plugin_latency_t ClapPluginInstance::latencyExtension {
    [] (const clap_plugin_t* p)
    {
        auto& self = from (p);
        return self.processor != nullptr ? static_cast<uint32_t> (std::max (0, self.processor->getLatencySamples())) : 0u;
    }
};

// The processor reports an infinite tail (its echoes may ring forever). CLAP reads INT32_MAX
// samples or more as infinite; a finite tail stays below that.
const clap_plugin_tail_t ClapPluginInstance::tailExtension {
    [] (const clap_plugin_t* p)
    {
        constexpr auto infiniteTail = static_cast<uint32_t> (INT32_MAX);
        auto& self = from (p);
        if (self.processor == nullptr)
            return 0u;
        const auto seconds = self.processor->getTailLengthSeconds();
        if (std::isinf (seconds) && seconds > 0.0)
            return infiniteTail;
        if (! std::isfinite (seconds) || seconds <= 0.0)
            return 0u;
        return static_cast<uint32_t> (std::min (seconds * self.sampleRate, static_cast<double> (infiniteTail - 1)));
    }
};

const clap_plugin_render_t ClapPluginInstance::renderExtension {
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode)
    {
        auto& self = from (p);
        if (self.processor == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
            return false;
        self.processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    }
};

const clap_plugin_timer_support_t ClapPluginInstance::timerExtension {
    [] (const clap_plugin_t* p, clap_id timerId)
    {
        auto& self = from (p);
        if (self.messageLoop != nullptr && timerId == self.loopClient.timerId)
            self.messageLoop->dispatchPending();
    }
};

const clap_plugin_posix_fd_support_t ClapPluginInstance::fdExtension {
    [] (const clap_plugin_t*, int fd, clap_posix_fd_flags_t) { ClapMessageLoop::dispatchDescriptor (fd); }
};

const clap_plugin_gui_t ClapPluginInstance::guiExtension {
    [] (const clap_plugin_t*, const char* api, bool isFloating) { return ! isFloating && textEquals (api, CLAP_WINDOW_API_X11); },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        return ! isFloating && textEquals (api, CLAP_WINDOW_API_X11) && from (p).createEditor();
    },
    [] (const clap_plugin_t* p) { from (p).destroyEditor(); },
    [] (const clap_plugin_t* p, double scale) { return from (p).setEditorScale (scale); },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr && from (p).getEditorSize (*width, *height);
    },
    [] (const clap_plugin_t* p) { return from (p).canResizeEditor(); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) { return hints != nullptr && from (p).getEditorResizeHints (*hints); },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr && from (p).adjustEditorSize (*width, *height);
    },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height) { return from (p).setEditorSize (width, height); },
    [] (const clap_plugin_t* p, const clap_window_t* window) { return window != nullptr && from (p).setEditorParent (*window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; }, // floating windows are not offered
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return from (p).showEditor (true); },
    [] (const clap_plugin_t* p) { return from (p).showEditor (false); }
};
