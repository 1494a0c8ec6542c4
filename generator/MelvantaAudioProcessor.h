#pragma once

#include "core/PluginVariant.h"
#include "core/RealtimeLog.h"
#include "generator/AudioCapture.h"
#include "generator/Generation.h"
#include "generator/GenerationManager.h"
#include "generator/MidiPlaybackEngine.h"
#include "generator/MidiRecorder.h"
#include "generator/TranscriptionBackend.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AlgorithmManager;
class SharedRegistry;

/** One stream of parallel playback: a generation's MIDI and where it goes (-1 = own output). */
struct ParallelStream
{
    juce::MidiBuffer midi;
    int targetSlot = -1;
};

/** A generation that live mode plays in a slot. */
struct LiveClip
{
    juce::String generationId;
    juce::MidiBuffer midi;
    double tempo = 120.0;
    double loopLength = 4.0;   // seconds
    int slot = -1;
};

/** A note auditioned from a piano roll. */
struct PreviewNote
{
    int pitch = 60;
    int velocity = 100;
    int samplesLeft = 0;
    int slot = -1;   // 0..4, or -1 for the own output
};

/** The generator plug-in's processor, in its effect or instrument build.

    It records the MIDI the host sends (by hand or when the host starts), keeps the generations
    made from it, and plays them in time with the host: the GEN engine plays the armed or selected
    generation into a receiver's slot or the own MIDI output, the REC MIDI engine plays the input,
    and one engine per slot plays live-mode and parallel streams. Audio passes through (a mono
    input feeds both output channels); host MIDI passes through to the output. The effect build
    also captures a take's input audio and transcribes it, or an imported audio file, into the
    input recording on a job thread (Transcription.cpp).

    Threads. The constructor, destructor, state and every panel operation run on the message
    thread; processBlock on the audio thread, where nothing allocates, blocks or touches a file
    once prepareToPlay has run: log lines go through the realtime log, clips that the audio thread
    starts are staged in their engines on the message thread, and the per-slot engines exist for
    the processor's whole life (a slot is "in use" by a flag), so no engine is ever destroyed while
    the other thread renders it. The destructor waits for every background job it started; their
    results are then dropped.
*/
class MelvantaAudioProcessor : public juce::AudioProcessor,
                               private juce::AsyncUpdater,
                               private juce::Timer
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

    /** Builds the window createEditor returns. The plug-in installs the real editor's factory
        (the processor cannot know the window's code); without one, the plain FallbackEditor opens.
        Set once, before the host asks for an editor; message thread. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (MelvantaAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return getName(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The layout rule of each build, without an instance (any thread). */
    static bool isLayoutSupportedFor (PluginVariant variant, const BusesLayout& layouts);

    //==============================================================================
    // Values the algorithm runs and the panels read: any thread, each one atomic value.

    /** The rate the host last prepared with; 44100 until then. */
    double getPreparedSampleRate() const noexcept { return sampleRate.load(); }
    /** BPM last reported by the host; 120 until then. */
    double getHostTempo() const noexcept { return hostTempo.load(); }
    void setHostTempo (double bpm) noexcept { hostTempo.store (bpm); }
    /** BPM of the input recording: the recorder's tempo once it holds a take; 120 until then. */
    double getRecordingTempo() const noexcept { return recordingTempo.load(); }
    void setRecordingTempo (double bpm) noexcept { recordingTempo.store (bpm); }
    bool isPadToBarEnabled() const noexcept { return padToBar.load(); }
    void setPadToBar (bool shouldPad) noexcept { padToBar.store (shouldPad); }

    //==============================================================================
    // Members the panels reach (message thread unless said otherwise).

    GenerationManager& getGenerationManager() noexcept { return generationManager; }
    juce::UndoManager& getUndoManager() noexcept { return generationManager.getUndoManager(); }
    AlgorithmManager& getAlgorithmManager() noexcept { return *algorithmManager; }
    MidiRecorder& getRecorder() noexcept { return recorder; }
    SharedRegistry& getRegistry() noexcept { return *registry; }
    MidiPlaybackEngine& getGenEngine() noexcept { return genEngine; }
    MidiPlaybackEngine& getRecMidiEngine() noexcept { return recMidiEngine; }

    /** The engine of a live or parallel slot (-1 = own output) while it is in use, else nullptr. */
    MidiPlaybackEngine* findSlotEngine (int slot) noexcept;

    /** Replaces the algorithm manager. Tests only, on the message thread, with no run under way. */
    void replaceAlgorithmManagerForTesting (std::unique_ptr<AlgorithmManager> manager);

    //==============================================================================
    // Recording

    /** Installs the panel's handler of recorder state changes, called on the message thread. */
    void setOnAutoRecordStateChanged (std::function<void (RecordState)> handler);

    /** Starts a take by hand at the host's last tempo and the prepared rate; the effect build
        captures the input audio with it. */
    void startRecording();

    /** Ends a take by hand. The effect build then looks at the captured audio: loud and long
        enough, it is transcribed on a job thread (queued behind a job that still runs) and its
        notes replace the take's MIDI when they arrive; otherwise the MIDI take stays the input.
        The instrument build forgets any kept audio instead. Nothing when no take runs. */
    void stopRecording();

    /** Replaces the take (an input loaded from a file or taken from a generation). The kept
        audio no longer belongs to the input afterwards: a transcription still running for the old
        input is dropped when it ends, and a settings change does not re-transcribe. */
    void setRecording (const juce::MidiBuffer& midi);

    void setAutoRecordOnPlay (bool enabled);
    bool isAutoRecordOnPlay() const noexcept { return autoRecordOnPlay.load(); }

    /** The input's duration and loop region in seconds (kept in the host project). */
    void setRecordingDuration (double seconds) noexcept { recordingDuration.store (seconds); }
    double getRecordingDuration() const noexcept { return recordingDuration.load(); }
    void setInputLoopRegion (double startSeconds, double endSeconds) noexcept;
    double getInputLoopStart() const noexcept { return loopStart.load(); }
    double getInputLoopEnd() const noexcept { return loopEnd.load(); }

    //==============================================================================
    // Transcription of recorded and imported audio (Transcription.cpp); message thread.
    //
    // Every import, take, clearImportedAudio, MIDI input and state restore makes a new input
    // (a counter the audio thread bumps too, when the host starts a take). A job is tagged with
    // the input it was started for; when its result arrives for an older input it is dropped.
    // At most one job runs; the destructor waits for it and its result is then dropped. The
    // instrument build records MIDI only and never transcribes.

    /** Called when an import or a take was transcribed (true) or an import failed (false). */
    std::function<void (bool success)> onTranscriptionComplete;
    /** Called after a re-transcription's notes became the input. */
    std::function<void()> onRetranscriptionDone;

    /** Reads a file of at most 60 s (WAV, AIFF, FLAC, Ogg Vorbis, MP3), mixes it to mono and
        transcribes it on a job thread; onTranscriptionComplete tells how it went. A file that
        cannot be read or is too long, an import while a job runs, a transcriber whose models
        failed to load, and the instrument build all answer false (posted) with a log line. */
    void importAudioFile (const juce::String& path);

    /** Forgets the kept audio (MIDI replaces it): no transcribed or detected audio, an empty
        waveform. The raw transcription stays. */
    void clearImportedAudio();

    /** Reads the settings store's section "transcription" into the settings. */
    void loadTranscriptionSettings();

    /** Stores the settings (clamped: sensitivities 0.05..0.95, at least 0.01 bars, the range
        sorted within 0..127) and re-transcribes the kept audio of the current input; during a
        job, once more when it ends. Does not write the settings store. */
    void setTranscriptionSettings (float noteSensitivity, float splitSensitivity, float minDurationMs, int rangeA, int rangeB);
    /** setTranscriptionSettings with the stored settings. */
    void reapplyTranscriptionSettings();

    void setScaleQuantize (int key, bool minor);
    void clearScaleQuantize();
    /** Installs the raw transcription again through the range filter and the scale; false (and
        nothing changed) unless the input is transcribed audio with notes. */
    bool reapplyTranscriptionFilters();
    /** Snaps note pitches to the stored scale; nothing while scale quantisation is off. */
    void quantizeMidiToScale (juce::MidiBuffer& midi) const;

    struct TranscriptionSettingsValues
    {
        float noteSensitivity = 0.7f, splitSensitivity = 0.5f;
        float minDurationBars = 0.04f;
        int noteRangeLow = 12, noteRangeHigh = 120;
        bool scaleQuantize = false;
        int scaleKey = 0;
        bool scaleMinor = false;
    };
    /** Any thread. */
    TranscriptionSettingsValues getTranscriptionSettings() const noexcept;

    /** Flags of the current input; any thread. */
    bool isInputTranscribedAudio() const noexcept { return hasTranscribedAudio.load(); }
    bool isAudioDetected() const noexcept { return audioDetected.load(); }
    bool isInputImportedAudio() const noexcept { return importedAudio.load(); }
    bool isTranscriptionRunning() const noexcept { return transcriptionRunning.load(); }
    /** Whether the last take had no notes and so left the input as it was; until the next input. */
    bool wasInputKeptOverEmptyTake() const noexcept { return keptInputGeneration.load() == inputGeneration.load(); }
    /** Whether the input's take ran past the 60 s of audio a take keeps, so its end was cut. */
    bool wasTakeAudioCut() const noexcept { return cutTakeInput.load() == inputGeneration.load(); }

    /** The last imported file's name without folder and extension. */
    const juce::String& getImportedAudioName() const noexcept { return importedAudioName; }
    /** The last transcription result before the range filter and the scale. */
    const juce::MidiBuffer& getRawTranscription() const noexcept { return rawTranscription; }
    /** Recorder tempo, else host tempo, else 120. Any thread. */
    double getWorkingTempo() const noexcept;

    /** The waveform of the captured or imported audio (made on first use). */
    juce::AudioThumbnail& getLiveThumbnail();
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    /** Samples captured by the running or last take. Any thread. */
    int getNumCapturedSamples() const noexcept { return audioCapture.getNumCapturedSamples(); }

    /** Replaces what makes the transcriber (the embedded models by default), e.g. for tests.
        Before the first transcription, with no job running. */
    void setTranscriptionBackendFactory (TranscriptionBackend::Factory factory);

    //==============================================================================
    // Armed generation and input playback

    void armGeneration (const juce::MidiBuffer& midi, double tempo, double loopLengthSeconds,
                        const juce::String& generationId, int targetSlot);
    void armGenerationForSlot (const juce::MidiBuffer& midi, double tempo, double loopLengthSeconds,
                               int targetSlot, const juce::String& generationId);
    void armStreams (const std::vector<ParallelStream>& streams, double tempo, double loopLengthSeconds);
    bool clearArmedGeneration();
    void setPlayingGenerationId (const juce::String& id);
    juce::String copyPlayingGenerationId();
    juce::String copyLastArmedGenerationId();
    juce::String copyArmedGenerationId();

    /** Sets the start flags the generation rows and the panels set directly. */
    void setPendingGenStart (bool pending, bool force = false, bool waitForLoopEnd = false) noexcept;
    bool isGenStartPending() const noexcept { return pendingGenStart.load(); }

    void setRecMidiSource (const juce::MidiBuffer& midi, double loopStartSeconds, double loopEndSeconds);
    bool resetRecMidiPlayback();
    bool isRecStartPending() const noexcept { return pendingRecStart.load(); }

    void setPlayBothEnabled (bool enabled) noexcept { playBothEnabled.store (enabled); }
    void setSyncToDAWEnabled (bool enabled) noexcept { syncToDAWEnabled.store (enabled); }
    bool isSyncToDAWEnabled() const noexcept { return syncToDAWEnabled.load(); }

    /** The registry slot that receives the GEN engine (-1 = own output). Any thread. */
    int getTargetSlot() const noexcept { return targetSlot.load(); }
    void setTargetSlot (int slot);

    juce::int64 getReceiverLagBlocks (int slot) const;
    juce::int64 getTargetReceiverLagBlocks() const;
    double getPlayheadSeconds();
    float getPlaybackProgress();
    double getGenerationPlayheadSeconds (const juce::String& generationId);
    float getGenerationProgress (const juce::String& generationId);

    //==============================================================================
    // Live mode and parallel playback

    void setLiveModeEnabled (bool on);
    bool isLiveModeEnabled() const noexcept { return liveModeEnabled.load(); }
    bool toggleLiveClip (LiveClip request);
    void updateLiveClip (const juce::String& generationId, const juce::MidiBuffer& midi, double loopLengthSeconds);
    void removeLiveClip (const juce::String& generationId);
    int getLiveClipCount();
    bool isLiveClip (const juce::String& generationId);
    void stopLiveMode();

    /** Starts the streams now (the generations table's immediate start). */
    void startParallelPlayback (const std::vector<ParallelStream>& streams, double tempo, double loopLengthSeconds);
    void stopParallelStreams();

    //==============================================================================
    // Previews, panic, disconnect

    void previewNote (int pitch, juce::uint8 velocity, int slot);
    void panic();
    void disconnectTargetReceiver();

    static constexpr int maxPreviews = 16;
    static constexpr double previewSeconds = 0.2;

    //==============================================================================
    // Algorithm runs (AlgorithmRunPipeline.cpp)

    /** Receives the generations of one run and the distinct reasons the algorithms gave for the
        variations they could not make, on the message thread. */
    using RunCompletion = std::function<void (juce::Array<Generation>, juce::StringArray failures)>;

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

    /** Writes what the audio thread queued for the log and the registry's deferred lines (the
        timer does this every 50 ms). Message thread; for tests that read the log. */
    void flushAudioThreadLog();

    /** The most events one block adds to the own output beyond the host's; prepareToPlay
        reserves the output buffers for this. */
    static constexpr int maxEventsPerBlock = 2048;

