/*
 * Renders the audio processor for a fixed table of cases and checks each case's output bit for bit
 * against a recorded 64-bit hash. For each case, render builds a fresh processor and applies the
 * case's settings, then feeds generated stereo input block by block. It can also feed sidechain
 * bursts, in-block MIDI controllers and clears, a playing host and automation between blocks. It
 * folds every output sample and five engine meters per block into an FNV-1a hash. The first test
 * looks each case's hash up by name in recordedHashes and prints a ready-to-paste table line on
 * any mismatch. The second test renders one case twice to show that a render depends only on its
 * case.
 */
#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// Renders through processBlock for a table of settings, rates and inputs, each reduced to a
// 64-bit hash of the raw output bits and of the meters after every block. The hashes were taken
// from the engine as it sounded before its per-sample work was trimmed; any change of a single
// output bit (or of a meter the editor shows) shows up as a different hash. A case that fails
// prints the hash it got, so that a deliberate change of sound can be written into the table.
namespace
{
    // Selects the stereo test signal that render writes into channels 0 and 1 for every sample of
    // every block.
    enum class Input
    {
        noise,             // independent -12 dBFS noise per side
        impulses,          // a click every 100 ms, alternating sides
        silenceThenNoise,  // 40 % silence, then noise
        noiseWithOverload, // noise with samples far beyond audio levels, infinities and NaNs
        signedZeros        // clicks between zeros of either sign (a -0 and a +0 add to +0)
    };

    // Selects what render writes into channels 2 and 3; any value but off also enables input bus 1
    // before preparation.
    enum class Sidechain
    {
        off,          // the sidechain bus stays disabled
        bursts,       // bus enabled: loud noise bursts, 100 ms in every 300 ms
    };

    // One parameter assignment, applied once after prepareToPlay in table order, so a later entry
    // for the same id wins.
    struct Setting
    {
        const char* id;
        // The value is converted with the parameter's own convertTo0to1 before it is sent, so it
        // is given in the parameter's range, not 0 to 1.
        float value; // real value
    };

    struct Change
    {
        // render checks every Change against each block index, so several changes for one block
        // are applied in table order and a block past the render's end is never reached.
        int block; // applied before this block is processed
        const char* id;
        float value;
    };

    // Built by aggregate initialisation, so table rows fill these fields by position: name, rate,
    // input, settings, changes, sidechain, midi, playHead, blockSize, seconds, midiClearsOnly,
    // tempoChange.
    struct GoldenCase
    {
        const char* name;
        double rate;
        Input input;
        std::vector<Setting> settings;
        std::vector<Change> changes = {};
        Sidechain sidechain = Sidechain::off;
        bool midi = false;       // mapped controller (offline, so it acts at its sample) and clears
        bool playHead = false;   // a playing host at 97 BPM
        int blockSize = 512;
        double seconds = 0.6;
        bool midiClearsOnly = false; // with midi: only the clears, so settled filters get cleared
        bool tempoChange = false;    // with the host: 131 BPM from the middle of the render on
    };

    // Folds the exact bit pattern of each float into a 64-bit FNV-1a hash, starting from the
    // standard offset basis.
    struct Fnv1a
    {
        std::uint64_t hash = 14695981039346656037ull;

        // The float is copied bitwise, so -0 and +0, and NaNs with different payloads, hash
        // differently. This is what lets the signed-zero and overload cases catch any change.
        void add (float value)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            for (int i = 0; i < 4; ++i)
            {
                // Bytes go in from least to most significant, each xored in and then multiplied by
                // the 64-bit FNV prime.
                hash ^= (bits >> (8 * i)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    };

    // Deterministic noise (the program's own generator family, seeded per use).
    struct Noise
    {
        // Each render makes its own generators, so every case starts from the same seeds.
        std::uint32_t state;
        explicit Noise (std::uint32_t seed) : state (seed) {}
        // Linear congruential step; the top 24 bits divided by 2^23 give [0, 2), minus 1 gives
        // [-1, 1), which is then scaled by peak. For example, state>>8 of 2^23 gives 0.
        float next (float peak)
        {
            state = state * 1664525u + 1013904223u;
            return (static_cast<float> (state >> 8) / 8388608.0f - 1.0f) * peak;
        }
    };

    // 10^(-12/20), the amplitude of -12 dBFS, used as the noise peak.
    constexpr float minus12dB = 0.25118864f;

    // A host that always reports playing at bpm, at the quarter-note position ppq. render advances
    // ppq after each block and may raise bpm halfway through.
    struct HostAtTempo : juce::AudioPlayHead
    {
        double ppq = 0.0;
        double bpm = 97.0;
        // Only tempo, quarter-note position and the playing flag are filled in; every other field
        // of the position keeps its default.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo position;
            position.setBpm (bpm);
            position.setPpqPosition (ppq);
            position.setIsPlaying (true);
            return position;
        }
    };

