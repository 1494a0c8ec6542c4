/*
 * Checks how a list of note events becomes a MIDI buffer with summary values. The tests build
 * notes by hand or from a seeded generator, convert them, and flatten the buffer into plain
 * records that can be compared field by field. Positions are time multiplied by the given sample
 * rate and cut to a whole sample, and velocities come from the amplitude. The last test rebuilds
 * the buffer one event at a time as a reference, so the conversion has to agree with plain
 * insertion, including the order of events that share a sample.
 */
#include "transcription/TranscriptionResult.h"

#include <gtest/gtest.h>

namespace
{
    // Sets only these four fields. The frame fields of the note are left alone, so a test that
    // reads them has to fill them itself.
    NoteEvent makeNote (int pitch, double startSeconds, double endSeconds, double amplitude)
    {
        NoteEvent note;
        note.pitch = pitch;
        note.startTime = startSeconds;
        note.endTime = endSeconds;
        note.amplitude = amplitude;
        return note;
    }

    struct Event
    {
        int position;
        bool isOn;
        int pitch;
        int velocity;
    };

    std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<Event> events;
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            EXPECT_EQ (message.getChannel(), 1);
            EXPECT_TRUE (message.isNoteOnOrOff());
            // JUCE's isNoteOn() is false for a note-on with velocity 0, so such an event would be
            // recorded here as an off.
            events.push_back ({ metadata.samplePosition, message.isNoteOn(), message.getNoteNumber(), message.getVelocity() });
        }
        return events;
    }
}

TEST (TranscriptionResult, emptyResultHasAnInvertedPitchRange)
{
    const auto result = TranscriptionResult::fromNoteEvents ({}, 44100.0, 2.5);
    EXPECT_TRUE (result.midi.isEmpty());
    EXPECT_EQ (result.noteCount, 0);
    // The duration is the one passed in, since there is no note it could be derived from.
    EXPECT_EQ (result.durationSeconds, 2.5);
    // Lowest above highest marks "no notes": a loop from lowest to highest runs zero times, but
    // code that subtracts the two must look at noteCount first.
    EXPECT_EQ (result.lowestPitch, 127);
    EXPECT_EQ (result.highestPitch, 0);
}

TEST (TranscriptionResult, velocityForAmplitudeScalesTruncatesAndClamps)
{
    struct Case
    {
        double amplitude;
        int velocity;
    };

    // Scaling is by 127 with the fraction dropped: 0.5 gives 63.5 and so 63, 0.999 gives 126.87
    // and so 126. 0.004 would truncate to 0 but is raised to 1, because MIDI reads a note-on with
    // velocity 0 as a note-off.
    const Case cases[] { { 0.004, 1 }, { 0.0, 1 }, { -0.5, 1 }, { 0.5, 63 }, { 0.999, 126 }, { 1.0, 127 }, { 1.2, 127 } };
    for (const auto& c : cases)
        EXPECT_EQ (TranscriptionResult::velocityForAmplitude (c.amplitude), c.velocity) << c.amplitude;
}

TEST (TranscriptionResult, fromNoteEventsPlacesNotesInSamplesOfTheSourceRate)
{
    const auto result = TranscriptionResult::fromNoteEvents ({ makeNote (60, 0.5, 0.75, 0.5) }, 48000.0, 1.0);

    const auto events = eventsOf (result.midi);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].position, 24000);
    EXPECT_TRUE (events[0].isOn);
    EXPECT_EQ (events[0].pitch, 60);
    EXPECT_EQ (events[0].velocity, 63);
    EXPECT_EQ (events[1].position, 36000);
    EXPECT_FALSE (events[1].isOn);
    EXPECT_EQ (events[1].pitch, 60);
    EXPECT_EQ (result.noteCount, 1);
    EXPECT_EQ (result.lowestPitch, 60);
    EXPECT_EQ (result.highestPitch, 60);
}

