#pragma once

#include "ClapAbi.h"
#include "ClapMessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ClapEditorWindow;

// One CLAP plug-in instance: owns the processor that createPluginFilter makes and translates
// between the host's calls and the processor's framework interface.
//
// Threads, as the host calls us:
//  - main thread: init, destroy, activate, deactivate, extension queries, state, GUI,
//    parameter info and texts, timer and descriptor callbacks (with host timer support this is
//    also JUCE's message thread);
//  - audio thread: start_processing, stop_processing, reset, process, and params.flush while
//    the instance is active.
class ClapPluginInstance final : private juce::AudioProcessorListener
{
public:
    explicit ClapPluginInstance (const clap_host_t* host);
    ~ClapPluginInstance() override;

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }

    // The processor this instance drives (nullptr before init). For tests of this layer.
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

    // The one plug-in this module offers.
    static const clap_plugin_descriptor_t descriptor;

    // Stable CLAP identity of a parameter: the same 31-bit hash of the id string that JUCE's
    // VST3 wrapper uses, so automation maps alike in both formats.
    static clap_id hashParameterId (const juce::String& parameterId);

    // What the host said to a window size the editor asked for; pending: the host is asked
    // later, on its main thread, and the editor hears the answer then.
    enum class ResizeAnswer
    {
        accepted,
        refused,
        pending
    };