private:
    struct AlgorithmRunRequest
    {
        juce::MidiBuffer inputMidi;
        juce::StringArray algorithmIds;
        juce::var params;
        double loopDurationSeconds = 0.0;          // at the recording tempo; 0 = no loop
        double loopDurationSecondsAtTempo = 0.0;   // the same loop at the host tempo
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

    /** Live and parallel engines: one per slot (-1..4), alive as long as the processor. inUse
        says whether the slot is in the map of playing slots. */
    static constexpr int numSlotEngines = 6;
    struct SlotEngine
    {
        MidiPlaybackEngine engine;
        std::atomic<bool> inUse { false };
    };
    static int slotEngineIndex (int slot) noexcept { return slot + 1; }
    static bool isEngineSlot (int slot) noexcept { return slot >= -1 && slot <= 4; }

    /** One block's play-head reading. */
    struct HostPosition
    {
        bool isPlaying = false;
        double ppq = 0.0;
        bool isLooping = false;
        double loopStartPpq = 0.0;
        double loopEndPpq = 0.0;
    };

    static BusesProperties makeBuses (PluginVariant variant);
    void logBanner();

    // AsyncUpdater, Timer
    void handleAsyncUpdate() override;
    void timerCallback() override;

    // Recorder state callback; any thread.
    void onRecorderStateChanged (RecordState state);

    // Block callback stages (ProcessBlock.cpp); audio thread.
    HostPosition readPlayHead();
    void renderGenEngine (juce::MidiBuffer& midi, int numSamples);
    void renderSlotEngines (juce::MidiBuffer& midi, int numSamples);
    void renderPreviews (int numSamples);
    void writeSlotOutput (juce::int64 stamp);
    void startArmedInput (const HostPosition& position, bool insideBarWindow);
    void startArmedGeneration (const HostPosition& position, bool insideBarWindow, bool loopWrapped);
    void recordBlock (const juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi, int numSamples);
    void rewindInputPlayback();
    void beginTakeFromAudioThread() noexcept;
    void stopRecordingFromAudioThread();
    void convertTakeToSampleRate (double rate);

    // Shared between threads.
    void requestSlotReset (int slot) noexcept;
    void sendRequestedResets (juce::MidiBuffer* midi) noexcept;
    void stopSlotEngine (int slot) noexcept;
    void stopParallelStreamsNow() noexcept;
    void disconnectTargetReceiverNow (bool fromAudioThread);
    void rebuildLiveSlot (int slot, bool fromAudioThread);
    void startStagedSlot (int slot, double window, double tempo, int numClips);
    void stageArmedClips();

    void executeAlgorithmRun (AlgorithmRunRequest& request);
    void appendGenerationsOf (const AlgorithmRunRequest& request, const juce::String& algorithmId,
                              const juce::File& inputFile, juce::Array<Generation>& generations,
                              juce::StringArray& failures);
    void postCompletion (AlgorithmRunRequest& request, juce::Array<Generation> generations,
                         juce::StringArray failures = {});
    void waitForRunsToEnd();

    // Transcription (Transcription.cpp); message thread.
    struct TranscriptionJob;
    struct TranscriptionOutcome;
    TranscriptionBackend* ensureTranscriber();
    bool hasCurrentAudio() const noexcept;
    void finishTake();
    void startTranscriptionJob (const TranscriptionJob& job);
    void applyTranscriptionOutcome (const TranscriptionOutcome& outcome);
    void installTranscription (const juce::MidiBuffer& result, double resultSampleRate);
    void syncTranscriberParameters (double tempo);
    void postTranscriptionComplete (bool success);
    void feedLiveThumbnail();
    void resetLiveThumbnail (double rate);

    const PluginVariant variant;

    // What a stop or panic of the window asks the audio thread to send at the start of its next
    // block, so that nothing rendered in a block can follow it: receiver resets (a bit per slot),
    // the registry's panic and the own output's flush. Sent at once while no blocks run.
    std::atomic<int> pendingSlotResets { 0 };
    std::atomic<bool> registryPanicPending { false };
    std::atomic<bool> panicFlushPending { false };
    std::atomic<bool> blocksRunning { false };   // between prepareToPlay and releaseResources
    static thread_local bool insideProcessBlock;
    std::function<void (RecordState)> onRecordStateChanged;

    MidiRecorder recorder;
    GenerationManager generationManager;
    MidiPlaybackEngine genEngine, recMidiEngine;

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> hostTempo { 120.0 };
    std::atomic<double> recordingTempo { 120.0 };
    std::atomic<juce::int64> blockCounter { 0 };
    std::atomic<bool> padToBar { true };
    std::atomic<bool> autoRecordOnPlay { true };
    std::atomic<RecordState> lastRecorderState { RecordState::idle };
    int preparedBlockSize = 0;
    std::atomic<bool> hasBeenPrepared { false };

    // Transport edges, audio thread only.
    bool transportSeen = false, wasPlaying = false, wasRecording = false;
    bool autoRecordSuppressed = false, autoRecordAnnounced = false;
    int waitingForBarLogCounter = 0, midiInLogCounter = 0;

    std::atomic<double> recordingDuration { 0.0 }, loopStart { 0.0 }, loopEnd { 0.0 };

    // Input playback.
    std::atomic<bool> pendingRecStart { false };
    std::atomic<double> recLoopStart { 0.0 }, recLoopEnd { 0.0 };
    juce::MidiBuffer recMidiSource;
    juce::SpinLock recSourceLock;
    std::atomic<bool> recSourceFromRecordingRequested { false };
    std::atomic<bool> restageRecRequested { false };

    std::atomic<bool> resyncOnStart { false }, resyncPending { false };
    std::atomic<bool> playBothEnabled { false }, syncToDAWEnabled { false };
    std::atomic<bool> pendingGenStart { false }, forceGenStart { false }, waitForGenLoopEnd { false };
    std::atomic<double> lastPpqPosition { 0.0 };
    std::atomic<double> lastSyncTempo { 0.0 };

    // The armed generation, guarded by armedLock with the two ids.
    juce::String lastArmedGenerationId, playingGenerationId;
    juce::MidiBuffer armedMidi;
    juce::String armedGenerationId;
    double armedTempo = 120.0;
    double armedLoopLength = 4.0;
    int armedSlot = -1;
    std::vector<ParallelStream> armedStreams;
    juce::SpinLock armedLock;
    std::atomic<int> armedStreamSlotMask { 0 };   // slots whose engines hold a staged stream
    std::atomic<bool> restageArmedRequested { false };

    std::unique_ptr<SharedRegistry> registry;
    std::atomic<int> targetSlot { -1 };
    int lastWrittenTargetSlot = -1;   // audio thread: the slot whose writer claim we hold

    std::array<SlotEngine, numSlotEngines> slotEngines;

    std::atomic<bool> liveModeEnabled { false };
    std::map<juce::String, LiveClip> liveClips;
    juce::SpinLock liveClipsLock;
    std::atomic<int> queuedLiveSlotMask { 0 };   // slots waiting for the next bar, bit slot + 1
    std::atomic<bool> clearLiveClipsRequested { false };
    std::array<std::atomic<juce::int64>, numSlotEngines> deferredLiveDue {};   // -1 = none
    std::array<std::atomic<bool>, numSlotEngines> liveSlotStaged {};
    struct StagedLiveInfo
    {
        double window = 0.0;
        double tempo = 120.0;
        int numClips = 0;
    };
    std::array<StagedLiveInfo, numSlotEngines> stagedLiveInfo {};
    juce::SpinLock stagedLiveInfoLock;
    std::atomic<juce::int64> liveSampleCounter { 0 };
    std::atomic<bool> hostPlaying { false };

    juce::Array<PreviewNote> previewQueue, soundingPreviews;
    juce::SpinLock previewLock;

    // Block scratch buffers, sized in prepareToPlay.
    juce::MidiBuffer scratchRendered, scratchFiltered;
    std::array<juce::MidiBuffer, numSlotEngines> previewLanes;
    std::array<juce::MidiBuffer, numSlotEngines - 1> slotOutput;   // a block's events for receiver slots 0..4

    // Transcription. The settings are read by the panels, the jobs and the audio thread.
    std::atomic<float> noteSensitivity { 0.7f }, splitSensitivity { 0.5f }, minDuration { 0.04f };
    std::atomic<int> noteRangeLow { 12 }, noteRangeHigh { 120 };
    std::atomic<bool> scaleQuantize { false }, scaleMinor { false };
    std::atomic<int> scaleKey { 0 };

    AudioCapture audioCapture;
    std::shared_ptr<const std::vector<float>> transcriptionAudio;   // shared with the job reading it
    double transcriptionAudioRate = 0.0;
    juce::uint64 transcriptionAudioInput = 0;   // the input the kept audio belongs to
    juce::MidiBuffer rawTranscription;
    juce::uint64 rawTranscriptionInput = 0;   // the input it was installed for
    juce::String importedAudioName;
    std::atomic<juce::uint64> inputGeneration { 0 };
    std::atomic<bool> transcriptionRunning { false }, retranscriptionPending { false };
    std::atomic<bool> hasTranscribedAudio { false }, audioDetected { false }, importedAudio { false };
    std::atomic<bool> takeEndedOnAudioThread { false };

    // The input a take started over, for a take in which no note arrived: it stays the input.
    std::atomic<bool> transcribedBeforeTake { false }, importedBeforeTake { false }, detectedBeforeTake { false };
    std::atomic<juce::uint64> inputBeforeTake { 0 };
    std::atomic<juce::uint64> keptInputGeneration { ~(juce::uint64) 0 }, cutTakeInput { ~(juce::uint64) 0 };
    void rememberInputBeforeTake() noexcept;
    void keepInputBeforeTake();
    std::shared_ptr<TranscriptionJob> queuedTake;   // a take that waits for the running job
    std::shared_ptr<TranscriptionBackend> transcriber;
    TranscriptionBackend::Factory transcriberFactory;
    juce::String transcriberError;   // why the transcriber is unavailable
    bool thumbnailFollowsCapture = false;
    std::vector<float> thumbnailScratch;

    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    std::unique_ptr<juce::AudioThumbnail> liveThumbnail;

    realtimelog::Writer logWriter;

    std::shared_ptr<RunTracker> runTracker = std::make_shared<RunTracker>();
    std::unique_ptr<AlgorithmManager> algorithmManager;   // last: created after the other members

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvantaAudioProcessor)
};
