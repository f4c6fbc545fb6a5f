#pragma once

#include "engine/delay/DelayFx.h"
#include "engine/delay/DelaySampleSettings.h"
#include "engine/dsp/QelCompressor.h"
#include "engine/dsp/QelLfo.h"
#include "engine/plugin/Params.h"
#include "engine/delay/QelVesk1.h"
#include "engine/plugin/RelaxedAtomic.h"
#include "engine/plugin/SharedText.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

// The stereo delay signal chain: LFO pair, smoothing of the settings, time and cutoff modulation,
// the lo-fi input stage, one of five delay models, ducking, the dry/wet mix and the level meters.
//
// Threading: process() and clearDelayLines() run on the audio thread. setSampleRate() allocates;
// it runs once in the constructor, in the processor's prepareToPlay while the host does not
// process, and on the audio thread only for a host that changes the rate without preparing.
// parameterChanged() runs on whichever thread changes a parameter and only writes the settings
// fields below, the display texts and lastChangedParamId; none of them allocates.
class DelayEngine : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // A one-pole glide toward a target, with a time constant of about 22.7 ms at any rate.
    //
    // In float the glide alone stalls short of its target (by about 1000 steps of float
    // resolution: a settled dry gain of 0.9999 instead of 1, a one-second delay 3.5 samples
    // short). Once a step no longer gets closer, the value creeps on by one float step per
    // sample until it reaches the target exactly; up to that point the glide is the plain one.
    struct ParameterSmoother
    {
        float baseSpeed = 1000.0f;
        float speed = 1000.0f;
        float norm = 1.0f / 1001.0f;
        float value = 0.0f;

        void prepare (float rate) noexcept
        {
            value = 0.0f;
            speed = baseSpeed * rate / 44100.0f;
            norm = 1.0f / (speed + 1.0f);
        }

        void step (float target) noexcept
        {
            if (std::abs (target - value) > 1e-9f)
            {
                auto next = (target + value * speed) * norm;
                if (! (std::abs (target - next) < std::abs (target - value)))
                    next = std::nextafter (value, target);
                value = next;
            }
        }
    };

    explicit DelayEngine (Params& paramsToUse);
    ~DelayEngine() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void setDelayTime (float left, float right, bool sync);
    void setLfoRateHz (float rateSetting);
    juce::String getDelaySyncTimeAndText (float* value);

    // Rates that are not finite or below 4 Hz are ignored: the engine stays prepared for the
    // last good rate.
    void setSampleRate (float rate);

    // Silences every delay model: the lines of models 0 to 3 with their filters, and model 4's
    // lines (model 4 also restarts its filters, so a runaway there cannot outlive a clear).
    void clearDelayLines();

    // One stereo sample in place; the sidechain samples are only read.
    void process (float* ioL, float* ioR, const float* scL, const float* scR);

    // numSamples stereo samples in place, exactly as that many process calls one after the
    // other with the settings as they are now (the caller makes no changes in between). The
    // sidechain pointers may be nullptr for silence; left and right may be the same buffer.
    // Settings are worked out for a stretch of samples first and the delay models then run on
    // them in a tight loop, where the processor can overlap one sample's long division chains
    // with the next sample's.
    void processBlock (float* left, float* right, const float* sidechainLeft, const float* sidechainRight,
                       int numSamples);

    // Owned blocks. delayFx is replaced by setSampleRate; the others live as long as the engine.
    std::unique_ptr<DelayFx> delayFx;
    std::unique_ptr<QelLfo> lfoL, lfoR;          // the processor may write lfoL->phase (audio thread)
    std::unique_ptr<QelCompressor> compressor;
    std::unique_ptr<QelBitReduction> bitReduction;

    ParameterSmoother timeLSmoother, timeRSmoother, cutoffSmoother, resonanceSmoother, feedbackLSmoother,
        feedbackRSmoother, filterDepthSmoother, lfoRateSmoother, lfoWidthSmoother, drySmoother, wetSmoother;

    std::unique_ptr<QelVesk1> mode4Delay;

    // Settings fields: written by parameterChanged on any thread, read by process on the audio
    // thread, each on its own (relaxed); process uses whatever value it finds.
    RelaxedAtomic<float> delayTimeL { 10.0f }, delayTimeR { 10.0f };
    RelaxedAtomic<float> cutoffValue { 0.0f }, resonanceValue { 0.0f };
    RelaxedAtomic<float> feedbackValueL { 0.0f }, feedbackValueR { 0.0f };
    RelaxedAtomic<float> dryGain { 0.0f }, highPassValue { 0.0f };
    RelaxedAtomic<float> loFiBits { 1.0f }, loFiRate { 1.0f };
    RelaxedAtomic<float> timeModDepth { 0.0f };
    RelaxedAtomic<float> lfoRateSetting { 0.0f };
    RelaxedAtomic<float> lfoRateHz { 0.0f };     // also read by the editor's panel timer
    RelaxedAtomic<float> lfoPhaseOffset { 0.0f };
    RelaxedAtomic<bool> lfoSyncOn { false };
    RelaxedAtomic<float> lfoWidth { 0.0f };
    RelaxedAtomic<float> cutoffModDepth { 0.0f };
    RelaxedAtomic<float> duckingAmount { 0.0f };
    RelaxedAtomic<float> driveGain { 0.00001f };
    RelaxedAtomic<bool> sidechainOn { false };
    RelaxedAtomic<float> offsetFactorL { 1.0f }, offsetFactorR { 1.0f };
    RelaxedAtomic<bool> optionFxOn { false }, pingPongOn { false }, bypassOn { false };
    // The time and feedback switches are mirrors: parameterChanged works out the times and the
    // feedbacks, switches included, from the parameters' own values (timeSources,
    // feedbackSources), never from these fields, so a change racing on another thread cannot
    // leave the engine at a switch the parameter no longer has.
    RelaxedAtomic<bool> timeSyncOn { false }, timeLinkOn { false }, feedbackLinkOn { false };
    RelaxedAtomic<float> wetGain { 0.0f };
    RelaxedAtomic<int> mode { 0 };
    RelaxedAtomic<int> lfoWaveform { 0 };        // also read by the editor's panel timer

    // Meter values: written per sample by process (audio thread), read by editor timers.
    RelaxedAtomic<float> lfoValueL { 0.0f }, lfoValueR { 0.0f };
    float sampleRate = 44100.0f;                 // audio thread
    RelaxedAtomic<float> outputLevelL { 0.0f }, outputLevelR { 0.0f };
    RelaxedAtomic<float> gainReductionLevel { 0.0f };
    float meterDecay = 1.0f;                     // audio thread

    int previousMode = 0;                        // audio thread

    // Synced delay times divided by the tempo, for the times and tempo (as bits) they were
    // divided from. Audio thread.
    struct SyncedTimes
    {
        bool valid = false;
        std::uint32_t timeBitsL = 0, timeBitsR = 0, tempoBits = 0;
        float left = 0.0f, right = 0.0f;
    };
    SyncedTimes syncedTimes;

    // Host tempo: written by the processor at the start of every block (audio thread) and read by
    // setLfoRateHz on whichever thread changes "timeRate" or "lfosync".
    RelaxedAtomic<float> bpm { 120.0f };

    Params* params = nullptr;

    // Id of the parameter that changed last; written on any thread, copied by MIDI learn.
    SharedText lastChangedParamId;

