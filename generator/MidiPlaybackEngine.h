#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Plays one MIDI clip in time with the host, block by block: once to its end or as a loop,
    stretched from the tempo the clip was recorded at to the host's tempo, without hanging notes
    when it is restarted, stopped or wrapped. The processor owns the GEN and REC engines and one per
    parallel stream and live-mode slot.

    Time: an event at source position p sounds at output position trunc(p × tempoScale) from the
    start of the clip or of the current loop pass, tempoScale = recordingTempo / host tempo. A loop
    wraps inside the block where it ends and keeps the fraction of a sample that a pass's length
    leaves, so pass n starts within one sample of n × the loop's length in output samples.

    Threads:
    - renderBlock, startPrepared: audio thread; they never allocate, and wait only for the short
      spin lock that the other calls hold while they swap a clip in or out.
    - play, playWithLoopRegion, prepare, prepareWithLoopRegion: message thread (they build the
      clip's event list). An audio-thread start uses prepare… on the message thread, then
      startPrepared.
    - stop, seekToSample: either thread; no allocation.
    - The position and progress queries, and the public atomics: any thread.
    Log lines go through the realtime log queue, so any of these calls may log.
*/
class MidiPlaybackEngine
{
public:
    /** One loaded event: the message, time stamp = samplePosition, in source samples from the
        clip's start. */
    struct ScheduledEvent
    {
        juce::MidiMessage message;
        int samplePosition = 0;
    };

    MidiPlaybackEngine() = default;
    ~MidiPlaybackEngine() = default;

    /** Stores the rate of the clip's positions and of the output; 44100 when not above 0. */
    void setSampleRate (double rate) noexcept;
    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** setSampleRate; the engine keeps no per-block storage of its own, so there is nothing else
        to reserve. The caller sizes the output buffer (see renderBlock). */
    void prepareToPlay (double rate, int maxBlockSize) noexcept;

    /** Loads and starts a clip; a sounding clip's notes are released at the next block. An empty
        clip stops the engine (its notes are still released). Message thread. */
    void play (const juce::MidiBuffer& midi, double recordingTempo, double hostTempo);

    /** Loads the region [start, end] of a clip as a loop; a region that is not above 0 seconds
        long loops the whole clip. Message thread. */
    void playWithLoopRegion (const juce::MidiBuffer& midi, double loopStartSeconds, double loopEndSeconds,
                             double recordingTempo, double hostTempo);

    /** Build the clip that play / playWithLoopRegion would load and keep it staged, replacing one
        staged before. The clip is built with the looping flag as it is now. hostTempo is used by
        startPrepared when it is given no tempo. Message thread. */
    void prepare (const juce::MidiBuffer& midi, double recordingTempo, double hostTempo);
    void prepareWithLoopRegion (const juce::MidiBuffer& midi, double loopStartSeconds, double loopEndSeconds,
                                double recordingTempo, double hostTempo);

    /** Starts the staged clip, with the same effects as play of it. Returns false (and does
        nothing) when no clip is staged. The clip it replaces stays allocated until the next
        prepare or the engine's destruction. Audio thread; no allocation. */
    bool startPrepared (double hostTempo);

    /** A staged clip waits for startPrepared. Any thread. */
    bool hasPreparedClip() const noexcept { return preparedReady.load(); }

    /** Adds this block's events to out, positions from the block's first sample. The caller keeps
        out large enough for them (out.ensureSize at prepareToPlay time): besides the clip's own
        events a block may carry 16 all-notes-off, one note-off per released or wrapped note.
        Audio thread. */
    void renderBlock (juce::MidiBuffer& out, int numSamples, double hostTempo);

    /** Moves the play position (output samples; reduced modulo the loop length when looping).
        Either thread. */
    void seekToSample (juce::int64 position);

    /** The notes sounding now get their note-offs at the start of the next block, ahead of its
        events; for a jump of the play position, which would otherwise leave them sounding until
        their keys come round again. Either thread; no allocation. */
    void releaseSoundingNotes();

    /** Stops; the next block starts with all-notes-off on every channel. Either thread. */
    void stop();

    /** Position minus (lagBlocks + 1) blocks, not below 0. Any thread. */
    juce::int64 getLatencyCompensatedPosition (int lagBlocks) const noexcept;

    /** The compensated position in seconds of the clip's own time. Any thread. */
    double getPositionSeconds (int lagBlocks) const noexcept;

    /** 0..1 through the clip or loop, −1 when stopped or empty. Any thread. */
    float getProgress (int lagBlocks) const noexcept;

    double getTempoScale() const noexcept { return tempoScale.load(); }
    double getRecordingTempo() const noexcept { return recordingTempo.load(); }
    int getLoopLengthSamples() const noexcept { return loopLengthSamples.load(); }

    // Read (and, for looping and loopWrapped, written) by the owners directly. Any thread.
    std::atomic<bool> playing { false };
    std::atomic<juce::int64> positionSamples { 0 };   // output samples since the start or the last wrap
    std::atomic<bool> looping { false };              // set before play: the clip loads as a loop
    std::atomic<double> loopStartSeconds { 0.0 };     // the region last given to playWithLoopRegion
    std::atomic<double> loopEndSeconds { 0.0 };
    std::atomic<bool> loopWrapped { false };   // set at every wrap; owners exchange it with false

private:
    /** Marks every held note for release in the next block; the caller holds `lock`. */
    void releaseHeldNotesLocked();

    /** A clip as loaded: built on the message thread, swapped in under the lock. */
    struct Clip
    {
        juce::Array<ScheduledEvent> events;
        int lengthSamples = 0;       // largest source position
        int loopLengthSamples = 0;   // 0: no loop
        int noteOnCount = 0;
        double recordingTempo = 120.0;
        double hostTempo = 0.0;
        bool looping = false;
        bool fromRegion = false;   // playWithLoopRegion: store the region and set looping
        double regionStartSeconds = 0.0;
        double regionEndSeconds = 0.0;
        int regionEventCount = 0;
        int regionLastEvent = 0;
        bool regionUsed = false;   // the region was valid and cut the clip
    };

    Clip buildClip (const juce::MidiBuffer& midi, double recordingTempo, double hostTempo, bool asLoop) const;
    Clip buildRegionClip (const juce::MidiBuffer& midi, double startSeconds, double endSeconds,
                          double recordingTempo, double hostTempo) const;
    void finishClip (Clip& clip) const;

    static void swapClips (Clip& a, Clip& b) noexcept;

    /** Swaps clip in as the playing one (clip then holds the old events). Caller holds the lock. */
    void startClipLocked (Clip& clip, double hostTempo) noexcept;
    void logStart (const Clip& clip) const noexcept;

    double scaleFor (double hostTempo) const noexcept;
    void renderSegmentLocked (juce::MidiBuffer& out, juce::int64 start, juce::int64 end, int blockOffset,
                              int numSamples, juce::int64 passSamples, double scale) noexcept;
    void wrapLocked (juce::MidiBuffer& out, int wrapSample, int numSamples) noexcept;
    void markNote (const juce::MidiMessage& message) noexcept;

    juce::SpinLock lock;   // guards the clips, the next index, the held-note tables, passCarry
    Clip active;           // events.size() is the event count while playing
    Clip staged;
    std::atomic<bool> preparedReady { false };
    int numActiveEvents = 0;   // stop empties the clip without freeing it on the audio thread
    int nextEventIndex = 0;
    double passCarry = 0.0;   // fraction of a sample by which the current pass starts late

    std::atomic<int> lengthSamples { 0 };
    std::atomic<int> loopLengthSamples { 0 };
    std::atomic<bool> stopRequested { false };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> recordingTempo { 120.0 };
    std::atomic<double> tempoScale { 1.0 };
    std::atomic<bool> blockLogged { false };
    std::atomic<int> lastBlockSize { 0 };

    bool heldNotes[16][128] = {};
    bool notesToRelease[16][128] = {};
    std::atomic<bool> releasePending { false };

    JUCE_DECLARE_NON_COPYABLE (MidiPlaybackEngine)
};
