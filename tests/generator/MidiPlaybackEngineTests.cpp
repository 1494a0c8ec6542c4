#include "generator/MidiPlaybackEngine.h"

#include "core/RealtimeLog.h"
#include "tests/generator/MidiEvents.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
    std::vector<MidiEvent> renderOnce (MidiPlaybackEngine& engine, int numSamples, double hostTempo = 120.0)
    {
        juce::MidiBuffer out;
        out.ensureSize (1 << 16);
        engine.renderBlock (out, numSamples, hostTempo);
        return eventsOf (out);
    }

    /** Renders totalSamples in blocks cycling through blockSizes; positions are absolute. */
    std::vector<MidiEvent> renderSpan (MidiPlaybackEngine& engine, juce::int64 totalSamples,
                                       const std::vector<int>& blockSizes, double hostTempo = 120.0)
    {
        std::vector<MidiEvent> events;
        juce::MidiBuffer out;
        out.ensureSize (1 << 16);
        juce::int64 done = 0;

        for (size_t i = 0; done < totalSamples; ++i)
        {
            const auto n = (int) juce::jmin ((juce::int64) blockSizes[i % blockSizes.size()], totalSamples - done);
            out.clear();
            engine.renderBlock (out, n, hostTempo);

            for (auto e : eventsOf (out))
            {
                e.sample += (int) done;
                events.push_back (e);
            }

            done += n;
        }

        return events;
    }

    std::vector<MidiEvent> sixteenAllNotesOff (int sample)
    {
        std::vector<MidiEvent> events;
        for (int channel = 0; channel < 16; ++channel)
            events.push_back (allNotesOffEvent (sample, channel));
        return events;
    }

    MidiEvent controllerEvent (int sample, int channelIndex, int controller, int value)
    {
        return { sample, { (juce::uint8) (0xb0 | channelIndex), (juce::uint8) controller, (juce::uint8) value } };
    }

    std::vector<int> positionsOf (const std::vector<MidiEvent>& events, const MidiEvent& like)
    {
        std::vector<int> positions;
        for (const auto& e : events)
            if (e.bytes == like.bytes)
                positions.push_back (e.sample);
        return positions;
    }
}

//==============================================================================
TEST (MidiPlaybackEngine, stopMakesTheNextBlockSixteenAllNotesOffAtSampleZeroAndNothingElse)
{
    MidiPlaybackEngine engine;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (100, 3, 64), noteOffEvent (5000, 0, 60) }), 120.0, 120.0);
    renderOnce (engine, 512);

    engine.stop();

    EXPECT_EQ (renderOnce (engine, 512), sixteenAllNotesOff (0));
    EXPECT_TRUE (renderOnce (engine, 512).empty());
    EXPECT_FALSE (engine.playing.load());
    EXPECT_EQ (engine.positionSamples.load(), 0);

    engine.stop();   // a stopped engine still silences the next block
    EXPECT_EQ (renderOnce (engine, 64), sixteenAllNotesOff (0));
}

TEST (MidiPlaybackEngine, playWhileSoundingReleasesExactlyTheSoundingNotesBeforeTheNewClip)
{
    MidiPlaybackEngine engine;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (10, 1, 62), noteOnEvent (20, 0, 65),
                             noteOffEvent (30, 0, 65), noteOnEvent (1000, 0, 70) }),
                 120.0, 120.0);
    renderOnce (engine, 512);

    engine.play (bufferOf ({ noteOnEvent (0, 2, 40), noteOffEvent (600, 2, 40) }), 120.0, 120.0);

    const std::vector<MidiEvent> expected { noteOffEvent (0, 0, 60), noteOffEvent (0, 1, 62), noteOnEvent (0, 2, 40) };
    EXPECT_EQ (renderOnce (engine, 512), expected);
}

TEST (MidiPlaybackEngine, playTwiceBeforeTheNextBlockStillReleasesTheFirstClipsNotes)
{
    MidiPlaybackEngine engine;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (0, 5, 48) }), 120.0, 120.0);
    renderOnce (engine, 512);

    engine.play (bufferOf ({ noteOnEvent (100, 1, 50) }), 120.0, 120.0);
    engine.play (bufferOf ({ noteOnEvent (0, 2, 40) }), 120.0, 120.0);

    const std::vector<MidiEvent> expected { noteOffEvent (0, 0, 60), noteOffEvent (0, 5, 48), noteOnEvent (0, 2, 40) };
    EXPECT_EQ (renderOnce (engine, 512), expected);
}

