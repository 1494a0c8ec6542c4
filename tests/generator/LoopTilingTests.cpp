/*
 * Checks tileLoopForPlayback, which cuts a loop out of a clip and repeats it until a playback
 * window is filled. Each test passes the clip, its rate, the loop bounds in seconds, the output
 * rate, the window length and a limit on repetitions. The result carries the events together with
 * the counts behind them, and both are compared. Refused input is covered first, then the placing
 * of events, the change of rate and a large number of events.
 */
#include "generator/LoopTiling.h"

#include "tests/generator/MidiEvents.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    // Rounds to the nearest sample, because a product that lands just below a whole number would
    // otherwise lose one. At the default rate 0.1 s is sample 4410.
    int at (double seconds, double rate = 44100.0) { return (int) std::llround (seconds * rate); }

    // Keeps the order of the buffer and does not sort, so misplaced repetitions would show in the
    // comparison.
    std::vector<int> positionsOfNoteOns (const juce::MidiBuffer& midi)
    {
        std::vector<int> positions;
        for (const auto& e : eventsOf (midi))
            if (e.isNoteOn())
                positions.push_back (e.sample);
        return positions;
    }

    // The channel counts from zero and must stay within 0 to 15, since a larger value would run
    // into the upper half of the status byte.
    MidiEvent controller (int sample, int channelIndex, int number, int value)
    {
        return { sample, { (juce::uint8) (0xb0 | channelIndex), (juce::uint8) number, (juce::uint8) value } };
    }
}

TEST (tileLoopForPlayback, reportsTheFirstProblemInItsOrder)
{
    struct Case
    {
        double sourceRate, loopStart, loopEnd, targetRate, windowSeconds;
        const char* error;
        int loopSamples, windowSamples, repeats;
    };

    // Some rows hold two problems to fix which one is reported: a bad source rate comes before a
    // bad target rate, and a loop of 0.049 s before a window that is not a number. The later rows
    // still report the sizes worked out so far. A 0.1 s loop at 1 Hz rounds to 0 samples while the
    // 2 s window has 2, and 441000 / 4410 gives 100 repetitions, over the limit of 64.
    const Case cases[] = {
        { notANumber, 0.0, 1.0, 44100.0, 2.0, "invalid sourceSampleRate", 0, 0, 0 },
        { 0.0, 0.0, 1.0, -1.0, 2.0, "invalid sourceSampleRate", 0, 0, 0 },
        { 44100.0, 0.0, 1.0, infinity, 2.0, "invalid targetSampleRate", 0, 0, 0 },
        { 44100.0, 0.0, 1.0, 0.0, 2.0, "invalid targetSampleRate", 0, 0, 0 },
        { 44100.0, notANumber, 1.0, 44100.0, 2.0, "non-finite loop bounds", 0, 0, 0 },
        { 44100.0, 0.0, infinity, 44100.0, 2.0, "non-finite loop bounds", 0, 0, 0 },
        { 44100.0, 1.0, 1.049, 44100.0, notANumber, "loop too short to tile", 0, 0, 0 },
        { 44100.0, 2.0, 1.0, 44100.0, 2.0, "loop too short to tile", 0, 0, 0 },
        { 44100.0, 0.0, 1.0, 44100.0, 0.0, "invalid windowSeconds", 0, 0, 0 },
        { 44100.0, 0.0, 1.0, 44100.0, infinity, "invalid windowSeconds", 0, 0, 0 },
        { 44100.0, 0.0, 0.1, 1.0, 2.0, "computed zero samples", 0, 2, 0 },
        { 44100.0, 0.0, 1.0, 44100.0, 1.0e-6, "computed zero samples", 44100, 0, 0 },
        { 44100.0, 0.0, 0.1, 44100.0, 10.0, "repeats exceed cap", 4410, 441000, 100 },
    };

    // The clip holds a note inside the loops that start at zero, so an empty result there comes
    // from the refusal and not from empty input.
    const auto midi = bufferOf ({ noteOnEvent (0, 0, 60) });

    for (const auto& c : cases)
    {
        const auto result = tileLoopForPlayback (midi, c.sourceRate, c.loopStart, c.loopEnd, c.targetRate,
                                                 c.windowSeconds, 64);
        EXPECT_FALSE (result.ok) << c.error;
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.loopSamples, c.loopSamples) << c.error;
        EXPECT_EQ (result.windowSamples, c.windowSamples) << c.error;
        EXPECT_EQ (result.repeats, c.repeats) << c.error;
        EXPECT_TRUE (result.midi.isEmpty());
    }
}