    // Renders one case from a new processor and returns the hash of all left and right output
    // samples and five meters per block. The order below is needed because the bus and MIDI mode
    // are set before the rate and prepareToPlay, and the settings after them.
    std::uint64_t render (const GoldenCase& c)
    {
        TempHome home;
        QelAudioProcessor processor;
        auto& params = *processor.params;
        auto& engine = *processor.delayEngine;

        // A missing id is reported as a test failure but the render carries on, so one bad id does
        // not stop the other cases.
        auto set = [&params] (const char* id, float realValue)
        {
            auto* parameter = params.getParameter (id);
            EXPECT_NE (parameter, nullptr) << id;
            if (parameter != nullptr)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
        };

        const auto withSidechain = c.sidechain != Sidechain::off;
        if (withSidechain)
        {
            // Bus 1 among the inputs is the sidechain; it must be enabled before prepareToPlay so
            // the processor prepares for four channels.
            EXPECT_TRUE (processor.getBus (true, 1)->enable (true));
        }
        const auto channels = withSidechain ? 4 : 2;

        // The host object always exists, so ppq advances even when it is not attached; it only
        // matters when playHead is set.
        HostAtTempo host;
        if (c.playHead)
            processor.setPlayHead (&host);

        if (c.midi)
        {
            // Non-realtime mode lets mapped controllers act at their own sample inside the block
            // rather than through the message thread.
            processor.setNonRealtime (true);
            {
                // The map is edited under midiMapLock and publishMidiMap is called after the lock
                // is released, the same order bind uses in the MIDI controller tests.
                const juce::ScopedLock lock (processor.midiMapLock);
                processor.midiMap.set (20, "filterCutoff");
                processor.midiMap.set (21, "timeDepth");
            }
            processor.publishMidiMap();
        }

        processor.setRateAndBufferSizeDetails (c.rate, c.blockSize);
        processor.prepareToPlay (c.rate, c.blockSize);

        for (const auto& s : c.settings)
            set (s.id, s.value);

        // Worked numbers at 48 kHz and 0.6 s: total is 28800 samples and numBlocks is
        // ceil(28800/512) = 57, so the last block runs past total and is still rendered and hashed
        // in full.
        const auto total = static_cast<int> (c.seconds * c.rate);
        const auto numBlocks = (total + c.blockSize - 1) / c.blockSize;
        // At 44.1 kHz a click falls every 4410 samples. At 48 kHz a burst period is 14400 samples,
        // of which the first 4800 carry the burst.
        const auto clickSpacing = static_cast<int> (0.1 * c.rate);
        const auto burstPeriod = static_cast<int> (0.3 * c.rate);
        const auto burstLength = static_cast<int> (0.1 * c.rate);

        Noise noiseL (11), noiseR (23), noiseSide (37);
        Fnv1a hash;
        // Reused for every block. Every used channel is rewritten sample by sample before each
        // processBlock, so the previous output never leaks into the next input.
        juce::AudioBuffer<float> buffer (channels, c.blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            for (const auto& change : c.changes)
                if (change.block == block)
                    set (change.id, change.value);
            // numBlocks/2 uses integer division. With 57 blocks the tempo becomes 131 BPM from
            // block 28 on, and ppq then advances at the new rate.
            if (c.tempoChange && block == numBlocks / 2)
                host.bpm = 131.0;

            for (int i = 0; i < c.blockSize; ++i)
            {
                // Absolute sample index since the render began, so click and burst timing does not
                // depend on the block size.
                const auto n = block * c.blockSize + i;
                float l = 0.0f, r = 0.0f;
                switch (c.input)
                {
                    case Input::noise:
                        l = noiseL.next (minus12dB);
                        r = noiseR.next (minus12dB);
                        break;
                    case Input::impulses:
                        // Even-numbered clicks go to the left side and odd-numbered ones to the
                        // right, each lasting one sample.
                        if (n % clickSpacing == 0)
                            ((n / clickSpacing) % 2 == 0 ? l : r) = 0.8f;
                        break;
                    case Input::silenceThenNoise:
                        // The noise generators only advance once noise starts, so the noise begins
                        // from the seed at 40 % of total, e.g. at sample 23040 of 57600 at 96 kHz.
                        if (n >= total * 2 / 5)
                        {
                            l = noiseL.next (minus12dB);
                            r = noiseR.next (minus12dB);
                        }
                        break;
                    case Input::signedZeros:
                        // The noise only picks the sign of each zero; the clicks of -0.6 are
                        // written over the zeros at their samples.
                        l = (noiseL.next (1.0f) > 0.0f) ? -0.0f : 0.0f;
                        r = (noiseR.next (1.0f) > 0.0f) ? -0.0f : 0.0f;
                        if (n % clickSpacing == 0)
                            ((n / clickSpacing) % 2 == 0 ? l : r) = -0.6f;
                        break;
                    case Input::noiseWithOverload:
                        l = noiseL.next (minus12dB);
                        r = noiseR.next (minus12dB);
                        // The huge value, the infinity and the NaN first appear at samples 5000,
                        // 7000 and 9000 and then repeat every 7919, 10007 and 12007 samples. Where
                        // the left-channel cases fall on the same sample, the NaN is written last
                        // and wins.
                        if (n % 7919 == 5000)
                            l = 3.0e30f;
                        if (n % 10007 == 7000)
                            r = std::numeric_limits<float>::infinity();
                        if (n % 12007 == 9000)
                            l = std::numeric_limits<float>::quiet_NaN();
                        break;
                }
                buffer.setSample (0, i, l);
                buffer.setSample (1, i, r);
                if (withSidechain)
                {
                    // The side generator advances only inside bursts. Channel 3 carries the same
                    // burst inverted at half level, so the two sidechain channels differ.
                    const auto inBurst = (n % burstPeriod) < burstLength;
                    const auto side = inBurst ? noiseSide.next (0.9f) : 0.0f;
                    buffer.setSample (2, i, side);
                    buffer.setSample (3, i, -0.5f * side);
                }
            }

            // A fresh buffer per block, so no event is carried into the next block.
            juce::MidiBuffer midi;
            if (c.midi)
            {
                if (! c.midiClearsOnly)
                {
                    // CC 20 on channel 1 at sample 17 takes the value (block*13)%128, e.g. 2 at
                    // block 10. CC 21 on channel 3 at the block's midpoint takes (block*29)%128,
                    // so both mapped parameters move every block.
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, (block * 13) % 128), 17);
                    midi.addEvent (juce::MidiMessage::controllerEvent (3, 21, (block * 29) % 128), c.blockSize / 2);
                }
                // CC 123 on blocks 6, 13, 20 and so on, three samples before the block ends,
                // clears the delay lines. In the clears-only cases it is the only MIDI sent.
                if (block % 7 == 6)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), c.blockSize - 3);
            }

            processor.processBlock (buffer, midi);
            // The position is advanced after the block, so each block sees its own start. For
            // example, 512 samples at 48 kHz and 97 BPM advance it by 512/48000*97/60, about
            // 0.0172 quarter notes.
            host.ppq += static_cast<double> (c.blockSize) / c.rate * (host.bpm / 60.0);

            // Only the two output channels are hashed, left and right interleaved per sample; the
            // sidechain channels are input only.
            for (int i = 0; i < c.blockSize; ++i)
            {
                hash.add (buffer.getSample (0, i));
                hash.add (buffer.getSample (1, i));
            }
            // The meters are read after every block, so a change in what the editor would show
            // changes the hash even when the audio does not.
            hash.add (engine.outputLevelL);
            hash.add (engine.outputLevelR);
            hash.add (engine.gainReductionLevel);
            hash.add (engine.lfoValueL);
            hash.add (engine.lfoValueR);
        }

        // host is declared after processor and so is destroyed first; detaching it here keeps the
        // processor from holding a pointer to a dead object while it is destroyed.
        processor.setPlayHead (nullptr);
        return hash.hash;
    }

    // The working setting: feedback, resonance, a lower cutoff, LFO on the time and the width.
    std::vector<Setting> working (float model, float fx, std::vector<Setting> more = {})
    {
        // model and fx are real values for veskMode and optionFx. The rest fixes unsynced time
        // with feedback, resonance, a lower cutoff and LFO depth and width on the time.
        std::vector<Setting> s { { "veskMode", model }, { "optionFx", fx }, { "feedbackL", 0.5f },
                                 { "filterResonance", 0.5f }, { "filterCutoff", 0.7f }, { "timeDepth", 0.3f },
                                 { "timeWidth", 0.3f }, { "timeSync", 0.0f }, { "timeL", 0.3f } };
        // The extra settings come last, so an entry that names an id already in the list, such as
        // timeL or filterResonance, overrides it.
        s.insert (s.end(), more.begin(), more.end());
        return s;
    }

    const std::vector<GoldenCase>& goldenCases()
    {
        // Built once on first use. Each name must match an entry in recordedHashes, and the second
        // test takes its case by position, so inserting or reordering rows changes which case it
        // renders. Rows that stop before blockSize and seconds render 512-sample blocks for 0.6 s.
        static const std::vector<GoldenCase> cases {
            // Every model at its defaults (synced dotted quarter, no feedback), clicks.
            { "model 0 defaults", 44100.0, Input::impulses, { { "veskMode", 0.0f } }, {}, Sidechain::off, false, false, 512, 1.0 },
            { "model 1 defaults", 44100.0, Input::impulses, { { "veskMode", 1.0f } }, {}, Sidechain::off, false, false, 512, 1.0 },
            { "model 2 defaults", 44100.0, Input::impulses, { { "veskMode", 2.0f } }, {}, Sidechain::off, false, false, 512, 1.0 },
            { "model 3 defaults", 44100.0, Input::impulses, { { "veskMode", 3.0f } }, {}, Sidechain::off, false, false, 512, 1.0 },
            { "model 4 defaults", 44100.0, Input::impulses, { { "veskMode", 4.0f } }, {}, Sidechain::off, false, false, 512, 1.0 },
            { "model 0 defaults noise 48k", 48000.0, Input::noise, { { "veskMode", 0.0f } }, {}, Sidechain::off, false, false, 512, 1.0 },
            { "model 3 defaults noise 48k", 48000.0, Input::noise, { { "veskMode", 3.0f } }, {}, Sidechain::off, false, false, 512, 1.0 },
            { "model 4 defaults noise 48k", 48000.0, Input::noise, { { "veskMode", 4.0f } }, {}, Sidechain::off, false, false, 512, 1.0 },

            // The working setting, every model, filters in the loop and on the output.
            { "model 0 working", 48000.0, Input::noise, working (0, 0) },
            { "model 1 working", 48000.0, Input::noise, working (1, 0) },
            { "model 2 working", 48000.0, Input::noise, working (2, 0) },
            { "model 3 working", 48000.0, Input::noise, working (3, 0) },
            { "model 4 working", 48000.0, Input::noise, working (4, 0) },
            { "model 0 working fx", 48000.0, Input::noise, working (0, 1) },
            { "model 1 working fx", 48000.0, Input::noise, working (1, 1) },
            { "model 2 working fx", 48000.0, Input::noise, working (2, 1) },
            { "model 3 working fx", 48000.0, Input::noise, working (3, 1) },
            { "model 4 working fx", 48000.0, Input::noise, working (4, 1) },

            // 96 kHz, silence first (smoothers and LFOs run on silence), high-pass and drive.
            { "model 0 96k", 96000.0, Input::silenceThenNoise, working (0, 0, { { "filterHighPass", 0.4f }, { "drive", 0.9f } }) },
            { "model 1 96k", 96000.0, Input::silenceThenNoise, working (1, 1, { { "filterHighPass", 0.4f }, { "drive", 0.1f } }) },
            { "model 2 96k", 96000.0, Input::silenceThenNoise, working (2, 0, { { "filterHighPass", 0.4f }, { "drive", 0.9f } }) },
            { "model 3 96k", 96000.0, Input::silenceThenNoise, working (3, 1, { { "filterHighPass", 0.4f }, { "drive", 0.7f } }) },
            { "model 4 96k", 96000.0, Input::silenceThenNoise, working (4, 0, { { "filterHighPass", 0.4f }, { "drive", 0.9f } }) },

            // Ping-pong, unlinked times and feedback, time offset.
            { "model 0 ping-pong unlinked", 44100.0, Input::impulses,
              working (0, 0, { { "optionPingPong", 1.0f }, { "timeLink", 0.0f }, { "timeR", 0.45f }, { "feedbackLink", 0.0f },
                               { "feedbackR", 0.8f }, { "timeOffset", 0.8f } }) },
            { "model 3 ping-pong", 44100.0, Input::impulses, working (3, 0, { { "optionPingPong", 1.0f }, { "timeOffset", 0.2f } }) },
            { "model 4 ping-pong unlinked", 48000.0, Input::noise,
              working (4, 1, { { "optionPingPong", 1.0f }, { "timeLink", 0.0f }, { "timeR", 0.2f }, { "feedbackLink", 0.0f },
                               { "feedbackR", 0.3f } }) },

            // Lo-fi: bit depth and sample rate, separately and together.
            { "model 1 lo-fi bits", 48000.0, Input::noise, working (1, 0, { { "loFiBitDepth", 0.3f } }) },
            { "model 2 lo-fi rate", 48000.0, Input::noise, working (2, 0, { { "loFiSampleRate", 0.4f } }) },
            { "model 4 lo-fi both", 44100.0, Input::noise, working (4, 0, { { "loFiBitDepth", 0.5f }, { "loFiSampleRate", 0.3f } }) },
            { "model 3 lo-fi both 96k", 96000.0, Input::noise, working (3, 0, { { "loFiBitDepth", 0.6f }, { "loFiSampleRate", 0.7f } }) },

            // Ducking by the input and by the sidechain (bus enabled with ducking by input too).
            { "model 0 ducking by input", 48000.0, Input::impulses, working (0, 0, { { "duckingamount", 0.6f } }) },
            { "model 2 ducking by input", 44100.0, Input::noise, working (2, 1, { { "duckingamount", 0.3f } }) },
            { "model 1 ducking by sidechain", 48000.0, Input::noise,
              working (1, 0, { { "duckingamount", 0.7f }, { "sidechainenabled", 1.0f } }), {}, Sidechain::bursts },
            { "model 3 ducking by sidechain", 44100.0, Input::impulses,
              working (3, 0, { { "duckingamount", 1.0f }, { "sidechainenabled", 1.0f } }), {}, Sidechain::bursts },
            { "model 4 ducking by input, sidechain bus on", 48000.0, Input::noise,
              working (4, 0, { { "duckingamount", 0.5f } }), {}, Sidechain::bursts },

            // LFO: every waveform, with time and filter depth, width and phase.
            { "lfo triangle", 48000.0, Input::noise, working (1, 0, { { "lfowaveform", 0.0f }, { "filterDepth", 0.5f }, { "timeRate", 0.8f } }) },
            { "lfo sine", 48000.0, Input::noise, working (0, 0, { { "lfowaveform", 1.0f }, { "filterDepth", 0.4f }, { "timeRate", 0.7f } }) },
            { "lfo square", 44100.0, Input::noise, working (2, 0, { { "lfowaveform", 2.0f }, { "filterDepth", 0.3f }, { "timeWidth", 1.0f } }) },
            { "lfo saw", 44100.0, Input::noise, working (3, 0, { { "lfowaveform", 3.0f }, { "filterDepth", 0.6f }, { "timeRate", 0.9f } }) },
            { "lfo sample and hold", 48000.0, Input::noise, working (4, 0, { { "lfowaveform", 4.0f }, { "filterDepth", 0.5f }, { "timeRate", 0.9f } }) },
            { "lfo noise", 48000.0, Input::noise, working (0, 1, { { "lfowaveform", 5.0f }, { "filterDepth", 0.2f } }) },
            { "lfo depth only on the filter", 48000.0, Input::noise,
              { { "veskMode", 1.0f }, { "feedbackL", 0.6f }, { "filterDepth", 0.7f }, { "filterCutoff", 0.5f }, { "timeRate", 0.9f } } },

            // Synced LFO with a playing host (phase from the bar position), and synced times.
            { "lfo sync with host", 48000.0, Input::noise,
              working (1, 0, { { "lfosync", 1.0f }, { "timeRate", 0.6f }, { "lfophase", 0.25f }, { "filterDepth", 0.4f } }), {},
              Sidechain::off, false, true },
            { "time sync with host", 44100.0, Input::impulses,
              working (0, 0, { { "timeSync", 1.0f }, { "timeL", 0.1f }, { "lfosync", 1.0f } }), {}, Sidechain::off, false, true },

            { "time sync, tempo change, model 1", 48000.0, Input::noise,
              working (1, 0, { { "timeSync", 1.0f }, { "timeL", 0.1f }, { "lfosync", 1.0f }, { "filterDepth", 0.3f } }), {},
              Sidechain::off, false, true, 512, 0.8, false, true },
            { "time sync, tempo change, model 4 defaults", 44100.0, Input::impulses,
              { { "veskMode", 4.0f }, { "feedbackL", 0.4f } }, {}, Sidechain::off, false, true, 512, 1.0, false, true },

            // Settings that move during the render: automation between blocks.
            { "automation of every kind", 48000.0, Input::noise, working (0, 0),
              { { 4, "filterCutoff", 0.3f }, { 6, "feedbackL", 0.9f }, { 9, "timeL", 0.15f }, { 12, "veskMode", 1.0f },
                { 15, "dryWet", 0.1f }, { 17, "volume", 0.9f }, { 20, "veskMode", 3.0f }, { 22, "bypass", 1.0f },
                { 26, "bypass", 0.0f }, { 28, "optionFx", 1.0f }, { 30, "veskMode", 4.0f }, { 33, "loFiBitDepth", 0.4f },
                { 36, "loFiBitDepth", 1.0f }, { 38, "duckingamount", 0.5f }, { 41, "duckingamount", 0.0f },
                { 43, "veskMode", 2.0f }, { 45, "timeDepth", 0.0f }, { 47, "timeWidth", 0.0f }, { 50, "lfowaveform", 4.0f } },
              Sidechain::off, false, false, 512, 0.6 },
            { "automation from defaults", 44100.0, Input::silenceThenNoise, { { "veskMode", 1.0f } },
              { { 3, "timeDepth", 0.4f }, { 8, "timeDepth", 0.0f }, { 10, "filterDepth", 0.5f }, { 14, "filterDepth", 0.0f },
                { 16, "timeSync", 0.0f }, { 18, "timeL", 0.2f }, { 20, "loFiSampleRate", 0.3f }, { 24, "loFiSampleRate", 1.0f },
                { 26, "feedbackL", 0.7f }, { 30, "timeLink", 0.0f }, { 32, "timeR", 0.6f }, { 34, "feedbackLink", 0.0f },
                { 36, "feedbackR", 0.2f }, { 40, "timeRate", 0.1f }, { 44, "lfosync", 1.0f } },
              Sidechain::off, false, false, 512, 1.0 },
            { "model 4 automation, odd blocks", 96000.0, Input::noise, working (4, 0),
              { { 5, "filterCutoff", 0.2f }, { 9, "filterResonance", 1.0f }, { 13, "veskMode", 0.0f }, { 17, "veskMode", 4.0f },
                { 21, "drive", 1.0f }, { 25, "optionPingPong", 1.0f }, { 29, "timeOffset", 0.0f } },
              Sidechain::off, false, false, 97, 0.4 },

            // MIDI inside the block: a mapped controller acts at its own sample, and clears.
            { "midi controllers inside blocks", 48000.0, Input::noise, working (1, 0), {}, Sidechain::off, true },
            { "midi controllers, model 3", 44100.0, Input::noise, working (3, 1), {}, Sidechain::off, true, false, 256, 0.5 },

            // Clears (by MIDI) of filters that have settled, echoes shorter than the clear spacing.
            { "midi clears, model 1", 48000.0, Input::noise, working (1, 0, { { "timeL", 0.1f } }), {}, Sidechain::off, true, false, 512, 1.0, true },
            { "midi clears, model 2 fx", 48000.0, Input::noise, working (2, 1, { { "timeL", 0.1f } }), {}, Sidechain::off, true, false, 512, 1.0, true },
            { "midi clears, model 4", 48000.0, Input::noise, working (4, 0, { { "timeL", 0.1f } }), {}, Sidechain::off, true, false, 512, 1.0, true },
            { "midi clears, model 0 defaults", 44100.0, Input::noise, { { "veskMode", 0.0f }, { "timeSync", 0.0f }, { "timeL", 0.1f } }, {}, Sidechain::off, true, false, 512, 1.0, true },
            { "midi clears, model 3 defaults", 44100.0, Input::noise, { { "veskMode", 3.0f }, { "timeSync", 0.0f }, { "timeL", 0.1f } }, {}, Sidechain::off, true, false, 512, 1.0, true },

            // Zeros of both signs: work skipped for zeros must keep their signs as they were.
            { "model 0 signed zeros", 44100.0, Input::signedZeros, { { "veskMode", 0.0f }, { "timeSync", 0.0f }, { "timeL", 0.2f } } },
            { "model 1 signed zeros", 44100.0, Input::signedZeros, { { "veskMode", 1.0f }, { "timeSync", 0.0f }, { "timeL", 0.2f } } },
            { "model 2 signed zeros", 44100.0, Input::signedZeros, { { "veskMode", 2.0f }, { "timeSync", 0.0f }, { "timeL", 0.2f } } },
            { "model 3 signed zeros", 44100.0, Input::signedZeros, { { "veskMode", 3.0f }, { "timeSync", 0.0f }, { "timeL", 0.2f } } },
            { "model 4 signed zeros", 44100.0, Input::signedZeros, { { "veskMode", 4.0f }, { "timeSync", 0.0f }, { "timeL", 0.2f } } },
            { "model 2 signed zeros, feedback", 48000.0, Input::signedZeros, working (2, 0, { { "filterResonance", 0.0f } }) },
            { "model 4 signed zeros, feedback", 48000.0, Input::signedZeros, working (4, 1) },

            // Overload: input far beyond audio levels, infinities and NaNs.
            { "model 0 overload", 48000.0, Input::noiseWithOverload, working (0, 0, { { "feedbackL", 1.0f } }) },
            { "model 2 overload", 48000.0, Input::noiseWithOverload, working (2, 1, { { "feedbackL", 1.0f } }) },
            { "model 3 overload", 48000.0, Input::noiseWithOverload, working (3, 0, { { "feedbackL", 1.0f }, { "duckingamount", 0.4f } }) },
            { "model 4 overload", 48000.0, Input::noiseWithOverload, working (4, 0, { { "feedbackL", 1.0f } }) },
        };
        // Returned by reference to the static table, so the cases are built once per test run.
        return cases;
    }

    // Pairs a case name with the hash its render gave; matched by string comparison, so the name
    // must be exactly the table's.
    struct RecordedHash
    {
        const char* name;
        std::uint64_t hash;
    };

    // clang-format off
    constexpr RecordedHash recordedHashes[] = {
        { "model 0 defaults", 0x885358d008c6c1c7ull },
        { "model 1 defaults", 0x33ae9c90edfdf294ull },
        { "model 2 defaults", 0x776b664b627d0f4bull },
        { "model 3 defaults", 0x7744e30d6f771bb0ull },
        { "model 4 defaults", 0x9e2b36344fafe568ull },
        { "model 0 defaults noise 48k", 0xfe53867900001fd0ull },
        { "model 3 defaults noise 48k", 0x9b2a992816e91835ull },
        { "model 4 defaults noise 48k", 0x3afd3cfa4d068535ull },
        { "model 0 working", 0xad6f82e1d1346f8aull },
        { "model 1 working", 0x73bf792a23a6adfdull },
        { "model 2 working", 0x647eb53f6064dafeull },
        { "model 3 working", 0xc1888aee2337712aull },
        { "model 4 working", 0xfa255988e26e49a7ull },
        { "model 0 working fx", 0x21d1bf2f0097c4d8ull },
        { "model 1 working fx", 0x5e1fc62bb24f2220ull },
        { "model 2 working fx", 0xb2ce9007e1200103ull },
        { "model 3 working fx", 0xbcab99f82f407a6cull },
        { "model 4 working fx", 0x5e78552dc83f8febull },
        { "model 0 96k", 0xb424f4365940040eull },
        { "model 1 96k", 0x1b8b1f69566c4ff9ull },
        { "model 2 96k", 0xf9a38fe738801623ull },
        { "model 3 96k", 0xc271fd8d4f341012ull },
        { "model 4 96k", 0x73d95c5af04ecee9ull },
        { "model 0 ping-pong unlinked", 0x8770027c368ac2a7ull },
        { "model 3 ping-pong", 0x18b25890ad701d88ull },
        { "model 4 ping-pong unlinked", 0x8e7ba2a84d892767ull },
        { "model 1 lo-fi bits", 0x225f8ab2edabfcc6ull },
        { "model 2 lo-fi rate", 0x51237bceb33953f1ull },
        { "model 4 lo-fi both", 0xe917a203c32c9bbaull },
        { "model 3 lo-fi both 96k", 0xdd22ff7451d245c8ull },
        { "model 0 ducking by input", 0x304e9894324cba4full },
        { "model 2 ducking by input", 0x4224764ffddca83bull },
        { "model 1 ducking by sidechain", 0x7cc5d83afb17fe7cull },
        { "model 3 ducking by sidechain", 0x15b837c248c41883ull },
        { "model 4 ducking by input, sidechain bus on", 0x7f48794d28a794b0ull },
        { "lfo triangle", 0xa8dba4a51240da32ull },
        { "lfo sine", 0xa9bea0109857a51eull },
        { "lfo square", 0xd6ef6f512618ac7cull },
        { "lfo saw", 0xacd297f454d1d1beull },
        { "lfo sample and hold", 0x494ce152c521d076ull },
        { "lfo noise", 0x8776c5de62932a75ull },
        { "lfo depth only on the filter", 0xdb641d8463f9d4a1ull },
        { "lfo sync with host", 0xe085080313a0c126ull },
        { "time sync with host", 0x27fd2f7953725969ull },
        { "automation of every kind", 0x3b9352bfb4ac3884ull },
        { "automation from defaults", 0xa79b0ba4b929dbcdull },
        { "model 4 automation, odd blocks", 0x9d51555ad4494866ull },
        { "midi controllers inside blocks", 0xf81aa86c7670d2d3ull },
        { "midi controllers, model 3", 0x5c11723d03ac00e3ull },
        { "model 0 signed zeros", 0xe22c1ec0df60313aull },
        { "model 1 signed zeros", 0x37d434146ac0afa2ull },
        { "model 2 signed zeros", 0x3da14f9c1e76a1c5ull },
        { "model 3 signed zeros", 0x2e7665aca871ab01ull },
        { "model 4 signed zeros", 0xd4cb82fe63cd9de0ull },
        { "model 2 signed zeros, feedback", 0x954d85bb98476b48ull },
        { "model 4 signed zeros, feedback", 0x3e33aa0f14e0e8f3ull },
        { "midi clears, model 1", 0x694a5efc5327eebeull },
        { "midi clears, model 2 fx", 0x1b355c80ae4781cbull },
        { "midi clears, model 4", 0xdec8bbceafb0e381ull },
        { "midi clears, model 0 defaults", 0x346bb927907f7570ull },
        { "midi clears, model 3 defaults", 0x914a6b63513a6c3bull },
        { "time sync, tempo change, model 1", 0xaf47bdb9a80d24caull },
        { "time sync, tempo change, model 4 defaults", 0x9caba56394ea98d8ull },
        { "model 0 overload", 0x1a636cb413da6d4eull },
        { "model 2 overload", 0x7e1f18d32625112bull },
        { "model 3 overload", 0xdd59af88fcdaa212ull },
        { "model 4 overload", 0x6c7c692dd86b0855ull },
    };
    // clang-format on

    const std::uint64_t* recordedHash (const char* name)
    {
        // Linear search by exact name. The first match wins, and a name absent from the table
        // yields nullptr.
        for (const auto& r : recordedHashes)
            if (std::strcmp (r.name, name) == 0)
                return &r.hash;
        return nullptr;
    }
}

