#pragma once

#include "engine/plugin/LatestValues.h"
#include "engine/plugin/QelInterfaces.h"

#include <array>
#include <atomic>
#include <functional>
#include <thread>

// Reads the block's MIDI events for the processor one at a time, and carries controller-driven
// parameter changes from the audio thread to the message thread.
class QelMidiProcessorBase : public juce::Timer
{
public:
    // Starts the 20 ms timer that applies waiting parameter changes on the message thread;
    // afterChanges (optional) runs on the message thread at the end of every tick.
    explicit QelMidiProcessorBase (ITreeStateWrapper* wrapper, std::function<void()> afterChanges = {});

    // Stops the timer; changes still waiting are dropped.
    ~QelMidiProcessorBase() override;

    // Audio thread, once per block before the sample loop: takes the block's buffer and makes its
    // first event pending. A pending event left over from the previous block is discarded.
    void setMidiBuffer (juce::MidiBuffer& buffer);

    // Audio thread: makes the next event of the block pending, or clears hasPendingEvent.
    void advanceToNextEvent() noexcept;

    // Message thread, every 20 ms: applies the newest value of every parameter that a controller
    // changed since the last tick.
    void timerCallback() override;

    // Sets the parameter's normalised value and tells its listeners, on the calling thread.
    // No change gesture is begun or ended.
    static void applyChange (juce::RangedAudioParameter& parameter, float normalisedValue);

    // applyChange for a change a MIDI controller made, which arrived at the given millisecond
    // counter value. While the parameter's listeners run, the calling thread is marked, so that a
    // listener can tell a controller's change from the user's (a host must not record it as
    // automation) and when it arrived. Lock-free; any thread.
    void applyControllerChange (juce::RangedAudioParameter& parameter, float normalisedValue, juce::uint32 arrivedAtMs);
    bool isApplyingControllerChange() const noexcept;
    // When the controller change being applied arrived; valid while isApplyingControllerChange().
    juce::uint32 controllerChangeArrival() const noexcept { return arrivalOfAppliedChange.load (std::memory_order_acquire); }

    // Audio thread: a controller's change of the parameter at this position in the layout order,
    // for the message thread, stamped with the time it arrived.
    void queueControllerChange (size_t index, float normalisedValue) noexcept;

    // The millisecond counter that controller changes are stamped with (the framework's, unless a
    // test sets its own). Called on the audio thread.
    using Clock = juce::uint32 (*)();
    Clock clock = &juce::Time::getMillisecondCounter;

    //==============================================================================
    // Audio thread only; valid during processBlock.
    bool hasPendingEvent = false;
    int pendingEventSample = 0;
    // The pending event, time-stamped with its sample position. Events longer than a short
    // message (system exclusive) are represented by an empty message instead of a copy, so the
    // audio thread never allocates for them; they have no effect either way.
    juce::MidiMessage pendingEvent;

    struct BlockMidi
    {
        juce::MidiBuffer* buffer = nullptr;
        juce::MidiBufferIterator next {};   // the event behind the pending one
        juce::MidiBufferIterator end {};
    };
    BlockMidi blockMidi;

    ITreeStateWrapper* treeStateWrapper = nullptr;

    // Controller-driven changes waiting for the message thread: the newest normalised value of
    // each parameter, by its position in the layout order. Set by the audio thread (any number of
    // changes, none refused), taken by the timer. Only the newest value of a parameter matters to
    // its listeners, so a burst of controller data, however dense or long the message thread is
    // busy, always ends at its last value.
    static constexpr size_t numParameters = 32;
    LatestValues<numParameters> parameterChanges;

    // Called on the message thread at the end of every timer tick, after the waiting changes are
    // applied; the processor takes learned controller bindings into its map here.
    const std::function<void()> afterChangesApplied;

private:
    std::atomic<std::thread::id> controllerChangeThread {};
    std::array<std::atomic<juce::uint32>, numParameters> arrivals {};
    std::atomic<juce::uint32> arrivalOfAppliedChange { 0 };
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);

    void readEvent (const juce::MidiMessageMetadata& metadata) noexcept;

    JUCE_DECLARE_NON_COPYABLE (QelMidiProcessorBase)
};
