/*
 * Mixes incoming blocks to mono into one of two preallocated buffers and passes a finished take on
 * by swapping, so its samples are not copied. The order is reserve, begin, append per block, end,
 * takeFinished; without reserve a take has no room and only the ring and the level work. The ring
 * has its own counters and is read without the lock.
 */
#include "generator/AudioCapture.h"

#include <cmath>

AudioCapture::AudioCapture (int capacitySamples)
    : capacity (juce::jmax (0, capacitySamples)), ring ((size_t) ringSize, 0.0f)
{
}

void AudioCapture::reserve()
{
    if (reserved.load())
        return;

    const auto room = (size_t) capacity.load();
    // Declared ahead of the guard, so they are destroyed after it: the replaced storage is freed
    // once the lock is released.
    std::vector<float> a, b;
    a.reserve (room);
    b.reserve (room);

    const juce::SpinLock::ScopedLockType guard (lock);

    // A take running into a buffer without room keeps it until it ends; the next reserve fixes it.
    bool done = true;
    if (writing.capacity() < room)
    {
        if (capturing.load())
            done = false;
        else
            writing.swap (a);
    }

    if (finished.capacity() < room)
    {
        if (hasFinished)
            done = false;
        else
            finished.swap (b);
    }

    reserved.store (done);
}

void AudioCapture::reserveForRate (double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // 96 kHz gives 5,760,000 samples, above the default 2,880,000, so new storage is needed; 44.1
    // kHz gives 2,646,000 and only lowers the limit.
    const auto room = (int) std::ceil (maxSeconds * rate);

    // The room is the limit a take keeps; buffers already larger keep their storage.
    if (room > capacity.exchange (room))
        reserved.store (false);

    reserve();
}

void AudioCapture::begin (double sampleRate, juce::uint64 inputGeneration) noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    writing.clear();
    writingCut = false;
    writingRate = sampleRate;
    writingGeneration = inputGeneration;
    numCaptured.store (0);
    takeStartIndex.store (ringWritten.load());
    takeSerial.fetch_add (1);
    capturing.store (true);
}

float AudioCapture::append (const juce::AudioBuffer<float>& audio, int numChannels, int numSamples) noexcept
{
    if (! capturing.load())
        return -1.0f;

    const juce::SpinLock::ScopedTryLockType guard (lock);
    if (! guard.isLocked() || ! capturing.load())
        return -1.0f;

    const auto channels = juce::jmin (numChannels, audio.getNumChannels());
    const auto n = juce::jmin (numSamples, audio.getNumSamples());
    if (channels <= 0 || n <= 0)
        return -1.0f;

    // The capacity can be below storage kept from a higher rate, or above storage reserve could
    // not replace yet; staying under both keeps push_back from allocating.
    const auto limit = juce::jmin ((size_t) capacity.load(), writing.capacity());
    const auto scale = 1.0f / (float) channels;
    auto written = ringWritten.load();
    // The first index that would overwrite an unread sample. With 1000 samples read it is 66536,
    // so a block starting at 66530 stores six samples and drops the rest.
    const auto ringFloor = ringRead.load() + ringSize;
    double sumOfSquares = 0.0;

    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += audio.getReadPointer (c)[i];

        const auto mono = sum * scale;
        sumOfSquares += (double) mono * (double) mono;

        if (writing.size() < limit)
            writing.push_back (mono);   // within the reserved room: no allocation
        else
            writingCut = true;

        if (written < ringFloor)
            ring[(size_t) (written++ & (ringSize - 1))] = mono;
    }

    ringWritten.store (written);
    numCaptured.store ((int) writing.size());
    // The level covers the mix of all n samples, stored or dropped: channels at 0.5 and -0.5
    // cancel to 0, which is distinct from -1.
    return (float) std::sqrt (sumOfSquares / n);
}

void AudioCapture::end() noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    // A second end would otherwise swap the buffers again and clear the parked take's samples.
    if (! capturing.load())
        return;

    capturing.store (false);

    // The parked take is replaced by the newer one; its buffer, emptied, takes the next take.
    writing.swap (finished);
    std::swap (writingRate, finishedRate);
    std::swap (writingGeneration, finishedGeneration);
    finishedCut = writingCut;
    writing.clear();
    hasFinished = true;
}

AudioCapture::Take AudioCapture::takeFinished()
{
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        if (! hasFinished)
            return {};
    }

    // Allocated between the two locked sections so the audio thread is not shut out meanwhile; if
    // a take ends in between, that newer one is returned.
    std::vector<float> fresh;
    if (reserved.load())
        fresh.reserve ((size_t) capacity.load());

    Take take;
    const juce::SpinLock::ScopedLockType guard (lock);
    if (! hasFinished)
        return {};

    take.samples.swap (finished);
    finished.swap (fresh);
    take.sampleRate = finishedRate;
    take.inputGeneration = finishedGeneration;
    take.cut = finishedCut;
    take.present = true;
    hasFinished = false;
    return take;
}

int AudioCapture::readThumbnail (float* destination, int maxToRead, bool& takeStarted, juce::int64& positionInTake)
{
    takeStarted = false;

    // The serial and the start index change together in begin; read them as one pair.
    juce::uint32 serial;
    juce::int64 start;
    do
    {
        serial = takeSerial.load();
        start = takeStartIndex.load();
    } while (serial != takeSerial.load());

    if (serial != seenSerial)
    {
        seenSerial = serial;
        takeStarted = true;
    }

    const auto written = ringWritten.load();
    auto read = ringRead.load();

    // What is left of an earlier take belongs to no waveform any more.
    if (read < start)
        read = juce::jmin (start, written);

    // With start 5000, read moved up to 5000, written 5300 and room for 256, this call returns 256
    // samples at position 0 and the next 44 at position 256.
    const auto count = (int) juce::jmin<juce::int64> (written - read, (juce::int64) juce::jmax (0, maxToRead));
    for (int i = 0; i < count; ++i)
        destination[i] = ring[(size_t) ((read + i) & (ringSize - 1))];

    positionInTake = read - start;
    ringRead.store (read + count);
    return count;
}
