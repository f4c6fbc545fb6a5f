#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The audio thread's view of the MIDI controller map.
//
// The processor's `midiMap` (controller number -> parameter id, guarded by `midiMapLock`) stays
// the one true map; documents and the editor change and list it on their own threads. The audio
// thread never touches it. Instead it reads a table of 256 controller slots holding parameter
// indices (layout order, `none` for no binding or an id that names no parameter):
//
// - Publishing (owner side, whoever holds `midiMapLock`): the owner fills the spare table from
//   `midiMap` and swaps it in with one atomic exchange (a triple buffer: the audio thread's
//   table, the latest published one and the owner's spare). Nothing is allocated or freed and
//   neither side ever waits for the other.
// - Reading (audio thread): `refresh` picks up the latest published table when there is one;
//   lookups read the audio thread's own table, which no other thread touches meanwhile.
// - Learning (audio thread): a learned binding goes into the audio thread's table at once and
//   into the controller's mailbox, a single atomic word holding the newest learned binding of
//   that controller with a sequence number. The owner takes the mailboxes into `midiMap`
//   (every 20 ms, and before every change or listing of the map), so every learned binding ends
//   up in the map; a newer learn of the same controller replaces an older one, as in the map.
// - A table published before the owner took a binding does not hold it. Each table records the
//   newest learn sequence it has seen per controller; after a swap, the audio thread puts its
//   own learned bindings that the table has not seen back into it, so a binding never
//   disappears while it is on its way to the owner.
//
// Owner-side calls must be serialised by the caller (the processor holds `midiMapLock`).
class MidiMapMirror
{
public:
    static constexpr int numControllers = 256;   // documents may bind 0 to 255
    static constexpr int numLearnable = 128;     // MIDI controller numbers
    static constexpr int8_t none = -1;

    struct Table
    {
        std::array<int8_t, numControllers> parameterIndex;
        std::array<uint64_t, numLearnable> learnsSeen; // newest learn sequence taken per controller
    };

    MidiMapMirror() noexcept
    {
        for (auto& table : tables)
        {
            table.parameterIndex.fill (none);
            table.learnsSeen.fill (0);
        }
        unconfirmedIndex.fill (none);
        unconfirmedSequence.fill (0);
        takenSequence.fill (0);
        for (auto& box : mailbox)
            box.store (0, std::memory_order_relaxed);
    }

    //==============================================================================
    // Audio thread.

    // Takes up the latest published table, if one arrived since the last call.
    void refresh() noexcept
    {
        if ((published.load (std::memory_order_acquire) & freshFlag) == 0)
            return;

        front = static_cast<uint8_t> (published.exchange (front, std::memory_order_acq_rel) & indexMask);

        if (numUnconfirmed == 0)
            return;

        auto& table = tables[front];
        for (int c = 0; c < numLearnable; ++c)
        {
            if (unconfirmedSequence[(size_t) c] == 0)
                continue;

            if (table.learnsSeen[(size_t) c] >= unconfirmedSequence[(size_t) c])
            {
                unconfirmedSequence[(size_t) c] = 0;
                --numUnconfirmed;
            }
            else
            {
                table.parameterIndex[(size_t) c] = unconfirmedIndex[(size_t) c];
            }
        }
    }

    // The parameter index bound to the controller, or `none`.
    int parameterIndexFor (int controller) const noexcept
    {
        if (controller < 0 || controller >= numControllers)
            return none;
        return tables[front].parameterIndex[(size_t) controller];
    }

    // Binds a MIDI controller (0 to 127) to a parameter index (0 to 127).
    void learn (int controller, int parameterIndex) noexcept
    {
        if (controller < 0 || controller >= numLearnable || parameterIndex < 0 || parameterIndex > 127)
            return;

        const auto c = (size_t) controller;
        tables[front].parameterIndex[c] = static_cast<int8_t> (parameterIndex);

        const auto sequence = nextLearnSequence++;
        if (unconfirmedSequence[c] == 0)
            ++numUnconfirmed;
        unconfirmedSequence[c] = sequence;
        unconfirmedIndex[c] = static_cast<int8_t> (parameterIndex);

        mailbox[c].store ((sequence << 8) | static_cast<uint64_t> (parameterIndex), std::memory_order_release);
    }

    //==============================================================================
    // Owner side (serialised by the caller).

    // Calls bind (controller, parameterIndex) for every learned binding not yet taken.
    // Returns true when there was at least one.
    template <typename BindFunction>
    bool takeLearned (BindFunction&& bind)
    {
        bool any = false;
        for (int c = 0; c < numLearnable; ++c)
        {
            auto& box = mailbox[(size_t) c];
            if (box.load (std::memory_order_relaxed) == 0)
                continue;

            const auto word = box.exchange (0, std::memory_order_acquire);
            if (word == 0)
                continue;

            takenSequence[(size_t) c] = word >> 8;
            bind (c, static_cast<int> (word & 0xff));
            any = true;
        }
        return any;
    }

    // The spare table, to be filled completely (every slot of parameterIndex) before publish().
    Table& tableToFill() noexcept { return tables[back]; }

    void publish() noexcept
    {
        tables[back].learnsSeen = takenSequence;
        back = static_cast<uint8_t> (published.exchange (static_cast<uint8_t> (back | freshFlag),
                                                         std::memory_order_acq_rel)
                                     & indexMask);
    }

private:
    static constexpr uint8_t freshFlag = 4;
    static constexpr uint8_t indexMask = 3;

    std::array<Table, 3> tables;

    // The latest published table's index, with freshFlag while the audio thread has not taken it.
    std::atomic<uint8_t> published { 1 };

    // Newest learned binding per controller, 0 when taken: (sequence << 8) | parameter index.
    std::array<std::atomic<uint64_t>, numLearnable> mailbox;

    // Audio thread only.
    uint8_t front = 0;
    uint64_t nextLearnSequence = 1;
    int numUnconfirmed = 0;
    std::array<uint64_t, numLearnable> unconfirmedSequence;
    std::array<int8_t, numLearnable> unconfirmedIndex;

    // Owner side only.
    uint8_t back = 2;
    std::array<uint64_t, numLearnable> takenSequence;

    MidiMapMirror (const MidiMapMirror&) = delete;
    MidiMapMirror& operator= (const MidiMapMirror&) = delete;
};