TEST (TranscriptionResult, fromNoteEventsTruncatesPositionsAndKeepsTheOrderAtEqualPositions)
{
    // Frame times as the note-event builder writes them: 256 / 22050 s per frame.
    auto first = makeNote (64, NoteEvent::frameToSeconds (10), NoteEvent::frameToSeconds (20), 0.8);
    // Starts exactly where the first note ends and has the lower pitch, so ordering shared
    // positions by pitch would fail below.
    auto second = makeNote (50, NoteEvent::frameToSeconds (20), NoteEvent::frameToSeconds (30), 0.9);
    const auto result = TranscriptionResult::fromNoteEvents ({ first, second }, 44100.0, 1.0);

    const auto events = eventsOf (result.midi);
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].position, 5120);   // 10 × 256 × 2
    // The first note's off and the second's on share sample 10240, in the order they were added.
    EXPECT_EQ (events[1].position, 10240);
    EXPECT_FALSE (events[1].isOn);
    EXPECT_EQ (events[1].pitch, 64);
    EXPECT_EQ (events[2].position, 10240);
    EXPECT_TRUE (events[2].isOn);
    EXPECT_EQ (events[2].pitch, 50);
    EXPECT_EQ (result.lowestPitch, 50);
    EXPECT_EQ (result.highestPitch, 64);

    // A rate whose positions are not whole: 0.3 s at 22051 Hz is 6615.3 samples.
    const auto odd = TranscriptionResult::fromNoteEvents ({ makeNote (70, 0.3, 0.7, 1.0) }, 22051.0, 1.0);
    EXPECT_EQ (eventsOf (odd.midi)[0].position, 6615);
    // 0.7 × 22051 is 15435.7, so this is the value that tells truncation from rounding; 6615.3
    // gives 6615 either way.
    EXPECT_EQ (eventsOf (odd.midi)[1].position, 15435);
}

TEST (TranscriptionResult, fromNoteEventsGivesTheBufferThatAddingEveryEventInTurnGives)
{
    // Overlapping notes of many lengths, so that note-offs land before later note-ons, and some
    // positions shared by several events.
    std::vector<NoteEvent> notes;
    juce::Random random (42);
    for (int i = 0; i < 600; ++i)
    {
        const auto startFrame = random.nextInt (2000);
        // Pitches run from 21 to 108. The end is 1 to 300 frames after the start, so no note is
        // empty, and the latest possible end, frame 2299, is about 26.7 s, inside the 30 s passed
        // below.
        auto note = makeNote (21 + random.nextInt (88), NoteEvent::frameToSeconds (startFrame),
                              NoteEvent::frameToSeconds (startFrame + 1 + random.nextInt (300)), random.nextDouble());
        notes.push_back (note);
    }

    const auto result = TranscriptionResult::fromNoteEvents (notes, 44100.0, 30.0);

    // JUCE's addEvent places a new event after those already at the same position, which makes
    // this the reference for ties.
    juce::MidiBuffer expected;
    for (const auto& note : notes)
    {
        expected.addEvent (juce::MidiMessage::noteOn (1, note.pitch, (juce::uint8) TranscriptionResult::velocityForAmplitude (note.amplitude)),
                           (int) (44100.0 * note.startTime));
        expected.addEvent (juce::MidiMessage::noteOff (1, note.pitch, (juce::uint8) 0), (int) (44100.0 * note.endTime));
    }

    const auto actualEvents = eventsOf (result.midi);
    const auto expectedEvents = eventsOf (expected);
    // One on and one off for each of the 600 notes. Both size checks are fatal because the loop
    // indexes the two lists together.
    ASSERT_EQ (actualEvents.size(), 1200u);
    ASSERT_EQ (actualEvents.size(), expectedEvents.size());
    for (size_t i = 0; i < actualEvents.size(); ++i)
    {
        EXPECT_EQ (actualEvents[i].position, expectedEvents[i].position) << i;
        EXPECT_EQ (actualEvents[i].isOn, expectedEvents[i].isOn) << i;
        EXPECT_EQ (actualEvents[i].pitch, expectedEvents[i].pitch) << i;
        EXPECT_EQ (actualEvents[i].velocity, expectedEvents[i].velocity) << i;
    }
    EXPECT_EQ (result.midi.getLastEventTime(), expected.getLastEventTime());
    EXPECT_EQ (result.midi.getNumEvents(), 1200);
}