TEST (MidiPlaybackEngine, stopThenPlayBeforeTheNextBlockStillReleasesTheStoppedNotes)
{
    MidiPlaybackEngine engine;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60) }), 120.0, 120.0);
    renderOnce (engine, 512);

    engine.stop();
    engine.play (bufferOf ({ noteOnEvent (0, 2, 40) }), 120.0, 120.0);

    const std::vector<MidiEvent> expected { noteOffEvent (0, 0, 60), noteOnEvent (0, 2, 40) };
    EXPECT_EQ (renderOnce (engine, 512), expected);
}

TEST (MidiPlaybackEngine, playWithAnEmptyClipStopsAndReleasesWhatSounded)
{
    MidiPlaybackEngine engine;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60) }), 120.0, 120.0);
    renderOnce (engine, 512);

    engine.play ({}, 120.0, 120.0);

    EXPECT_FALSE (engine.playing.load());
    EXPECT_EQ (renderOnce (engine, 512), std::vector<MidiEvent> { noteOffEvent (0, 0, 60) });
    EXPECT_FLOAT_EQ (engine.getProgress (0), -1.0f);
}

//==============================================================================
TEST (MidiPlaybackEngine, renderBlockStretchesSourcePositionsToTheHostTempo)
{
    struct Case
    {
        double recordingTempo, hostTempo;
        int expectedSample;
    };

    const Case cases[] = {
        { 120.0, 240.0, 22050 },   // host twice as fast
        { 120.0, 60.0, 88200 },
        { 120.0, 0.0, 44100 },   // no host tempo: the recording tempo
        { 0.0, 120.0, 44100 },   // no recording tempo: 120
        { 150.0, 100.0, 66150 },
    };

    for (const auto& c : cases)
    {
        MidiPlaybackEngine engine;
        engine.play (bufferOf ({ noteOnEvent (44100, 0, 60) }), c.recordingTempo, c.hostTempo);

        const auto events = renderSpan (engine, 100000, { 512 }, c.hostTempo);
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.front(), noteOnEvent (c.expectedSample, 0, 60)) << c.recordingTempo << " / " << c.hostTempo;
    }
}

TEST (MidiPlaybackEngine, aClipThatDoesNotLoopIsSilencedHalfASecondAfterItsLastEvent)
{
    struct Case
    {
        double sampleRate, hostTempo;
        int expectedSample;
    };

    const Case cases[] = {
        { 44100.0, 120.0, 1000 + 22050 },
        { 44100.0, 240.0, (1000 + 22050) / 2 },
        { 48000.0, 120.0, 1000 + 24000 },
    };

    for (const auto& c : cases)
    {
        MidiPlaybackEngine engine;
        engine.setSampleRate (c.sampleRate);
        engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOffEvent (1000, 0, 60) }), 120.0, c.hostTempo);

        const auto events = renderSpan (engine, 60000, { 256 }, c.hostTempo);
        ASSERT_EQ (events.size(), 18u);
        const std::vector<MidiEvent> tail (events.begin() + 2, events.end());
        EXPECT_EQ (tail, sixteenAllNotesOff (c.expectedSample));

        // Still playing after the end: the position keeps advancing and progress stays at 1.
        EXPECT_TRUE (engine.playing.load());
        EXPECT_FLOAT_EQ (engine.getProgress (0), 1.0f);
    }
}

