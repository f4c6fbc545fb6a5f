#include "engine/plugin/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "engine/documents/FactoryBank.h"
#include "engine/documents/PresetDocument.h"
#include "engine/documents/PresetFileConstants.h"
#include "engine/documents/PresetFolderSearch.h"
#include "engine/plugin/ParameterUndoStep.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace
{
    bool isMonoOrStereoOrDisabled (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::stereo()
            || set == juce::AudioChannelSet::mono()
            || set == juce::AudioChannelSet::disabled();
    }

    // Every controller's binding, by controller number; no value: not bound.
    using Bindings = std::array<std::optional<juce::String>, MidiMapMirror::numControllers>;

    std::optional<juce::String> bindingOf (const juce::HashMap<int, juce::String>& midiMap, int controller)
    {
        if (midiMap.contains (controller))
            return midiMap[controller];
        return std::nullopt;
    }

    Bindings bindingsOf (const juce::HashMap<int, juce::String>& midiMap)
    {
        Bindings bindings;
        for (int controller = 0; controller < MidiMapMirror::numControllers; ++controller)
            bindings[(size_t) controller] = bindingOf (midiMap, controller);
        return bindings;
    }
}

QelAudioProcessor::QelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
{
    params = std::make_unique<Params> (*this);
    const auto factoryBank = getFactoryBank();
    properties = std::make_unique<QelProperties> ("QEL-Vesk-X", presetFileNameExtension, factoryBank.data, factoryBank.size);
    for (auto& id : Params::layoutOrder())
    {
        layoutParameters.push_back (params->getParameter (id));
        layoutIds.push_back (id.toRawUTF8());
    }
    publishMidiMap();

    midiProcessor = std::make_unique<QelMidiProcessorBase> (params.get(), [this] { onMessageThreadTick(); });
    channelPointers = std::make_unique<ChannelPointers>();
    channelPointers->owner = this;
    lastSampleRate = 44100.0f;

    auto engine = std::make_unique<DelayEngine> (*params);
    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            params->treeState->addParameterListener (withId->paramID, engine.get());
            engine->parameterChanged (withId->paramID, params->getValue (withId->paramID));
        }
    }
    delayEngine = std::move (engine);

    programName = "Default";
    midiLearnActive = false;
    clearDelayRequested = false;

    loadStartupPreset();
    // The start-up preset is how the instance begins, not a step to undo.
    params->undoManager.clearUndoHistory();

    // The instance starts as it was made; a host that restores its project next must not find
    // it changed already.
    nonParameterStateChangePending = false;
}

// A file named exactly default.<extension> anywhere below the preset folder becomes the first
// program. The match is case-sensitive on purpose: the factory bank's "Default" preset is not it.
void QelAudioProcessor::loadStartupPreset()
{
    const juce::File presetFolder (properties->getDefaultPresetDirectory());
    const auto startupPreset = findFirstFileNamed (presetFolder, "default." + properties->presetFileExtension);
    if (startupPreset.existsAsFile())
        loadPreset (startupPreset);
}

QelAudioProcessor::~QelAudioProcessor()
{
    // The timer goes first: its ticks use the controller map, which is declared after it.
    midiProcessor.reset();
    midiMap.clear();
}

//==============================================================================
const juce::String QelAudioProcessor::getName() const { return "QEL Vesk X"; }

void QelAudioProcessor::prepareToPlay (double sampleRate, int)
{
    clearDelayLines();

    // Hosts announce a new rate here, while processing is stopped, so the engine is rebuilt for
    // it now and the audio thread's own rate check finds nothing left to do. Cleared first, as
    // when the first block of the new rate takes it up, so the result sounds the same either
    // way; and under the floating-point mode of the audio thread, where that work used to run.
    const juce::ScopedNoDenormals noDenormals;
    prepareForSampleRate (static_cast<float> (sampleRate));
}