TEST (GoldenRender, EveryTableCaseRendersBitForBitAsRecorded)
{
    // Each case is rendered from a new processor, so one case's state cannot reach another's hash.
    for (const auto& c : goldenCases())
    {
        const auto hash = render (c);
        const auto* recorded = recordedHash (c.name);
        // A case without a recorded hash fails here and is compared against 0 below, so it cannot
        // pass unnoticed.
        EXPECT_NE (recorded, nullptr) << c.name;
        EXPECT_EQ (hash, recorded != nullptr ? *recorded : 0) << c.name;
        // Prints the line in the table's own format, with the hash as 16 hex digits, so it can be
        // pasted into recordedHashes.
        if (recorded == nullptr || hash != *recorded)
            std::printf ("        { \"%s\", 0x%016" PRIx64 "ull },\n", c.name, hash);
    }
}

TEST (GoldenRender, RenderingTheSameCaseTwiceGivesTheSameHash)
{
    // Guards the table itself: a render that depended on anything but its settings (the clock,
    // a previous instance, uninitialised memory) could never be compared with recorded hashes.
    const auto& c = goldenCases()[static_cast<size_t> (31)];
    // Index 31 is "model 2 ducking by input"; both renders build their own processor from the same
    // case.
    EXPECT_EQ (render (c), render (c)) << c.name;
}
