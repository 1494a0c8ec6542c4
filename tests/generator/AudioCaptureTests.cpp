#include "generator/AudioCapture.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    juce::AudioBuffer<float> block (int numSamples, float left, float right)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            audio.setSample (0, i, left);
            audio.setSample (1, i, right);
        }
        return audio;
    }
}

TEST (AudioCapture, appendFillsOnlyWhileATakeRunsUpToItsRoomWithoutAllocating)
{
    AudioCapture capture (1000);
    capture.reserve();
    const auto audio = block (300, 0.2f, 0.6f);

    EXPECT_LT (capture.append (audio, 2, 300), 0.0f);   // no take yet

    capture.begin (44100.0, 7);
    long allocations = 0;
    float rms = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        ScopedAllocationCounter counter;
        rms = capture.append (audio, 2, 300);
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_NEAR (rms, 0.4f, 1.0e-6f);   // the level of the block, also once the room is full
    EXPECT_EQ (capture.getNumCapturedSamples(), 1000);

    {
        ScopedAllocationCounter counter;
        capture.end();
        EXPECT_EQ (counter.getCount(), 0);
    }
    EXPECT_LT (capture.append (audio, 2, 300), 0.0f);

    const auto take = capture.takeFinished();
    ASSERT_TRUE (take.present);
    EXPECT_EQ (take.inputGeneration, 7u);
    EXPECT_EQ (take.sampleRate, 44100.0);
    ASSERT_EQ (take.samples.size(), 1000u);
    for (const auto s : take.samples)
        ASSERT_NEAR (s, 0.4f, 1.0e-6f);   // the mean of the channels

    EXPECT_FALSE (capture.takeFinished().present);
}

TEST (AudioCapture, aTakeThatEndsBeforeTheLastWasFetchedReplacesItAndTheNextStartsAtOnce)
{
    AudioCapture capture (1000);
    capture.reserve();

    capture.begin (48000.0, 1);
    capture.append (block (100, 0.1f, 0.1f), 2, 100);
    capture.end();

    // The host starts again before the message thread fetched the first take.
    capture.begin (48000.0, 2);
    {
        const auto audio = block (200, 0.3f, 0.3f);   // the host's buffer, made before counting
        ScopedAllocationCounter counter;
        capture.append (audio, 2, 200);
        capture.end();
        EXPECT_EQ (counter.getCount(), 0);
    }

    auto take = capture.takeFinished();
    ASSERT_TRUE (take.present);
    EXPECT_EQ (take.inputGeneration, 2u);
    ASSERT_EQ (take.samples.size(), 200u);
    EXPECT_NEAR (take.samples.front(), 0.3f, 1.0e-6f);

    // Fresh room went in place of the fetched samples: a third take still fills completely.
    capture.begin (48000.0, 3);
    const auto audio = block (100, 0.5f, 0.5f);
    for (int i = 0; i < 10; ++i)
    {
        ScopedAllocationCounter counter;
        capture.append (audio, 2, 100);
        ASSERT_EQ (counter.getCount(), 0);
    }
    capture.end();
    EXPECT_EQ (capture.takeFinished().samples.size(), 1000u);
}

TEST (AudioCapture, readThumbnailRestartsWithANewTakeAndDropsWhatIsLeftOfTheLast)
{
    AudioCapture capture (10000);
    capture.reserve();
    std::vector<float> read (1000);
    bool started = false;
    juce::int64 position = -1;

    capture.begin (44100.0, 1);
    capture.append (block (100, 1.0f, 1.0f), 2, 100);
    ASSERT_EQ (capture.readThumbnail (read.data(), 40, started, position), 40);
    EXPECT_TRUE (started);
    EXPECT_EQ (position, 0);
    ASSERT_EQ (capture.readThumbnail (read.data(), 1000, started, position), 60);
    EXPECT_FALSE (started);
    EXPECT_EQ (position, 40);

    capture.append (block (30, 1.0f, 1.0f), 2, 30);   // never read
    capture.end();
    capture.begin (44100.0, 2);
    capture.append (block (50, 2.0f, 2.0f), 2, 50);

    ASSERT_EQ (capture.readThumbnail (read.data(), 1000, started, position), 50);
    EXPECT_TRUE (started);
    EXPECT_EQ (position, 0);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ (read[(size_t) i], 2.0f);
}

TEST (AudioCapture, takesHandedOverWhileTheAudioThreadKeepsRecordingStayWhole)
{
    // Each take carries its own value in every sample; a take mixed with another, cut short by a
    // hand-over or torn by a data race shows up as a wrong or missing value (and under the
    // sanitizers as a report).
    AudioCapture capture (5000);
    capture.reserve();
    std::atomic<bool> stop { false };
    std::atomic<int> takesEnded { 0 };

    std::thread audioThread ([&] {
        juce::AudioBuffer<float> audio (2, 64);
        for (juce::uint64 take = 1; ! stop.load(); ++take)
        {
            const auto value = (float) (take % 1000) / 1000.0f + 0.001f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    audio.setSample (c, i, value);

            capture.begin (44100.0, take);
            for (int b = 0; b < 10; ++b)
                capture.append (audio, 2, 64);
            capture.end();
            ++takesEnded;
        }
    });

    std::vector<float> waveform (4096);
    int checked = 0;
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        const auto elapsedMs = juce::Time::getMillisecondCounter() - start;
        if ((elapsedMs > 300 && checked >= 20) || elapsedMs > 5000)
            break;

        bool started = false;
        juce::int64 position = 0;
        capture.readThumbnail (waveform.data(), (int) waveform.size(), started, position);

        const auto take = capture.takeFinished();
        if (! take.present)
            continue;

        // A take may lose a block whose append met the hand-over's lock (all of them when the
        // reading thread was preempted holding it), never a part of one.
        ASSERT_EQ (take.samples.size() % 64, 0u);
        if (take.samples.empty())
            continue;
        const auto expected = (float) (take.inputGeneration % 1000) / 1000.0f + 0.001f;
        for (const auto s : take.samples)
            ASSERT_EQ (s, expected);
        ++checked;
    }

    stop.store (true);
    audioThread.join();
    EXPECT_GE (checked, 20);
    EXPECT_GT (takesEnded.load(), 0);
}

TEST (AudioCapture, reserveForRateMakesRoomForSixtySecondsAndATakeBeyondItIsMarkedCut)
{
    AudioCapture capture;
    const auto audio = block (4800, 0.1f, 0.1f);

    // A rate change between takes: the room follows it, up or down.
    for (const double rate : { 96000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        capture.reserveForRate (rate);
        const auto room = (int) std::ceil (60.0 * rate);
        EXPECT_EQ (capture.getCapacity(), room);

        for (const bool pastTheRoom : { false, true })
        {
            capture.begin (rate, 1);
            const auto blocks = room / 4800 + (pastTheRoom ? 1 : 0);
            long allocations = 0;
            for (int i = 0; i < blocks; ++i)
            {
                ScopedAllocationCounter counter;
                capture.append (audio, 2, 4800);
                allocations += counter.getCount();
            }
            capture.end();

            EXPECT_EQ (allocations, 0);
            const auto take = capture.takeFinished();
            EXPECT_EQ (take.samples.size(), (size_t) juce::jmin (room, blocks * 4800));
            EXPECT_EQ (take.cut, pastTheRoom && blocks * 4800 > room);
        }
    }
}