void QelAudioProcessor::prepareForSampleRate (float rate)
{
    if (std::isfinite (rate) && rate >= minimumSampleRate && rate != lastSampleRate)
    {
        lastSampleRate = rate;
        delayEngine->setSampleRate (rate);
    }
}

void QelAudioProcessor::releaseResources() { clearDelayLines(); }

void QelAudioProcessor::clearDelayLines()
{
    if (delayEngine != nullptr)
        delayEngine->clearDelayLines();
}

void QelAudioProcessor::updateTempoAndLfoPhase()
{
    auto* hostPlayHead = getPlayHead();
    if (hostPlayHead == nullptr)
        return;

    auto& engine = *delayEngine;
    const auto position = hostPlayHead->getPosition();
    if (! position.hasValue())
    {
        engine.bpm = 120.0f;
        engine.setLfoRateHz (engine.lfoRateSetting);
        return;
    }

    // A tempo that is not a number counts as no tempo; one of 0 or below counts as 1, as in the
    // engine's own per-sample step, so that synced rates and the phase below never turn negative.
    auto tempo = static_cast<float> (position->getBpm().orFallback (120.0));
    if (! std::isfinite (tempo))
        tempo = 120.0f;
    else if (tempo <= 0.0f)
        tempo = 1.0f;
    engine.bpm = tempo;
    engine.setLfoRateHz (engine.lfoRateSetting);

    if (position->getIsPlaying() && engine.lfoSyncOn)
    {
        const auto q = static_cast<float> (position->getPpqPosition().orFallback (0.0)) * 0.25f;
        const auto f = q - std::floor (q);
        auto phase = f * static_cast<float> (engine.lfoRateHz) * (240.0f / tempo)
                   + static_cast<float> (engine.lfoPhaseOffset);

        if (! std::isfinite (phase))
            phase = 0.0f;
        else if (phase > 1.0f)
            phase -= std::ceil (phase - 1.0f); // the same as subtracting 1 while above 1, in one step

        engine.lfoL->phase = phase;
    }
}

void QelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Denormals are flushed for this block only: the host's thread gets its own mode back.
    const juce::ScopedNoDenormals noDenormals;

    // Normally prepareToPlay has already prepared this rate. A host that changes the rate without
    // calling it gets the engine rebuilt here, on the audio thread, as a last resort.
    prepareForSampleRate (static_cast<float> (getSampleRate()));

    updateTempoAndLfoPhase();

    if (clearDelayRequested.exchange (false))
        clearDelayLines();

    midiProcessor->setMidiBuffer (midiMessages);

    int mainChannels = 0;
    findChannels (buffer, mainChannels);
    if (mainChannels == 0)
        return;

    const auto numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    auto& ch = *channelPointers;
    auto& engine = *delayEngine;
    static constexpr float silence = 0.0f;
    const auto withSidechain = ch.sidechainLeft != nullptr && ch.sidechainRight != nullptr;
    // Events only ever come from this block's buffer: with none pending now, the per-sample MIDI
    // step would find nothing for the whole block, and nothing can change the settings between
    // its samples.
    const auto withMidi = midiProcessor->hasPendingEvent;
    if (! withMidi)
    {
        engine.processBlock (ch.mainLeft, ch.mainRight, withSidechain ? ch.sidechainLeft : nullptr,
                             withSidechain ? ch.sidechainRight : nullptr, numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            processMidiPerSample (i);
            engine.process (ch.mainLeft + i, ch.mainRight + i,
                            withSidechain ? ch.sidechainLeft + i : &silence,
                            withSidechain ? ch.sidechainRight + i : &silence);
        }
    }

    // A mono main input processed in place fills only its own channel; every further output
    // channel of the main output gets the same processed signal, instead of whatever the
    // buffer held there (the sidechain, or stale data).
    if (mainChannels == 1)
    {
        const auto outputChannels = getMainBusNumOutputChannels();
        for (int c = 1; c < outputChannels && c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, buffer, 0, 0, numSamples);
    }
}