TEST (tileLoopForPlayback, aLoopOfExactlyTheShortestLengthIsTiled)
{
    // The shortest length itself is allowed: 0.05 s is 2205 samples and the 0.2 s window is 8820,
    // which makes four repetitions of two events each.
    const auto result = tileLoopForPlayback (bufferOf ({ noteOnEvent (0, 0, 60), noteOffEvent (1000, 0, 60) }),
                                             44100.0, 0.0, 0.05, 44100.0, 0.2, 64);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.loopSamples, 2205);
    EXPECT_EQ (result.windowSamples, 8820);
    EXPECT_EQ (result.repeats, 4);
    EXPECT_EQ (result.eventsCopied, 8);
    EXPECT_EQ (positionsOfNoteOns (result.midi), (std::vector<int> { 0, 2205, 4410, 6615 }));
}

TEST (tileLoopForPlayback, placesTheLoopsEventsInEveryRepetitionAndClosesRingingNotesAtBoundaries)
{
    struct Case
    {
        const char* name;
        std::vector<MidiEvent> source;
        double loopStart, loopEnd, windowSeconds;
        std::vector<MidiEvent> expected;
        // Note-offs added at a boundary are counted apart from copied events, so the two counts
        // together give the number of events in the result.
        int repeats, eventsCopied, boundaryNoteOffs;
    };

    // Loop and window ends differ in what they let through. A note-off exactly at the loop's end
    // belongs to the loop, but a note-on there does not, and nothing at the window's end is kept:
    // in the third case the second note-off would fall at 4.0 s and is dropped. In the fourth case
    // a count that went to -1 on the stray note-off would return to 0 at the next note-on, and the
    // ringing note would not be closed at the boundary.
    const Case cases[] = {
        { "a window shorter than the loop drops what falls after it",
          { noteOnEvent (at (0.5), 0, 60), noteOnEvent (at (1.5), 0, 62) },
          0.0,
          2.0,
          1.0,
          { noteOnEvent (at (0.5), 0, 60) },
          1,
          1,
          0 },

        { "a note ringing past the loop's end ends one sample before each later repetition, not at the window's end",
          { noteOnEvent (at (0.5), 0, 60), noteOffEvent (at (3.0), 0, 60) },
          0.0,
          2.0,
          6.0,
          { noteOnEvent (at (0.5), 0, 60), noteOffEvent (at (2.0) - 1, 0, 60), noteOnEvent (at (2.5), 0, 60),
            noteOffEvent (at (4.0) - 1, 0, 60), noteOnEvent (at (4.5), 0, 60) },
          3,
          3,
          2 },

        { "a note-off exactly at the loop's end stays, at the loop's length, before the next note-on",
          { noteOnEvent (0, 0, 60), noteOffEvent (at (2.0), 0, 60), noteOnEvent (at (2.0), 0, 61) },
          0.0,
          2.0,
          4.0,
          { noteOnEvent (0, 0, 60), noteOffEvent (at (2.0), 0, 60), noteOnEvent (at (2.0), 0, 60) },
          2,
          3,
          0 },

        { "a note-off whose note-on lies before the loop is kept and leaves the count at zero",
          { noteOnEvent (at (0.2), 0, 60), noteOffEvent (at (0.7), 0, 60), noteOnEvent (at (1.0), 0, 60),
            noteOffEvent (at (2.0), 0, 60) },
          0.5,
          1.5,
          2.0,
          { noteOffEvent (at (0.2), 0, 60), noteOnEvent (at (0.5), 0, 60), noteOffEvent (at (1.0) - 1, 0, 60),
            noteOffEvent (at (1.2), 0, 60), noteOnEvent (at (1.5), 0, 60) },
          2,
          4,
          1 },

        { "at one position note-offs come first, then other messages, then note-ons, each in source order",
          { noteOnEvent (at (1.0), 0, 62), controller (at (1.0), 0, 7, 90), noteOffEvent (at (1.0), 0, 60),
            noteOnEvent (at (1.0), 0, 64), noteOffEvent (at (1.0), 1, 50) },
          0.9,
          2.0,
          1.0,
          { noteOffEvent (at (0.1), 0, 60), noteOffEvent (at (0.1), 1, 50), controller (at (0.1), 0, 7, 90),
            noteOnEvent (at (0.1), 0, 62), noteOnEvent (at (0.1), 0, 64) },
          1,
          5,
          0 },
    };

    for (const auto& c : cases)
    {
        // The rates are equal here, so an event moves only by the loop's start and by whole
        // repetitions. With a start of 0.9 s, an event at 1.0 s lands at 0.1 s.
        const auto result = tileLoopForPlayback (bufferOf (c.source), 44100.0, c.loopStart, c.loopEnd, 44100.0,
                                                 c.windowSeconds, 64);
        ASSERT_TRUE (result.ok) << c.name << ": " << result.error;
        // Compares the order as well as the positions. At equal positions the order matters,
        // because a note-off placed after a note-on of the same pitch would cut the new note.
        EXPECT_EQ (eventsOf (result.midi), c.expected) << c.name;
        EXPECT_EQ (result.repeats, c.repeats) << c.name;
        EXPECT_EQ (result.eventsCopied, c.eventsCopied) << c.name;
        EXPECT_EQ (result.boundaryNoteOffs, c.boundaryNoteOffs) << c.name;
    }
}