//==============================================================================
TEST (MidiPlaybackEngine, renderBlockWrapsInsideTheBlockAndKeepsTheOpeningChordSounding)
{
    MidiPlaybackEngine engine;
    engine.looping = true;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60),   // opening chord, held across the end
                             noteOnEvent (0, 0, 64),
                             noteOffEvent (200, 0, 64),
                             noteOnEvent (600, 0, 67),   // still held at the end
                             controllerEvent (1000, 0, 7, 90) }),
                 120.0, 120.0);

    EXPECT_EQ (renderOnce (engine, 512).size(), 3u);
    EXPECT_FALSE (engine.loopWrapped.load());

    // The loop ends at sample 1000, 488 samples into this block: the tail of the pass, the
    // note-off of the held note on the sample before the wrap, then the loop from its start.
    const std::vector<MidiEvent> expected { noteOnEvent (88, 0, 67), controllerEvent (487, 0, 7, 90),
                                            noteOffEvent (487, 0, 67), noteOnEvent (488, 0, 60),
                                            noteOnEvent (488, 0, 64) };
    EXPECT_EQ (renderOnce (engine, 512), expected);
    EXPECT_TRUE (engine.loopWrapped.exchange (false));
    EXPECT_EQ (engine.positionSamples.load(), 24);
}

TEST (MidiPlaybackEngine, playRightAfterAWrapAtTheBlockEndReleasesTheOpeningChord)
{
    MidiPlaybackEngine engine;
    engine.looping = true;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60), controllerEvent (512, 0, 7, 90) }), 120.0, 120.0);
    renderOnce (engine, 512);   // the pass ends with the block; the chord sounds on
    ASSERT_TRUE (engine.loopWrapped.load());

    engine.play (bufferOf ({ noteOnEvent (10, 1, 40), controllerEvent (1000, 1, 7, 90) }), 120.0, 120.0);

    const std::vector<MidiEvent> expected { noteOffEvent (0, 0, 60), noteOnEvent (10, 1, 40) };
    EXPECT_EQ (renderOnce (engine, 512), expected);
}

TEST (MidiPlaybackEngine, renderBlockWrapsSeveralTimesInOneBlockForALoopShorterThanTheBlock)
{
    MidiPlaybackEngine engine;
    engine.looping = true;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOffEvent (50, 0, 60), controllerEvent (100, 0, 1, 1) }),
                 120.0, 120.0);

    const auto events = renderOnce (engine, 512);
    EXPECT_EQ (positionsOf (events, noteOnEvent (0, 0, 60)), (std::vector<int> { 0, 100, 200, 300, 400, 500 }));
    EXPECT_EQ (positionsOf (events, controllerEvent (0, 0, 1, 1)), (std::vector<int> { 99, 199, 299, 399, 499 }));
    EXPECT_EQ (engine.positionSamples.load(), 12);
}

TEST (MidiPlaybackEngine, loopPassesStayOnTheGridOverAHundredPasses)
{
    struct Case
    {
        const char* name;
        double hostTempo;
        std::vector<int> blockSizes;
    };

    const Case cases[] = {
        { "2 s loop, 512-sample blocks", 120.0, { 512 } },
        { "fractional pass length, varying blocks", 130.0, { 512, 100, 1024, 37, 333, 4096, 1, 2048 } },
        { "slower host, varying blocks", 97.0, { 64, 480, 1500, 7 } },
    };

    for (const auto& c : cases)
    {
        MidiPlaybackEngine engine;
        engine.looping = true;
        engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOffEvent (1000, 0, 60),
                                 controllerEvent (88200, 0, 7, 100) }),
                     120.0, c.hostTempo);

        const auto passSamples = 88200.0 * (120.0 / c.hostTempo);
        const auto events = renderSpan (engine, (juce::int64) (passSamples * 100.5), c.blockSizes, c.hostTempo);
        const auto starts = positionsOf (events, noteOnEvent (0, 0, 60));

        ASSERT_EQ (starts.size(), 101u) << c.name;
        for (size_t n = 0; n < starts.size(); ++n)
            EXPECT_LT (std::abs ((double) starts[n] - (double) n * passSamples), 1.0) << c.name << ", pass " << n;
    }
}