void QelAudioProcessor::findChannels (juce::AudioBuffer<float>& buffer, int& mainChannels)
{
    auto& ch = *channelPointers;
    ch.sidechainLeft = ch.sidechainRight = nullptr;
    ch.mainLeft = ch.mainRight = nullptr;
    mainChannels = 0;

    if (getBusCount (true) >= 2)
    {
        if (auto* sidechain = getBus (true, 1))
        {
            const auto count = sidechain->getNumberOfChannels();
            const auto first = sidechain->getChannelIndexInProcessBlockBuffer (0);
            if (count >= 1 && first + count <= buffer.getNumChannels())
            {
                ch.sidechainLeft = buffer.getReadPointer (first);
                ch.sidechainRight = buffer.getReadPointer (count >= 2 ? first + 1 : first);
            }
        }
    }

    if (getBusCount (true) < 1)
        return;
    auto* main = getBus (true, 0);
    if (main == nullptr)
        return;

    const auto count = main->getNumberOfChannels();
    if (count < 1 || count > buffer.getNumChannels())
        return;

    ch.mainLeft = buffer.getWritePointer (0);
    ch.mainRight = buffer.getWritePointer (count >= 2 ? 1 : 0);
    mainChannels = count >= 2 ? 2 : 1;
}

double QelAudioProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool QelAudioProcessor::acceptsMidi() const { return true; }
bool QelAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* QelAudioProcessor::createEditor() { return new QelVeskAudioProcessorEditor (*this); }
bool QelAudioProcessor::hasEditor() const { return true; }

int QelAudioProcessor::getNumPrograms() { return 1; }
int QelAudioProcessor::getCurrentProgram() { return 0; }
void QelAudioProcessor::setCurrentProgram (int) {}
const juce::String QelAudioProcessor::getProgramName (int) { return "default"; }
void QelAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void QelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto element = getPresetXml())
        PresetDocument::writeStateBlock (*element, destData);
}

void QelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    applyStateInformation (data, sizeInBytes);
}

bool QelAudioProcessor::applyStateInformation (const void* data, int sizeInBytes)
{
    auto element = PresetDocument::readStateBlock (data, sizeInBytes);
    if (! PresetDocument::isPresetElement (element.get()))
        return false;

    loadPresetXml (element.get());
    return true;
}

bool QelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;

    for (auto& set : layouts.inputBuses)
        if (! isMonoOrStereoOrDisabled (set))
            return false;
    for (auto& set : layouts.outputBuses)
        if (! isMonoOrStereoOrDisabled (set))
            return false;
    return true;
}

//==============================================================================
void QelAudioProcessor::loadPreset (juce::String path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File file (path);
    if (file.exists())
        loadPreset (file);
}

bool QelAudioProcessor::savePreset (juce::String path)
{
    return juce::File::isAbsolutePath (path) && savePreset (juce::File (path));
}

void QelAudioProcessor::loadPreset (const juce::File& file)
{
    // A load is the user's action: one undo step of its own that brings back every setting it
    // replaced, and the program and the controller bindings with them. A project restored by the
    // host (setStateInformation) is none.
    ParameterUndoStep step;
    for (auto* parameter : layoutParameters)
        step.touch (*parameter);
    const ProgramUndoAction::Program before { programName.get(), programFullPath.get() };
    const ProgramUndoAction::Program after { file.getFileNameWithoutExtension(), file.getFullPathName() };

    auto element = PresetDocument::readFile (file);
    setProgramFullPath (after.path);
    std::vector<MidiBindingChange> bindings;
    applyPresetXml (element.get(), &bindings);
    programName = after.name;
    // The file's controller map and program name are the project's now.
    nonParameterStateChanged();

    // The program's part joins the parameters' step, or is the step when no parameter changed
    // (the same settings under another name).
    auto& undoManager = params->undoManager;
    undoManager.beginNewTransaction();
    step.commit (undoManager);
    if (ProgramUndoAction::changesAnything (before, after, bindings))
        undoManager.perform (new ProgramUndoAction (*this, before, after, std::move (bindings)));
}