private:
    //==============================================================================
    // Per parameter: what the editor or a mapped controller changed and the host has not been
    // told yet. Written by whichever thread changes the parameter, read and cleared by the
    // thread that runs process() or flush(); all fields are lock-free atomics.
    struct ParameterSlot
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::RangedAudioParameter* ranged = nullptr;
        clap_id id = CLAP_INVALID_ID;

        std::atomic<float> pendingValue { 0.0f };     // normalised
        std::atomic<bool> valueChanged { false };
        std::atomic<bool> gestureBegun { false };
        std::atomic<int> gestureDepth { 0 };

        // The thread that is applying a host event to this parameter, or no thread: that
        // thread's change is the host's own and is not sent back. A change another thread makes
        // meanwhile (the editor, a mapped controller) is the user's and is reported.
        std::atomic<std::thread::id> applyingHostValue {};
        static_assert (std::atomic<std::thread::id>::is_always_lock_free);

        // The pending value came from a mapped MIDI controller: the host must not record it.
        std::atomic<bool> pendingFromController { false };

        // The parameter that mutes the delay input: the host's bypass button may drive it.
        bool isBypass = false;

        // Reader side only: a begin has been sent to the host and its end has not.
        bool hostGestureOpen = false;

        double toPlain (float normalised) const;
        float toNormalised (double plain) const;
        double minimum() const;
        double maximum() const;
    };

    class PlayHead final : public juce::AudioPlayHead
    {
    public:
        void setBlock (const clap_event_transport_t* transportOfBlock, double rate) noexcept;
        // A transport event inside the block: from its sample on, the position is told from it.
        void setTransport (const clap_event_transport_t* newTransport, uint32_t sampleInBlock) noexcept;
        void setOffset (uint32_t samplesIntoBlock) noexcept { offset = samplesIntoBlock; }
        juce::Optional<PositionInfo> getPosition() const override;

    private:
        const clap_event_transport_t* transport = nullptr;
        double sampleRate = 44100.0;
        uint32_t transportStart = 0; // the sample of the block the transport describes
        uint32_t offset = 0;
    };

    //==============================================================================
    bool init();
    void destroy();
    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id);

    void createProcessor();
    ParameterSlot* findSlot (clap_id id) noexcept;
    void applyParameterEvent (const clap_event_header_t& header) noexcept;
    void addMidiEvent (const clap_event_header_t& header, int samplePosition) noexcept;
    void processSlice (const clap_process_t& process, uint32_t start, uint32_t length) noexcept;
    void sendPendingChanges (const clap_output_events_t* out) noexcept;
    bool hasChangesToSend() const noexcept;
    void requestFlushWhenIdle();
    void stopProcessing() noexcept;

    // Params
    bool getParameterInfo (uint32_t index, clap_param_info_t& info);
    bool parameterValueToText (clap_id id, double value, char* buffer, uint32_t capacity);
    bool parameterTextToValue (clap_id id, const char* text, double& value);
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out) noexcept;

    // State
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);
    void discardPendingChanges() noexcept;

    // Audio ports
    uint32_t countAudioPorts (bool isInput) const;
    bool getAudioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;

    // GUI
    bool createEditor();
    void destroyEditor();
    bool setEditorScale (double scale);
    bool getEditorSize (uint32_t& width, uint32_t& height);
    bool canResizeEditor();
    bool getEditorResizeHints (clap_gui_resize_hints_t& hints);
    bool adjustEditorSize (uint32_t& width, uint32_t& height);
    bool setEditorSize (uint32_t width, uint32_t height);
    bool findEditorSizeFor (uint32_t boxWidth, uint32_t boxHeight, juce::Point<int>& editorSize);
    ResizeAnswer askHostToResize (int width, int height);
    void onMainThread();
    void fillEditorResizeHints (clap_gui_resize_hints_t& hints);
    bool setEditorParent (const clap_window_t& window);
    bool showEditor (bool shouldBeVisible);

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    static ClapPluginInstance& from (const clap_plugin_t* p) { return *static_cast<ClapPluginInstance*> (p->plugin_data); }

    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_note_ports_t notePortsExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_tail_t tailExtension;
    static const clap_plugin_render_t renderExtension;
    static const clap_plugin_timer_support_t timerExtension;
    static const clap_plugin_posix_fd_support_t fdExtension;
    static const clap_plugin_gui_t guiExtension;

    //==============================================================================
    // JUCE stays initialised, and the message loop alive, for as long as any initialised
    // instance exists. Both are taken in init and given back in destroy (main thread), never in
    // the constructor: hosts may create instances on several threads at once.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<juce::SharedResourcePointer<ClapMessageLoop>> sharedMessageLoop;
    ClapMessageLoop* messageLoop = nullptr;

    clap_plugin_t plugin {};
    const clap_host_t* host = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_state_t* hostState = nullptr;
    ClapMessageLoop::Client loopClient;
    bool joinedLoop = false;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ParameterSlot[]> slots;
    int numSlots = 0;
    std::vector<std::pair<clap_id, int>> slotById; // sorted by id; read-only after init

    // Main thread writes (activate/deactivate), audio thread reads.
    double sampleRate = 44100.0;
    uint32_t sliceCapacity = 0;
    std::atomic<bool> active { false };

    // Written by start/stop_processing on the audio thread, read by parameter listeners on
    // any thread to decide whether the host must be asked for a flush.
    std::atomic<bool> processing { false };
    std::atomic<bool> flushRequested { false };

    // Raised on any thread for the host's main thread (onMainThread), whose calls these are:
    // processing stopped with changes the host has not been told yet (request_flush), and state
    // that is not a parameter changed (mark_dirty).
    std::atomic<bool> flushWantedAfterStop { false };
    std::atomic<bool> stateDirtyPending { false };

    // Set on the message thread while a state block is being applied: its parameter changes
    // reach the host through a rescan rather than as user edits.
    std::atomic<bool> loadingState { false };

    // Audio thread only; sized by activate.
    juce::AudioBuffer<float> scratch;
    juce::AudioBuffer<float> sliceBuffer;
    juce::MidiBuffer midi;
    PlayHead playHead;

    // Main thread only; without host timers, our message thread instead, inside the calls that
    // the main thread hands it and waits for.
    std::unique_ptr<ClapEditorWindow> editorWindow;
    double editorScale = 1.0;
    uint64_t editorGeneration = 0; // counts editors made, so that a late answer finds its own

    // The latest window size the editor asked for while our own message thread runs it, until
    // the host's main thread asks the host (onMainThread). Written by the message thread, taken
    // by the main thread, both under pendingResizeLock.
    struct PendingResize
    {
        uint32_t width = 0, height = 0;
        juce::Point<int> editorSize;
        uint64_t editorGeneration = 0;
        bool waiting = false;
    };
    std::mutex pendingResizeLock;
    PendingResize pendingResize;

    JUCE_DECLARE_NON_COPYABLE (ClapPluginInstance)
};