TEST (MidiPlaybackEngine, playWithLoopRegionLoopsTheRegionOrTheWholeClip)
{
    const auto clip = bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (44100, 0, 62), noteOffEvent (88200, 0, 62),
                                  noteOffEvent (100000, 0, 60) });

    struct Case
    {
        double startSeconds, endSeconds;
        int expectedLoopLength;
        std::vector<MidiEvent> expectedFirstPass;
    };

    const Case cases[] = {
        // The note-off exactly at the region's end is kept and lands on the pass's last sample.
        { 1.0, 2.0, 44100, { noteOnEvent (0, 0, 62), noteOffEvent (44099, 0, 62) } },
        { 1.0, 1.0, 100000, { noteOnEvent (0, 0, 60), noteOnEvent (44100, 0, 62), noteOffEvent (88200, 0, 62), noteOffEvent (99999, 0, 60) } },
        { 2.0, 1.0, 100000, { noteOnEvent (0, 0, 60), noteOnEvent (44100, 0, 62), noteOffEvent (88200, 0, 62), noteOffEvent (99999, 0, 60) } },
    };

    for (const auto& c : cases)
    {
        MidiPlaybackEngine engine;
        engine.playWithLoopRegion (clip, c.startSeconds, c.endSeconds, 120.0, 120.0);

        EXPECT_TRUE (engine.looping.load());
        EXPECT_DOUBLE_EQ (engine.loopStartSeconds.load(), c.startSeconds);
        EXPECT_DOUBLE_EQ (engine.loopEndSeconds.load(), c.endSeconds);
        EXPECT_EQ (engine.getLoopLengthSamples(), c.expectedLoopLength);

        const auto events = renderSpan (engine, c.expectedLoopLength, { 441 });
        EXPECT_EQ (events, c.expectedFirstPass) << c.startSeconds << " - " << c.endSeconds;
        EXPECT_EQ (renderOnce (engine, 1).front(), c.expectedFirstPass.front());   // the next pass begins
    }
}

TEST (MidiPlaybackEngine, seekToSampleRendersEventsAtTheNewPositionInTheNextBlock)
{
    struct Case
    {
        juce::int64 position;
        std::vector<MidiEvent> expectedNextBlock;
    };

    const Case cases[] = {
        { 0, { noteOnEvent (0, 0, 60), noteOnEvent (0, 0, 64), noteOnEvent (0, 0, 67) } },
        { 1000, { noteOffEvent (0, 0, 60), noteOffEvent (0, 0, 64), noteOffEvent (0, 0, 67) } },
        { 2000 + 1000, { noteOffEvent (0, 0, 60), noteOffEvent (0, 0, 64), noteOffEvent (0, 0, 67) } },
        { 999, { noteOffEvent (1, 0, 60), noteOffEvent (1, 0, 64), noteOffEvent (1, 0, 67) } },
    };

    for (const auto& c : cases)
    {
        MidiPlaybackEngine engine;
        engine.looping = true;
        engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (0, 0, 64), noteOnEvent (0, 0, 67),
                                 noteOffEvent (1000, 0, 60), noteOffEvent (1000, 0, 64), noteOffEvent (1000, 0, 67),
                                 controllerEvent (2000, 0, 7, 1) }),
                     120.0, 120.0);
        renderOnce (engine, 512);
        renderOnce (engine, 256);

        engine.seekToSample (c.position);
        EXPECT_EQ (renderOnce (engine, 16), c.expectedNextBlock) << c.position;
    }
}

TEST (MidiPlaybackEngine, aFasterTempoThatJumpsOverANoteOffStillEndsTheNote)
{
    // Played at 120 up to sample 19456, then at a faster tempo: the note-off at source 20000 now
    // falls behind the play position.
    struct Case
    {
        double fasterTempo;
        std::vector<MidiEvent> expectedFirstBlock;
    };

    const Case cases[] = {
        // The controller and the note-off are jumped over: both go out at once, in their order.
        { 132.0, { controllerEvent (0, 0, 7, 1), noteOffEvent (0, 0, 60) } },
        // So is the note-on of 62, which never starts (its note-off has nothing to end).
        { 240.0, { controllerEvent (0, 0, 7, 1), noteOffEvent (0, 0, 60) } },
    };

    for (const auto& c : cases)
    {
        MidiPlaybackEngine engine;
        engine.looping = true;
        engine.play (bufferOf ({ noteOnEvent (1000, 0, 60), controllerEvent (19000, 0, 7, 1), noteOnEvent (19700, 0, 62),
                                 noteOffEvent (20000, 0, 60), noteOffEvent (20500, 0, 62), controllerEvent (47999, 0, 7, 2) }),
                     120.0, 120.0);
        renderSpan (engine, 18944, { 512 }, 120.0);

        auto first = renderOnce (engine, 512, c.fasterTempo);
        first.erase (std::remove_if (first.begin(), first.end(), [] (const MidiEvent& e) { return e.note() == 62; }), first.end());
        EXPECT_EQ (first, c.expectedFirstBlock) << c.fasterTempo;

        // The wrap has no note-off of 60 left to send: the next one follows its next note-on.
        const auto rest = renderSpan (engine, 48000, { 512 }, c.fasterTempo);
        const auto ons = positionsOf (rest, noteOnEvent (0, 0, 60)), offs = positionsOf (rest, noteOffEvent (0, 0, 60));
        ASSERT_FALSE (ons.empty());
        EXPECT_TRUE (offs.empty() || offs.front() > ons.front()) << c.fasterTempo;
    }
}