TEST (tileLoopForPlayback, convertsFromTheGenerationsRateToTheOutputRate)
{
    // The loop covers samples 96000 to 192000 of the source, so the last note at 200000 lies
    // outside. Sample 120000 is 2.5 s, or 0.5 s into the loop, which is 22050 at the output rate.
    // Sample 150000 is 1.125 s in, or 49612.5, and rounds up to 49613.
    const auto result = tileLoopForPlayback (bufferOf ({ noteOnEvent (120000, 0, 60), noteOffEvent (150000, 0, 60),
                                                         noteOnEvent (200000, 0, 62) }),
                                             48000.0, 2.0, 4.0, 44100.0, 2.0, 64);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.loopSamples, 88200);
    EXPECT_EQ (result.windowSamples, 88200);
    EXPECT_EQ (eventsOf (result.midi), (std::vector<MidiEvent> { noteOnEvent (22050, 0, 60), noteOffEvent (49613, 0, 60) }));
}

TEST (tileLoopForPlayback, aLongWindowOfAShortBusyLoopKeepsEveryEventInOrder)
{
    juce::MidiBuffer source;
    for (int i = 0; i < 500; ++i)
    {
        // Each note ends five samples after it starts, and the last one ends at 4995, before the
        // loop does. No boundary note-offs are needed, so the event count is exactly that of the
        // copies.
        source.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 50, (juce::uint8) 90), i * 10);
        source.addEvent (juce::MidiMessage::noteOff (1, 40 + i % 50), i * 10 + 5);
    }

    // The window is 64 loops of 5000 samples, which equals the limit passed last: reaching the
    // limit is allowed, exceeding it is not. A window rounded up by one sample would need a 65th
    // repetition and be refused.
    const auto result = tileLoopForPlayback (source, 44100.0, 0.0, 5000.0 / 44100.0, 44100.0, 64 * 5000.0 / 44100.0, 64);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.repeats, 64);
    EXPECT_EQ (result.eventsCopied, 64 * 1000);
    EXPECT_EQ (result.midi.getNumEvents(), 64 * 1000);

    const auto events = eventsOf (result.midi);
    for (size_t i = 1; i < events.size(); ++i)
        ASSERT_LE (events[i - 1].sample, events[i].sample) << i;
    // The last repetition starts at 63 * 5000, and its last note-off comes 4995 samples later with
    // note 40 + 499 % 50 = 89.
    EXPECT_EQ (events.back(), noteOffEvent (63 * 5000 + 4995, 0, 89));
}
