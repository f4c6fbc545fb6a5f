// The lock-free pieces between the audio thread and the message thread, on real threads.
// Framework-free on purpose: CI also builds this file alone with ThreadSanitizer.
#include "engine/plugin/LatestValues.h"
#include "engine/plugin/MidiMapMirror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST (MidiQueueThreads, LearnedBindingSurvivesATablePublishedBeforeTheOwnerTookIt)
{
    MidiMapMirror mirror;
    std::map<int, int> ownerMap;
    // Rebuilds the mirror's table from ownerMap alone: every slot is set to none before the
    // owner's bindings go in, so the published table holds nothing but ownerMap, whatever the
    // buffer held before.
    auto publish = [&]
    {
        auto& table = mirror.tableToFill();
        table.parameterIndex.fill (MidiMapMirror::none);
        for (auto [controller, index] : ownerMap)
            table.parameterIndex[(size_t) controller] = (int8_t) index;
        mirror.publish();
    };

    ownerMap[1] = 9;
    publish();                 // a document's binding
    // This binding exists only on the audio side. The next publish is built from ownerMap, which
    // does not have it yet.
    mirror.learn (5, 3);       // the audio thread learns meanwhile
    publish();                 // published without the learned binding
    // Both bindings are expected after the refresh: 1 to 9 from the published table, and 5 to 3
    // even though that table left it out.
    mirror.refresh();
    EXPECT_EQ (mirror.parameterIndexFor (1), 9);
    EXPECT_EQ (mirror.parameterIndexFor (5), 3);

    // takeLearned passes each pending binding to the callback and returns true when there was one.
    // From then on ownerMap is where binding 5 lives.
    EXPECT_TRUE (mirror.takeLearned ([&] (int c, int index) { ownerMap[c] = index; }));
    EXPECT_EQ (ownerMap[5], 3);
    publish();
    mirror.refresh();
    EXPECT_EQ (mirror.parameterIndexFor (5), 3);

    // Once the owner has taken it, binding 5 no longer outlives a publish. Clearing ownerMap
    // removes it along with 1, and takeLearned then returns false because nothing is pending.
    ownerMap.clear();          // CLEAR after the owner took the binding
    publish();
    mirror.refresh();
    EXPECT_EQ (mirror.parameterIndexFor (5), MidiMapMirror::none);
    EXPECT_EQ (mirror.parameterIndexFor (1), MidiMapMirror::none);
    EXPECT_FALSE (mirror.takeLearned ([] (int, int) {}));
}

// Stress version of the previous test: the audio thread learns 100000 bindings while the owner
// takes and publishes in a loop, and no learned binding may vanish from the audio side at any
// point.
TEST (MidiQueueThreads, MapMirrorLosesNoLearnedBindingWhileTheOwnerPublishes)
{
    static constexpr int numLearns = 100000;
    MidiMapMirror mirror;
    std::mutex ownerLock; // stands in for midiMapLock
    std::map<int, int> ownerMap;
    std::atomic<bool> audioDone { false };

    // Taking must come before building the table, under the same lock. If the table were built
    // first, the binding just taken would be missing from it and would be published away.
    auto takeAndPublish = [&]
    {
        const std::lock_guard<std::mutex> lock (ownerLock);
        mirror.takeLearned ([&] (int c, int index) { ownerMap[c] = index; });
        auto& table = mirror.tableToFill();
        table.parameterIndex.fill (MidiMapMirror::none);
        for (auto [controller, index] : ownerMap)
            table.parameterIndex[(size_t) controller] = (int8_t) index;
        mirror.publish();
    };

    // lastLearned is written only by the audio thread and read by the main thread only after the
    // join, so it needs no lock.
    std::vector<int> lastLearned (MidiMapMirror::numLearnable, MidiMapMirror::none);
    int lostBindings = 0;
    std::atomic<int> numPublished { 0 };

    std::thread audio ([&]
    {
        for (int i = 0; i < numLearns; ++i)
        {
            // Let the owner publish between every few learns, so the two really interleave.
            if (i % 16 == 0)
                for (const auto seen = numPublished.load(); numPublished.load() == seen;)
                    std::this_thread::yield();

            // Stride 7 walks the controllers in a scattered order. The index changes only every
            // third learn, and (i / 3) % 32 keeps it in the int8_t range.
            const auto controller = (i * 7) % MidiMapMirror::numLearnable;
            const auto index = (i / 3) % 32;
            mirror.refresh();
            mirror.learn (controller, index);
            lastLearned[(size_t) controller] = index;

            // Every binding learned so far must be visible to the audio thread, whatever the
            // owner has published meanwhile.
            mirror.refresh();
            // Stride 13 checks a different controller from the one just learned. That is often one
            // learned earlier and possibly already taken and republished by the owner. A
            // controller that was never learned must read none.
            const auto probe = (i * 13) % MidiMapMirror::numLearnable;
            if (mirror.parameterIndexFor (probe) != lastLearned[(size_t) probe])
                ++lostBindings;
        }
        // The owner loop ends only on this flag, so it keeps advancing numPublished while the
        // audio thread may be waiting on it.
        audioDone = true;
    });

    std::thread owner ([&]
    {
        while (! audioDone)
        {
            takeAndPublish();
            // The counter moves after each complete take and publish. The audio thread's wait
            // therefore guarantees at least one whole publish between batches.
            ++numPublished;
        }
    });

    audio.join();
    owner.join();
    // The owner may have stopped before taking the last learns. One more take and publish after
    // both joins settles the final state.
    takeAndPublish();
    mirror.refresh();

    EXPECT_EQ (lostBindings, 0);
    // At the end, the mirror and ownerMap must both agree with lastLearned for every controller,
    // with none standing for a controller that was never learned.
    for (int c = 0; c < MidiMapMirror::numLearnable; ++c)
    {
        EXPECT_EQ (mirror.parameterIndexFor (c), lastLearned[(size_t) c]) << c;
        const auto found = ownerMap.find (c);
        EXPECT_EQ (found == ownerMap.end() ? int (MidiMapMirror::none) : found->second, lastLearned[(size_t) c]) << c;
    }
}