bool QelAudioProcessor::savePreset (const juce::File& file)
{
    // The file name is the program name, and "presetName" in the file matches it. The program
    // takes the name only once the file is written: after a failed save the bar must not show
    // a name that was never saved. Where the file goes is decided by the caller alone, never by
    // anything in a document.
    const auto name = file.getFileNameWithoutExtension();
    const auto element = createPresetXml (name);
    if (element == nullptr || ! PresetDocument::writeFile (file, PresetDocument::toFileText (*element)))
        return false;
    setProgramNameInternal (name);
    return true;
}

std::unique_ptr<juce::XmlElement> QelAudioProcessor::getPresetXml()
{
    return createPresetXml (programName.get());
}

std::unique_ptr<juce::XmlElement> QelAudioProcessor::createPresetXml (const juce::String& name)
{
    const juce::ScopedLock lock (midiMapLock);
    if (takeLearnedMidiBindingsLocked())
        publishMidiMapLocked();
    return PresetDocument::createElement (*this, name, midiMap);
}

void QelAudioProcessor::loadPresetXml (juce::XmlElement* element)
{
    applyPresetXml (element, nullptr);
}

void QelAudioProcessor::applyPresetXml (juce::XmlElement* element, std::vector<MidiBindingChange>* bindingChanges)
{
    if (! PresetDocument::isPresetElement (element))
        return;

    documentThread.store (std::this_thread::get_id(), std::memory_order_release);
    programName = PresetDocument::applyParameters (*this, *params, *element);
    documentThread.store (std::thread::id(), std::memory_order_release);

    const juce::ScopedLock lock (midiMapLock);
    auto changed = takeLearnedMidiBindingsLocked();
    const auto before = bindingChanges != nullptr ? bindingsOf (midiMap) : Bindings {};
    changed = PresetDocument::mergeMidiMap (*element, midiMap) || changed;
    if (changed)
        publishMidiMapLocked();

    if (bindingChanges != nullptr)
        for (int controller = 0; controller < MidiMapMirror::numControllers; ++controller)
            if (auto after = bindingOf (midiMap, controller); after != before[(size_t) controller])
                bindingChanges->push_back ({ controller, before[(size_t) controller], std::move (after) });
}

//==============================================================================
void QelAudioProcessor::clearMidiMap()
{
    const juce::ScopedLock lock (midiMapLock);
    takeLearnedMidiBindingsLocked();
    if (midiMap.size() > 0)
        nonParameterStateChanged();
    midiMap.clear();
    publishMidiMapLocked();
}

void QelAudioProcessor::changeMidiBindings (const std::vector<MidiBindingChange>& changes, bool forwards)
{
    const juce::ScopedLock lock (midiMapLock);
    auto changed = takeLearnedMidiBindingsLocked();
    for (const auto& change : changes)
    {
        const auto& from = forwards ? change.before : change.after;
        const auto& to = forwards ? change.after : change.before;
        if (bindingOf (midiMap, change.controller) != from)
            continue;

        if (to.has_value())
            midiMap.set (change.controller, *to);
        else
            midiMap.remove (change.controller);
        nonParameterStateChanged();
        changed = true;
    }
    if (changed)
        publishMidiMapLocked();
}

void QelAudioProcessor::takeLearnedMidiBindings()
{
    const juce::ScopedLock lock (midiMapLock);
    if (takeLearnedMidiBindingsLocked())
        publishMidiMapLocked();
}

void QelAudioProcessor::publishMidiMap()
{
    const juce::ScopedLock lock (midiMapLock);
    publishMidiMapLocked();
}

bool QelAudioProcessor::takeLearnedMidiBindingsLocked()
{
    bool changed = false;
    midiMapMirror.takeLearned ([this, &changed] (int controller, int parameterIndex)
    {
        const auto& id = Params::layoutOrder()[parameterIndex];
        if (! midiMap.contains (controller) || midiMap[controller] != id)
        {
            midiMap.set (controller, id);
            changed = true;
        }
    });
    if (changed)
        nonParameterStateChanged();
    return changed;
}