private:
    // "timeL", "timeR", "timeSync", "timeLink" into the delay times, their texts and the two
    // time switches; "feedbackL", "feedbackR", "feedbackLink" into the feedbacks and their
    // switch. Any thread, lock- and allocation-free.
    void applyDelayTimes();
    void applyFeedbacks();

    // The parameters' current real values as the parameter tree keeps them (atomics set before
    // the tree tells its listeners; any thread reads them): timeL, timeR, timeSync, timeLink and
    // feedbackL, feedbackR, feedbackLink. Set in the constructor, only read afterwards.
    std::array<std::atomic<float>*, 4> timeSources {};
    std::array<std::atomic<float>*, 3> feedbackSources {};

    // One sample as planned before its delay model runs (the model's settings aside).
    struct SamplePlan
    {
        float delayInL = 0.0f, delayInR = 0.0f;  // what enters the delay
        float gain = 1.0f;                       // ducking gain of the echoes
        float dry = 0.0f, wet = 0.0f;
        int mode = 0;
    };

    // The settings fields as planning reads them, with what follows from them alone. Taken once
    // for a stretch of samples: the caller makes no changes within a block, and a change from
    // another thread is picked up at the next stretch.
    struct PlanInputs
    {
        int mode = 0;
        float rateTarget = 0.0f;                 // the LFO rate, at most one cycle per sample
        bool lfoSync = false;
        LfoMode waveform = LfoMode::triangle;
        float cutoff = 0.0f, resonance = 0.0f, feedbackL = 0.0f, feedbackR = 0.0f, dry = 0.0f, wet = 0.0f;
        float cutoffDepth = 0.0f, lfoWidth = 0.0f;
        float timeDepth = 0.0f, timeTargetL = 0.0f, timeTargetR = 0.0f;
        bool bypass = false, optionFx = false, pingPong = false, ducking = false, sidechain = false;
        float loFiBits = 1.0f, loFiRate = 1.0f, highPass = 0.0f, drive = 0.0f;
    };
    PlanInputs readPlanInputs() noexcept;

    // Whether every smoother already sits at its target in the inputs, so that stepping it
    // changes nothing (and keeps changing nothing while the inputs stay).
    bool smoothersSettled (const PlanInputs& in) const noexcept;

    // settled: smoothersSettled (in) held when the inputs were taken; the smoothers' steps are
    // then left out.
    template <bool settled>
    void planSample (const PlanInputs& in, float inL, float inR, float sidechainL, float sidechainR, SamplePlan& plan,
                     DelaySampleSettings& settings);
    // ioL/ioR: the delay inputs on entry, the wet signals on return. sideWork goes to the models.
    void runModels (float* ioL, float* ioR, const SamplePlan* plan, const DelaySampleSettings* settings, int numSamples,
                    const DelayFx::SideWork* sideWork = nullptr);
    void mixSample (float* ioL, float* ioR, float wetSampleL, float wetSampleR, const SamplePlan& plan);

    // The stretch of samples processBlock plans ahead, and the plans of two stretches: while the
    // models run one stretch, the next one is planned alongside. Audio thread.
    static constexpr int planChunk = 64;
    struct ChunkPlan
    {
        std::array<SamplePlan, static_cast<size_t> (planChunk)> plans {};
        std::array<DelaySampleSettings, static_cast<size_t> (planChunk)> settings {};
        std::array<float, static_cast<size_t> (planChunk)> wetL {}, wetR {};
    };
    std::array<ChunkPlan, 2> chunkPlans {};

    // Plans the samples of a stretch one at a time, from the block's input at the stretch.
    struct ChunkPlanner
    {
        DelayEngine* engine = nullptr;
        ChunkPlan* chunk = nullptr;
        const float *left = nullptr, *right = nullptr, *sidechainLeft = nullptr, *sidechainRight = nullptr;
        int count = 0, done = 0;
        PlanInputs inputs;
        bool settled = false;

        void planNext() noexcept;
        void planRest() noexcept;
        static void step (void* context) noexcept;
    };

    JUCE_DECLARE_NON_COPYABLE (DelayEngine)
};