TEST (LatestValuesThreads, ABurstLongerThanAnyQueueEndsAtItsLastValueForEveryNumber)
{
    // 8192 sets alternate between numbers 0 and 31, far more than a queue could hold. Only each
    // number's newest value may be delivered, once.
    LatestValues<32> latest;
    for (int i = 0; i < 8192; ++i)
        latest.set (static_cast<size_t> (i % 3 == 0 ? 0 : 31), static_cast<float> (i % 128) / 127.0f);
    latest.set (40, 1.0f); // no such number: ignored

    std::vector<size_t> indices;
    std::vector<float> values;
    latest.takeChanged ([&] (size_t index, float value)
    {
        indices.push_back (index);
        values.push_back (value);
    });

    // The last i divisible by 3 is 8190, giving number 0; the last other i is 8191, giving number
    // 31. Number 40 is out of range for LatestValues<32> and is dropped.
    EXPECT_EQ (indices, (std::vector<size_t> { 0, 31 }));
    EXPECT_EQ (values, (std::vector<float> { static_cast<float> (8190 % 128) / 127.0f,
                                             static_cast<float> (8191 % 128) / 127.0f }));
    // Taking clears the changed state, so a second take delivers nothing.
    EXPECT_FALSE (latest.hasChanged());
    latest.takeChanged ([] (size_t, float) { ADD_FAILURE() << "nothing was set since"; });
}

TEST (LatestValuesThreads, TakerNeverSeesAnOlderValueAfterANewerOneAndEndsAtTheNewest)
{
    // Each number counts up from 1; the taker runs all the while on another thread.
    static constexpr int numSets = 200000;
    static constexpr size_t numbers = 5;
    LatestValues<32> latest;
    std::atomic<bool> done { false };

    std::thread producer ([&]
    {
        for (int i = 0; i < numSets; ++i)
            latest.set (static_cast<size_t> (i) % numbers, static_cast<float> (i / static_cast<int> (numbers) + 1));
        done.store (true);
    });

    std::vector<float> lastTaken (numbers, 0.0f);
    int goingBack = 0;
    const auto take = [&] (size_t index, float value)
    {
        // An index out of range, or a value below the last one taken for that number, counts as
        // going back.
        if (index >= numbers || value < lastTaken[index])
            ++goingBack;
        else
            lastTaken[index] = value;
    };
    while (! done.load())
    {
        latest.takeChanged (take);
        std::this_thread::yield();
    }
    producer.join();
    // A final take after the join collects whatever was set after the taker's last pass.
    latest.takeChanged (take);

    EXPECT_EQ (goingBack, 0);
    for (size_t n = 0; n < numbers; ++n)
        EXPECT_EQ (lastTaken[n], static_cast<float> (numSets / static_cast<int> (numbers))) << "number " << n;
}