void QelAudioProcessor::publishMidiMapLocked()
{
    auto& table = midiMapMirror.tableToFill();
    for (int controller = 0; controller < MidiMapMirror::numControllers; ++controller)
    {
        auto index = -1;
        if (midiMap.contains (controller))
            index = Params::layoutOrder().indexOf (midiMap[controller]);
        table.parameterIndex[(size_t) controller] = static_cast<int8_t> (index >= 0 ? index : MidiMapMirror::none);
    }
    midiMapMirror.publish();
}

juce::String QelAudioProcessor::getProgramFullPath() { return programFullPath.get(); }
juce::String QelAudioProcessor::getProgramNameInternal() { return programName.get(); }
void QelAudioProcessor::setProgramFullPath (juce::String path)
{
    if (programFullPath.get() != path)
    {
        programFullPath = path;
        nonParameterStateChanged();
    }
}

void QelAudioProcessor::setProgramNameInternal (juce::String name)
{
    if (programName.get() != name)
    {
        programName = name;
        nonParameterStateChanged();
    }
}

void QelAudioProcessor::nonParameterStateChanged() noexcept
{
    nonParameterStateChangePending = true;
}

void QelAudioProcessor::onMessageThreadTick()
{
    takeLearnedMidiBindings();

    if (nonParameterStateChangePending.exchange (false))
        updateHostDisplay (ChangeDetails {}.withNonParameterStateChanged (true));
}

juce::String QelAudioProcessor::getDefaultPresetDirectory() { return properties->getDefaultPresetDirectory(); }

void QelAudioProcessor::undo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    params->undoManager.undo();
}

void QelAudioProcessor::redo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    params->undoManager.redo();
}

void QelAudioProcessor::processMidiPerSample (int sampleIndex)
{
    auto& midi = *midiProcessor;
    while (midi.hasPendingEvent && midi.pendingEventSample <= sampleIndex)
    {
        currentMidiMessage = midi.pendingEvent;
        midi.advanceToNextEvent();

        // Controller messages on any channel; one with a data byte above 127 is malformed and
        // ignored like any other message that is not a controller.
        const auto* data = currentMidiMessage.getRawData();
        if (currentMidiMessage.getRawDataSize() >= 3 && (data[0] & 0xf0) == 0xb0 && data[1] < 0x80 && data[2] < 0x80)
            handleController (data[1], data[2]);
    }
}

void QelAudioProcessor::handleController (int controller, int value)
{
    // All Notes Off and All Sound Off empty the delay lines.
    if (controller == 123 || controller == 120)
        clearDelayLines();

    midiMapMirror.refresh();

    if (midiLearnActive.load())
    {
        char id[SharedText::maxBytes];
        delayEngine->lastChangedParamId.copyTo (id);
        if (id[0] != 0)
        {
            for (size_t index = 0; index < layoutIds.size(); ++index)
            {
                if (std::strcmp (id, layoutIds[index]) == 0)
                {
                    midiMapMirror.learn (controller, static_cast<int> (index));
                    break;
                }
            }
        }
    }

    const auto index = midiMapMirror.parameterIndexFor (controller);
    if (index < 0 || static_cast<size_t> (index) >= layoutParameters.size() || layoutParameters[(size_t) index] == nullptr)
        return;

    auto& parameter = *layoutParameters[(size_t) index];
    const auto normalised = static_cast<float> (value) / 127.0f;

    if (isNonRealtime())
        midiProcessor->applyControllerChange (parameter, normalised, midiProcessor->clock());
    else
        midiProcessor->queueControllerChange (static_cast<size_t> (index), normalised);
}

bool QelAudioProcessor::isApplyingDocument() const noexcept
{
    return documentThread.load (std::memory_order_acquire) == std::this_thread::get_id();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QelAudioProcessor();
}
