/*
 * Steps through a block's MIDI events for the audio thread, one pending event and its sample at a
 * time, and carries controller-driven parameter values to the message thread:
 * queueControllerChange keeps the newest value per layout slot with an arrival stamp, and the 20
 * ms timer applies each to its parameter with the thread marked, then runs afterChangesApplied.
 */
#include "engine/plugin/QelMidiProcessorBase.h"

#include "engine/plugin/Params.h"

QelMidiProcessorBase::QelMidiProcessorBase (ITreeStateWrapper* wrapper, std::function<void()> afterChanges)
    : treeStateWrapper (wrapper), afterChangesApplied (std::move (afterChanges))
{
    // Every parameter has its slot of parameterChanges, numbered in layout order.
    jassert (Params::layoutOrder().size() <= static_cast<int> (numParameters));
    startTimer (20);
}

QelMidiProcessorBase::~QelMidiProcessorBase()
{
    stopTimer();
}

void QelMidiProcessorBase::setMidiBuffer (juce::MidiBuffer& buffer)
{
    blockMidi.buffer = &buffer;
    // The iterators are reset before advancing, so an event left pending from the previous block
    // is replaced, or hasPendingEvent is cleared for an empty buffer.
    blockMidi.next = buffer.cbegin();
    blockMidi.end = buffer.cend();
    advanceToNextEvent();
}

void QelMidiProcessorBase::advanceToNextEvent() noexcept
{
    while (blockMidi.buffer != nullptr && blockMidi.next != blockMidi.end)
    {
        const auto metadata = *blockMidi.next;
        ++blockMidi.next;
        if (metadata.numBytes <= 0 || metadata.data == nullptr)
            continue;

        readEvent (metadata);
        return;
    }

    hasPendingEvent = false;
}

void QelMidiProcessorBase::readEvent (const juce::MidiMessageMetadata& metadata) noexcept
{
    // A juce::MidiMessage keeps up to 8 bytes inside itself; longer ones would be allocated.
    static constexpr int inlineBytes = 8;
    const auto time = static_cast<double> (metadata.samplePosition);

    // A short event is copied whole; a longer one becomes an empty message that keeps the sample
    // time and allocates nothing.
    if (metadata.numBytes <= inlineBytes)
        pendingEvent = juce::MidiMessage (metadata.data, metadata.numBytes, time);
    else
        pendingEvent = juce::MidiMessage().withTimeStamp (time);

    pendingEventSample = metadata.samplePosition;
    hasPendingEvent = true;
}

void QelMidiProcessorBase::timerCallback()
{
    parameterChanges.takeChanged ([this] (size_t index, float value)
    {
        const auto& ids = Params::layoutOrder();
        // A slot beyond the layout order, or an id the wrapper does not know, drops the change.
        if (treeStateWrapper != nullptr && index < static_cast<size_t> (ids.size()))
            if (auto* parameter = treeStateWrapper->getParameter (ids[static_cast<int> (index)]))
                applyControllerChange (*parameter, value, arrivals[index].load (std::memory_order_relaxed));
    });

    if (afterChangesApplied)
        afterChangesApplied();
}

void QelMidiProcessorBase::applyChange (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    parameter.setValue (normalisedValue);
    parameter.sendValueChangedMessageToListeners (normalisedValue);
}

void QelMidiProcessorBase::queueControllerChange (size_t index, float normalisedValue) noexcept
{
    if (index >= numParameters)
        return;

    // Published with the value: a taker that sees the value sees this time or a newer one.
    arrivals[index].store (clock(), std::memory_order_relaxed);
    parameterChanges.set (index, normalisedValue);
}

void QelMidiProcessorBase::applyControllerChange (juce::RangedAudioParameter& parameter, float normalisedValue,
                                                  juce::uint32 arrivedAtMs)
{
    arrivalOfAppliedChange.store (arrivedAtMs, std::memory_order_release);
    // The arrival is stored before the thread mark, so a listener that sees the mark reads this
    // change's arrival; clearing the mark afterwards keeps later changes on this thread from
    // counting as a controller's.
    controllerChangeThread.store (std::this_thread::get_id(), std::memory_order_release);
    applyChange (parameter, normalisedValue);
    controllerChangeThread.store (std::thread::id(), std::memory_order_release);
}

bool QelMidiProcessorBase::isApplyingControllerChange() const noexcept
{
    // Only the marked thread answers true, so a change made meanwhile on another thread is not
    // taken for a controller's.
    return controllerChangeThread.load (std::memory_order_acquire) == std::this_thread::get_id();
}
