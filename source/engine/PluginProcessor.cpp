#include "PluginProcessor.h"

#include "FactoryBank.h"
#include "PresetFolderSearch.h"

#include <cmath>
#include <limits>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
    bool isMonoOrStereoOrDisabled (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::stereo()
            || set == juce::AudioChannelSet::mono()
            || set == juce::AudioChannelSet::disabled();
    }

    // Flush-to-zero and denormals-are-zero; left set on return.
    void setDenormalMode()
    {
       #if JUCE_INTEL
        _mm_setcsr (_mm_getcsr() | 0x8040);
       #endif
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
    properties = std::make_unique<QelProperties> ("QEL-Vesk-X", "qelvesk", factoryBank.data, factoryBank.size);
    midiProcessor = std::make_unique<QelMidiProcessorBase> (params.get());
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
    midiMap.clear();
}

//==============================================================================
const juce::String QelAudioProcessor::getName() const { return "QEL Vesk X"; }

void QelAudioProcessor::prepareToPlay (double, int) { clearDelayLines(); }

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
    setDenormalMode();

    const auto hostRate = static_cast<float> (getSampleRate());
    if (std::isfinite (hostRate) && hostRate >= minimumSampleRate && hostRate != lastSampleRate)
    {
        lastSampleRate = hostRate;
        delayEngine->setSampleRate (hostRate);
    }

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
    static constexpr float silence = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        processMidiPerSample (i);
        delayEngine->process (ch.mainLeft + i, ch.mainRight + i,
                              ch.sidechainLeft != nullptr ? ch.sidechainLeft + i : &silence,
                              ch.sidechainRight != nullptr ? ch.sidechainRight + i : &silence);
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

// The editor arrives with the user-interface work; until then no editor is offered.
juce::AudioProcessorEditor* QelAudioProcessor::createEditor() { return nullptr; }
bool QelAudioProcessor::hasEditor() const { return false; }

int QelAudioProcessor::getNumPrograms() { return 1; }
int QelAudioProcessor::getCurrentProgram() { return 0; }
void QelAudioProcessor::setCurrentProgram (int) {}
const juce::String QelAudioProcessor::getProgramName (int) { return "default"; }
void QelAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void QelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Interim state: every parameter's normalised value under its id.
    juce::XmlElement xml ("QEL-Vesk-X");
    for (auto& id : Params::layoutOrder())
        if (auto* parameter = params->getParameter (id))
            xml.setAttribute (id, static_cast<double> (parameter->getValue()));
    copyXmlToBinary (xml, destData);
}

void QelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("QEL-Vesk-X"))
        return;
    for (auto& id : Params::layoutOrder())
        if (auto* parameter = params->getParameter (id))
            if (xml->hasAttribute (id))
                parameter->setValueNotifyingHost (static_cast<float> (xml->getDoubleAttribute (id)));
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

void QelAudioProcessor::savePreset (juce::String path)
{
    if (juce::File::isAbsolutePath (path))
        savePreset (juce::File (path));
}

void QelAudioProcessor::loadPreset (const juce::File& file)
{
    programFullPath = file.getFullPathName();
    programName = file.getFileNameWithoutExtension();
}

void QelAudioProcessor::savePreset (const juce::File& file)
{
    programFullPath = file.getFullPathName();
    programName = file.getFileNameWithoutExtension();
}

juce::String QelAudioProcessor::getProgramFullPath() { return programFullPath; }
juce::String QelAudioProcessor::getProgramNameInternal() { return programName; }
void QelAudioProcessor::setProgramFullPath (juce::String path) { programFullPath = path; }
void QelAudioProcessor::setProgramNameInternal (juce::String name) { programName = name; }

juce::String QelAudioProcessor::getDefaultPresetDirectory() { return properties->getDefaultPresetDirectory(); }

void QelAudioProcessor::undo() { params->undoManager.undo(); }
void QelAudioProcessor::redo() { params->undoManager.redo(); }

void QelAudioProcessor::processMidiPerSample (int) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QelAudioProcessor();
}