TEST (MidiPlaybackEngine, releaseSoundingNotesEndsWhatSoundsAheadOfTheNextBlocksEvents)
{
    MidiPlaybackEngine engine;
    engine.looping = true;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (100, 1, 64), noteOffEvent (30000, 0, 60),
                             noteOffEvent (30000, 1, 64), controllerEvent (47999, 0, 7, 1) }),
                 120.0, 120.0);
    renderSpan (engine, 1024, { 512 });

    // A jump back to the start, as the host's loop makes: the sounding notes end first.
    engine.releaseSoundingNotes();
    engine.seekToSample (0);
    EXPECT_EQ (renderOnce (engine, 512),
               (std::vector<MidiEvent> { noteOffEvent (0, 0, 60), noteOffEvent (0, 1, 64), noteOnEvent (0, 0, 60), noteOnEvent (100, 1, 64) }));

    // Nothing sounds: a second release adds nothing.
    engine.stop();
    renderOnce (engine, 512);
    engine.releaseSoundingNotes();
    EXPECT_EQ (renderOnce (engine, 512), std::vector<MidiEvent>());
}

TEST (MidiPlaybackEngine, progressAndPositionFollowTheRenderedBlocksLessTheLag)
{
    MidiPlaybackEngine engine;
    EXPECT_FLOAT_EQ (engine.getProgress (0), -1.0f);

    engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOffEvent (44100, 0, 60) }), 120.0, 240.0);
    EXPECT_FLOAT_EQ (engine.getProgress (2), 0.0f);

    renderSpan (engine, 4410, { 441 }, 240.0);
    EXPECT_EQ (engine.getLatencyCompensatedPosition (0), 3969);
    EXPECT_EQ (engine.getLatencyCompensatedPosition (2), 4410 - 3 * 441);
    EXPECT_EQ (engine.getLatencyCompensatedPosition (20), 0);
    EXPECT_NEAR (engine.getProgress (0), 3969.0 / 22050.0, 1e-6);
    EXPECT_NEAR (engine.getPositionSeconds (0), 3969.0 / 44100.0 * 2.0, 1e-9);   // the clip's own time

    engine.stop();
    EXPECT_FLOAT_EQ (engine.getProgress (0), -1.0f);
}

//==============================================================================
TEST (MidiPlaybackEngine, startPreparedStartsTheStagedClipLikePlay)
{
    const auto first = bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (0, 1, 61) });
    const auto second = bufferOf ({ noteOnEvent (0, 2, 40), noteOffEvent (300, 2, 40), noteOnEvent (700, 2, 41) });

    MidiPlaybackEngine played, started;
    for (auto* engine : { &played, &started })
    {
        engine->play (first, 120.0, 120.0);
        renderOnce (*engine, 512);
    }

    EXPECT_FALSE (started.startPrepared (120.0));   // nothing staged: nothing happens
    EXPECT_TRUE (started.playing.load());

    played.play (second, 100.0, 150.0);
    started.prepare (second, 100.0, 60.0);
    EXPECT_TRUE (started.hasPreparedClip());
    EXPECT_TRUE (started.startPrepared (150.0));
    EXPECT_FALSE (started.hasPreparedClip());
    EXPECT_FALSE (started.startPrepared (150.0));

    const auto expected = renderSpan (played, 50000, { 512 }, 150.0);
    EXPECT_EQ (renderSpan (started, 50000, { 512 }, 150.0), expected);
    EXPECT_EQ (std::vector<MidiEvent> (expected.begin(), expected.begin() + 3),
               (std::vector<MidiEvent> { noteOffEvent (0, 0, 60), noteOffEvent (0, 1, 61), noteOnEvent (0, 2, 40) }));
}

