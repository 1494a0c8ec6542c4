#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

enum class RecordState : int
{
    idle = 0,        // nothing recorded yet
    recording = 1,   // blocks are being appended
    stopped = 2      // a take is present
};

/** Captures the MIDI the host sends to the generator while a recording runs, and keeps the
    finished take (the input of the algorithms, the input piano roll, the input playback engine and
    the plug-in state). The processor owns one.

    Threads: addBlock runs on the audio thread; startRecording and stopRecording on the audio thread
    (automatic recording with the host transport) or the message thread (manual recording);
    setRecording, reserve and getRecorded on the message thread. The take and its length change
    under a short spin lock; copyRecording takes the same lock, so any thread may use it.

    The audio-thread calls never allocate while the reserve lasts: reserve room once (prepareToPlay
    or the message thread). When the reserve is full, addBlock drops events rather than grow the
    take, and counts them (getNumDroppedEvents). The take's storage is kept across recordings.
*/
class MidiRecorder
{
public:
    /** Reserves room for defaultReserveEvents, so that a recorder works before reserve is called. */
    MidiRecorder();

    /** Called with the finished take, on the thread that called stopRecording. A callback that
        touches the user interface must post to the message thread. */
    std::function<void (const juce::MidiBuffer&)> onRecordingFinished;

    /** Called after every state change, on the thread that caused it. */
    std::function<void (RecordState)> onStateChanged;

    /** Preallocates room for numEvents three-byte events (plus the note-offs that close a take).
        Message thread or prepareToPlay; never shrinks what is there. */
    void reserve (int numEvents);

    /** Starts (or starts over) a take. Audio or message thread; does not allocate. */
    void startRecording (double tempo, double startPPQ, double sampleRate);

    /** Appends one processed block. Audio thread; does not allocate while the reserve lasts. */
    void addBlock (const juce::MidiBuffer& block, int numSamples);

    /** Ends the take, closing notes still held at its end. A take in which no note arrived
        leaves the take before it in place (with its length and format), when there was one.
        Audio or message thread. */
    void stopRecording();

    /** Whether no note arrived in the last take that ended (the take before it, if any, is
        still the take). Any thread. */
    bool lastTakeHadNoNotes() const noexcept { return lastTakeEmpty.load(); }

    /** Replaces the take (a MIDI file or a generation taken as input). Message thread. */
    void setRecording (const juce::MidiBuffer& midi);

    /** Sets the rate and tempo that belong with a take given to setRecording (44100 Hz and
        120 BPM for values not above 0). Message thread. */
    void setTakeFormat (double sampleRate, double tempo) noexcept;

    RecordState getState() const noexcept { return state.load(); }

    /** The take itself. Message thread, and only while no recording runs (copyRecording otherwise). */
    const juce::MidiBuffer& getRecorded() const noexcept { return recorded; }

    /** Copies the take and its length under the lock. Any thread except the audio thread
        (it allocates the copy). */
    void copyRecording (juce::MidiBuffer& destination, juce::int64& lengthSamplesOut) const;

    juce::int64 getLengthSamples() const noexcept { return lengthSamples.load(); }

    /** The loop a take starts with, in samples: from its start to the first bar line (four beats
        at its tempo) at or after the end of its last note, one bar at least. However long the
        transport ran past the notes, the silence after them is not looped. Any thread except the
        audio thread. */
    juce::int64 getTakeLoopSamples() const;
    double getTempo() const noexcept { return tempo.load(); }
    double getStartPPQ() const noexcept { return startPPQ.load(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** Events dropped because the reserve was full, since the last startRecording. */
    int getNumDroppedEvents() const noexcept { return droppedEvents.load(); }

    /** Bytes a reserve for numEvents three-byte events asks for (closing note-offs included). */
    static size_t bytesForEvents (int numEvents) noexcept;

    static constexpr int defaultReserveEvents = 16384;

private:
    bool hasRoomFor (int numBytes) const noexcept;
    void appendLocked (const juce::uint8* bytes, int numBytes, int samplePosition);
    void closeHangingNotesLocked();
    void setState (RecordState newState);

    std::atomic<RecordState> state { RecordState::idle };
    juce::MidiBuffer recorded;

    // The take before the running one, kept (storage and all) until a note arrives; under lock.
    struct KeptTake
    {
        juce::MidiBuffer midi;
        size_t capacityBytes = 0;
        int lastEventSample = 0;
        juce::int64 lengthSamples = 0;
        double tempo = 120.0, startPPQ = 0.0, sampleRate = 44100.0;
        RecordState state = RecordState::idle;
    };
    KeptTake kept;
    bool noteArrived = false;   // under lock
    std::atomic<bool> lastTakeEmpty { false };
    void swapWithKeptLocked() noexcept;
    std::atomic<juce::int64> lengthSamples { 0 };
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> startPPQ { 0.0 };
    std::atomic<double> sampleRate { 44100.0 };

    mutable juce::SpinLock lock;
    int lastEventSample = 0;    // largest position in recorded, under lock
    size_t reservedBytes = 0;   // message thread: what setRecording keeps allocated
    size_t capacityBytes = 0;   // storage recorded is known to have, under lock
    std::atomic<int> droppedEvents { 0 };

    JUCE_DECLARE_NON_COPYABLE (MidiRecorder)
};
