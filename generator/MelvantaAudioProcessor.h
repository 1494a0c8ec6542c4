#pragma once

#include "core/PluginVariant.h"
#include "generator/Generation.h"
#include "generator/GenerationManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AlgorithmManager;

/** The generator plug-in's processor, in its effect or instrument build.

    Neither build makes sound: the effect build passes its audio input through (a mono input is
    copied to the second channel) and the instrument build outputs silence. Host MIDI passes
    through to the output unchanged.

    It runs the generation algorithms: runAlgorithms (message thread) hands an input to a worker
    thread of its own, which runs the algorithms by id and posts the new generations back to the
    message thread. The destructor waits for every worker it started; their completions are then
    dropped.

    Created and destroyed on the message thread; processBlock runs on the audio thread and neither
    allocates nor locks.
*/
class MelvantaAudioProcessor : public juce::AudioProcessor
{
public:
    explicit MelvantaAudioProcessor (PluginVariant variant);
    ~MelvantaAudioProcessor() override;

    PluginVariant getVariant() const noexcept { return variant; }

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The layout rule of each build, without an instance (any thread). */
    static bool isLayoutSupportedFor (PluginVariant variant, const BusesLayout& layouts);

    //==============================================================================
    // Values the algorithm runs read: any thread, each one atomic value.

    /** The rate the host last prepared with; 44100 until then. */
    double getPreparedSampleRate() const noexcept { return sampleRate.load(); }
    /** BPM last reported by the host; 120 until then. */
    double getHostTempo() const noexcept { return hostTempo.load(); }
    void setHostTempo (double bpm) noexcept { hostTempo.store (bpm); }
    /** BPM of the input recording; 120 until a recording or a restored state sets it. */
    double getRecordingTempo() const noexcept { return recordingTempo.load(); }
    void setRecordingTempo (double bpm) noexcept { recordingTempo.store (bpm); }
    bool isPadToBarEnabled() const noexcept { return padToBar.load(); }
    void setPadToBar (bool shouldPad) noexcept { padToBar.store (shouldPad); }

    /** Message thread (its count: any thread). */
    GenerationManager& getGenerationManager() noexcept { return generationManager; }
    AlgorithmManager& getAlgorithmManager() noexcept { return *algorithmManager; }

    /** Replaces the algorithm manager. Tests only, on the message thread, with no run under way. */
    void replaceAlgorithmManagerForTesting (std::unique_ptr<AlgorithmManager> manager);

    //==============================================================================
    // Algorithm runs (AlgorithmRunPipeline.cpp)

    /** Receives the generations of one run, on the message thread. */
    using RunCompletion = std::function<void (juce::Array<Generation>)>;

    /** Runs the algorithms with these ids, in order, on the input on a new worker thread and
        returns at once. onComplete is called exactly once on the message thread with the new
        generations (possibly none), unless the processor or the requester has been destroyed by
        then; a null requester ties the completion to the processor alone. Copies everything it
        is given. Message thread. */
    void runAlgorithms (const juce::MidiBuffer& inputMidi, const juce::StringArray& algorithmIds,
                        const juce::var& params, RunCompletion onComplete, juce::Component* requester = nullptr);

    /** Writes a buffer (sample positions) as a two-track MIDI file at 480 ticks per quarter note
        and the recording tempo, in the private temporary folder under an unpredictable name; at
        least loopSeconds long. The caller deletes it. An empty File on failure. Any thread but the
        audio thread. */
    juce::File createTempMidiFile (const juce::MidiBuffer& midi, double loopSeconds) const;

    /** The note events of a MIDI file at sample positions, its ticks played at tempo (BPM, 120
        when not above 0) and the prepared sample rate. Empty when the file is missing, unreadable
        or has an unsupported time format (0, or SMPTE frames; logged). Any thread but audio. */
    juce::MidiBuffer loadMidiFileToBuffer (const juce::String& path, double tempo) const;

    /** loadMidiFileToBuffer that tells a file it cannot read (nothing) from one without notes. */
    std::optional<juce::MidiBuffer> tryLoadMidiFileToBuffer (const juce::String& path, double tempo) const;

    /** A loop measured at the recording tempo, in seconds at the host tempo; unchanged when either
        tempo or seconds is not above 0. Any thread. */
    double scaleSecondsToTempo (double seconds) const;

    /** Position in 4/4 bars of the first note-on (velocity above 0), or -1. */
    static double firstNoteOnBar (const juce::MidiBuffer& buffer, double sampleRate, double bpm);

private:
    struct AlgorithmRunRequest
    {
        juce::MidiBuffer inputMidi;
        juce::StringArray algorithmIds;
        juce::var params;
        double loopDurationSeconds = 0.0;           // at the recording tempo; 0 = no loop
        double loopDurationSecondsAtTempo = 0.0;    // the same loop at the host tempo
        RunCompletion onComplete;
        juce::Component::SafePointer<juce::Component> requester;
        bool hasRequester = false;
    };

    /** Shared by the processor, its workers and their posted completions, so that each can tell
        whether the processor is going away without touching it. */
    struct RunTracker
    {
        std::mutex mutex;
        std::condition_variable allEnded;
        int activeRuns = 0;
        std::atomic<bool> processorDestroyed { false };
    };

    static BusesProperties makeBuses (PluginVariant variant);
    void logBanner();

    void executeAlgorithmRun (AlgorithmRunRequest& request);
    void appendGenerationsOf (const AlgorithmRunRequest& request, const juce::String& algorithmId,
                              const juce::File& inputFile, juce::Array<Generation>& generations);
    void postCompletion (AlgorithmRunRequest& request, juce::Array<Generation> generations);
    void waitForRunsToEnd();

    const PluginVariant variant;

    GenerationManager generationManager;

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> hostTempo { 120.0 };
    std::atomic<double> recordingTempo { 120.0 };
    std::atomic<bool> padToBar { true };

    std::shared_ptr<RunTracker> runTracker = std::make_shared<RunTracker>();
    std::unique_ptr<AlgorithmManager> algorithmManager;   // last: created after the other members

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvantaAudioProcessor)
};