TEST (MidiPlaybackEngine, startPreparedWithARegionSetsTheLoopAndFallsBackToThePreparedTempo)
{
    MidiPlaybackEngine engine;
    engine.prepareWithLoopRegion (bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (44100, 0, 62),
                                              noteOffEvent (88200, 0, 62) }),
                                  1.0, 2.0, 120.0, 240.0);
    EXPECT_FALSE (engine.looping.load());   // nothing changes before the start

    ASSERT_TRUE (engine.startPrepared (0.0));
    EXPECT_TRUE (engine.looping.load());
    EXPECT_DOUBLE_EQ (engine.loopStartSeconds.load(), 1.0);
    EXPECT_DOUBLE_EQ (engine.loopEndSeconds.load(), 2.0);
    EXPECT_EQ (engine.getLoopLengthSamples(), 44100);
    EXPECT_DOUBLE_EQ (engine.getTempoScale(), 0.5);
}

//==============================================================================
TEST (MidiPlaybackEngine, renderBlockAndStartPreparedAllocateNothingAfterWarmUp)
{
    juce::MidiBuffer clip;
    for (int i = 0; i < 200; ++i)
    {
        clip.addEvent (juce::MidiMessage::noteOn (1 + i % 4, 40 + i % 40, (juce::uint8) 90), i * 300);
        clip.addEvent (juce::MidiMessage::noteOff (1 + i % 4, 40 + i % 40), i * 300 + 250);
    }

    const auto shortLoop = bufferOf ({ noteOnEvent (0, 0, 60), noteOffEvent (40, 0, 60), controllerEvent (100, 0, 1, 1) });

    MidiPlaybackEngine once, looped, wrapping;
    looped.looping = true;
    wrapping.looping = true;
    for (auto* engine : { &once, &looped, &wrapping })
        engine->prepareToPlay (44100.0, 512);

    juce::MidiBuffer out;
    out.ensureSize (1 << 16);

    auto renderAll = [&] (int blocks) {
        for (int i = 0; i < blocks; ++i)
        {
            for (auto* engine : { &once, &looped, &wrapping })
            {
                out.clear();
                engine->renderBlock (out, i % 3 == 0 ? 512 : 333, i % 5 == 0 ? 125.0 : 120.0);
            }
        }
    };

    once.play (clip, 120.0, 120.0);
    looped.play (clip, 120.0, 120.0);
    wrapping.play (shortLoop, 120.0, 120.0);
    renderAll (10);   // warm-up: the log queue's first lines
    once.prepare (shortLoop, 120.0, 120.0);
    wrapping.prepareWithLoopRegion (clip, 0.5, 1.0, 120.0, 120.0);

    ScopedAllocationCounter counter;
    renderAll (400);   // both loops wrap many times
    EXPECT_TRUE (once.startPrepared (120.0));
    EXPECT_TRUE (wrapping.startPrepared (130.0));
    renderAll (400);
    once.stop();
    looped.seekToSample (1234);
    renderAll (10);
    EXPECT_EQ (counter.getCount(), 0);
}

//==============================================================================
namespace
{
    class MidiPlaybackEngineLogTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            writeConfig (R"({ "logging": { "level": "DEBUG" } })");
            start();
            realtimelog::drainForTesting();
            logFile().deleteFile();
        }

        juce::StringArray engineLines()
        {
            realtimelog::drainForTesting();
            juce::StringArray lines;
            for (const auto& line : juce::StringArray::fromLines (readLog()))
                for (const auto* marker : { "Play: ", "playWithLoopRegion: ", "Playback block: ", "Loop restart " })
                    if (line.contains (juce::String ("[DEBUG] ") + marker))
                        lines.add (line.fromFirstOccurrenceOf ("[DEBUG] ", false, false));
            return lines;
        }
    };
}

