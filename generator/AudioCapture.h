#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** The mono input audio the effect build captures while its recorder records, and its hand-over
    from the audio thread to the message thread.

    Two buffers with room for 60 s at the host's rate each are reserved in prepareToPlay (or on
    the message thread): the audio thread appends into one while a take runs; when the take ends the
    filled buffer is parked as the finished take and the other one becomes the buffer for the next
    take, so the host may stop and start again before the message thread has fetched the last take.
    takeFinished gives the message thread the parked samples and puts freshly reserved room in
    their place. Both buffers change only under a spin lock that is held for a swap or a clear at
    most; append only tries it, so the audio thread never waits (a block that meets the lock held,
    which can only happen at a take's start or end, is not captured).

    The live waveform: every appended mono sample is also pushed into a fixed ring that the message
    thread drains into its thumbnail (readThumbnail); a full ring drops samples, the captured take
    never does below its room. A take longer than its room keeps its first 60 s and says it was
    cut (Take::cut).

    Memory: 2 × 60 s of floats at the host's rate (23 MB at 48 kHz, 46 MB at 96 kHz) once
    reserved, plus the ring (256 kB).
*/
class AudioCapture
{
public:
    static constexpr double maxSeconds = 60.0;
    static constexpr int maxSamples = 2'880'000;   // 60 s at 48 kHz, the room until a rate is known

    explicit AudioCapture (int capacitySamples = maxSamples);

    /** Gives both buffers their room; the allocation happens outside the lock. Message thread or
        prepareToPlay; a no-op once done. */
    void reserve();

    /** Makes the room 60 s at this rate (44100 when not above 0) and reserves it. prepareToPlay
        or the message thread, never during a block. */
    void reserveForRate (double sampleRate);

    /** Samples a take can hold. Any thread. */
    int getCapacity() const noexcept { return capacity.load(); }

    /** Starts a take: the current buffer is emptied (keeping its room) and appends are taken
        until end. inputGeneration travels with the take to tell it from a newer input. Audio or
        message thread; never allocates. */
    void begin (double sampleRate, juce::uint64 inputGeneration) noexcept;

    /** Appends the block's mono mix (mean of the first numChannels channels), up to the room
        reserved; returns the block's RMS level, or -1 when no take runs or the lock was busy.
        Audio thread; never allocates or waits. */
    float append (const juce::AudioBuffer<float>& audio, int numChannels, int numSamples) noexcept;

    /** Ends the take; its samples wait for takeFinished. Audio or message thread; never allocates. */
    void end() noexcept;

    /** Samples appended to the running (or last) take so far. Any thread. */
    int getNumCapturedSamples() const noexcept { return numCaptured.load(); }

    /** A finished take handed to the message thread. */
    struct Take
    {
        std::vector<float> samples;
        double sampleRate = 0.0;
        juce::uint64 inputGeneration = 0;
        bool present = false;   // false: no take ended since the last call
        bool cut = false;       // samples past the room were dropped
    };

    /** The samples of the take that ended last (once), with fresh room reserved in their place.
        Message thread; allocates. */
    Take takeFinished();

    /** Moves up to maxToRead samples of the live waveform into destination. When a take began
        since the last call, takeStarted is set and only that take's samples follow; positionInTake
        is the take position of the first sample returned. Message thread (the ring's one reader). */
    int readThumbnail (float* destination, int maxToRead, bool& takeStarted, juce::int64& positionInTake);

private:
    std::atomic<int> capacity;

    juce::SpinLock lock;
    std::vector<float> writing, finished;           // under lock
    double writingRate = 0.0, finishedRate = 0.0;   // under lock
    juce::uint64 writingGeneration = 0, finishedGeneration = 0;
    bool hasFinished = false;                       // under lock
    bool writingCut = false, finishedCut = false;   // under lock
    std::atomic<bool> capturing { false }, reserved { false };
    std::atomic<int> numCaptured { 0 };

    // Live waveform ring: single writer (append), single reader (readThumbnail).
    static constexpr int ringSize = 1 << 16;
    std::vector<float> ring;
    std::atomic<juce::int64> ringWritten { 0 };      // samples ever pushed
    std::atomic<juce::int64> ringRead { 0 };         // samples ever taken out
    std::atomic<juce::int64> takeStartIndex { 0 };   // ring index of the running take's first sample
    std::atomic<juce::uint32> takeSerial { 0 };
    juce::uint32 seenSerial = 0;   // reader only

    JUCE_DECLARE_NON_COPYABLE (AudioCapture)
};