TEST_F (MidiPlaybackEngineLogTest, playRenderAndWrapWriteTheirDebugLinesInOrder)
{
    MidiPlaybackEngine engine;
    engine.play (bufferOf ({ noteOnEvent (0, 0, 60), noteOffEvent (22050, 0, 60), noteOnEvent (44100, 0, 62) }),
                 120.0, 120.0);
    renderOnce (engine, 512);
    renderOnce (engine, 512);

    engine.playWithLoopRegion (bufferOf ({ noteOnEvent (0, 0, 60), noteOnEvent (44100, 0, 62),
                                           noteOffEvent (88200, 0, 62), noteOnEvent (90000, 0, 64) }),
                               1.0, 2.0, 120.0, 240.0);
    renderSpan (engine, 22050, { 512 }, 240.0);

    const juce::StringArray expected {
        "Play: 2 notes, 1.00s recTempo=120.0 scale=1.000",
        "Playback block: samples=512 scale=1.000 sr=44100.0",
        "Play: 1 notes, 1.00s recTempo=120.0 scale=0.500 [loop]",
        "playWithLoopRegion: start=1.0000s end=2.0000s durSamples=44100 filteredEvents=2 lastEvent=44100",
        "Playback block: samples=512 scale=0.500 sr=44100.0",
        "Loop restart at pos=22050 loopDur=22050",
    };
    EXPECT_EQ (engineLines(), expected);
}

//==============================================================================
TEST (MidiPlaybackEngine, startsAndStopsFromAnotherThreadLeaveNoNoteHanging)
{
    MidiPlaybackEngine engine;
    engine.looping = true;

    std::vector<juce::MidiBuffer> clips;
    for (int c = 0; c < 4; ++c)
    {
        juce::MidiBuffer clip;
        for (int i = 0; i < 30; ++i)
        {
            clip.addEvent (juce::MidiMessage::noteOn (1 + c, 30 + (i * 7 + c) % 60, (juce::uint8) 90), i * 97);
            if (i % 3 != 0)
                clip.addEvent (juce::MidiMessage::noteOff (1 + c, 30 + (i * 7 + c) % 60), i * 97 + 500);
        }
        clips.push_back (clip);
    }

    std::atomic<bool> done { false };
    std::vector<MidiEvent> output;

    std::thread audio ([&] {
        juce::MidiBuffer out;
        out.ensureSize (1 << 16);
        juce::int64 position = 0;
        std::vector<MidiEvent> local;

        while (! done.load())
        {
            out.clear();
            engine.startPrepared (120.0);
            engine.renderBlock (out, 64, 120.0);
            for (auto e : eventsOf (out))
            {
                e.sample += (int) position;
                local.push_back (e);
            }
            position += 64;
        }

        engine.renderBlock (out, 64, 120.0);
        for (auto e : eventsOf (out))
        {
            e.sample += (int) position;
            local.push_back (e);
        }
        output = std::move (local);
    });

    std::mt19937 random (7);
    for (int i = 0; i < 3000; ++i)
    {
        const auto& clip = clips[random() % clips.size()];
        switch (random() % 4)
        {
            case 0: engine.play (clip, 120.0, 120.0); break;
            case 1: engine.prepare (clip, 120.0, 120.0); break;
            case 2: engine.stop(); break;
            default: engine.seekToSample ((juce::int64) (random() % 3000)); break;
        }
        if (i % 50 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // An empty clip ends the run with note-offs only, so no final all-notes-off hides a lost one.
    while (engine.hasPreparedClip())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    engine.play ({}, 120.0, 120.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    done = true;
    audio.join();

    // Every note that was struck ends: a note-off of its own or an all-notes-off of its channel.
    bool sounding[16][128] = {};
    for (const auto& e : output)
    {
        if (e.isNoteOn())
            sounding[e.channelIndex()][e.note()] = true;
        else if (e.isNoteOff())
            sounding[e.channelIndex()][e.note()] = false;
        else if (e.isAllNotesOff())
            std::fill (std::begin (sounding[e.channelIndex()]), std::end (sounding[e.channelIndex()]), false);
    }

    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE (sounding[channel][note]) << "channel " << channel + 1 << " note " << note;
}
