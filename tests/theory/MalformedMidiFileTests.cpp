// Broken and unusual MIDI files through the chord analysis: reading, chord detection, loading a
// chord-fit reference and fitting a melody to it. Each must end in an empty result or a clear
// failure, never a crash, a division by zero or positions made of garbage.
#include "tests/support/SettingsFixture.h"
#include "tests/theory/ChordTestNotes.h"
#include "tests/theory/MidiFileBytes.h"
#include "theory/ChordDetector.h"
#include "theory/ChordFit.h"

#include <gtest/gtest.h>

using namespace MidiFileBytes;

namespace
{
    // C, E and G held for 1920 ticks, which is four quarter notes at 480. Delta times count from
    // the previous event, so only the first note-off carries the length and the other two fall on
    // the same tick.
    Bytes cMajorBar()
    {
        return trackBody ({ noteOn (0, 48), noteOn (0, 52), noteOn (0, 55),
                            noteOff (1920, 48), noteOff (0, 52), noteOff (0, 55), endOfTrack() });
    }

    struct MalformedCase
    {
        const char* name;
        Bytes bytes;
        bool readable;          // the reader accepts the bytes
        bool unsupportedTime;   // the chord analysis refuses the time format, with a log line
        const char* chords;     // what detection finds, in the log's segment form
    };

    // In the SMPTE row the high byte 0xe7 is -25 as a signed byte and the low byte 0x28 is 40. In
    // the last row 0x8f 0x0f is a delta of 15 * 128 + 15 = 1935 and 0x80 a note-off without its
    // data bytes; the expected end at 480 shows that the quarter note applies and not that delta.
    std::vector<MalformedCase> malformedCases()
    {
        const auto body = cMajorBar();
        return {
            { "time format 0", concat ({ header (0, 1, 0), trackChunk (body) }), true, true, "" },
            { "SMPTE, 25 frames of 40 subframes", concat ({ header (0, 1, 0xe728), trackChunk (body) }), true, true, "" },
            { "a track chunk longer than the file", concat ({ header (0, 1, 480), trackChunk (body, (std::int64_t) body.size() + 100) }), false, false, "" },
            { "a header promising a second track: the one present is read", concat ({ header (1, 2, 480), trackChunk (body) }), true, false, "CMajor(0-1920 c=0.50)" },
            { "no tracks", header (1, 0, 480), true, false, "" },
            { "a header and nothing else of use", Bytes { 'M', 'T', 'h', 'd', 0, 0 }, false, false, "" },
            { "a lone note-on without note-off at the end",
              concat ({ header (0, 1, 480), trackChunk (trackBody ({ noteOn (0, 60) })) }), true, false, "" },
            { "a chord whose last note-on has no note-off: it lasts a quarter note",
              concat ({ header (0, 1, 480), trackChunk (trackBody ({ noteOn (0, 48), noteOn (0, 52), noteOn (0, 55),
                                                                     noteOff (1920, 48), noteOff (0, 52), noteOff (0, 55),
                                                                     noteOn (0, 60) })) }),
              true, false, "CMajor(0-2400 c=0.50)" },
            { "a track cut inside its last event: the open notes last a quarter note",
              concat ({ header (0, 1, 480), trackChunk (concat ({ trackBody ({ noteOn (0, 48), noteOn (0, 52), noteOn (0, 55) }),
                                                                  Bytes { 0x8f, 0x0f, 0x80 } })) }),
              true, false, "CMajor(0-480 c=0.50)" },
        };
    }

    // One D at tick 0 and a controller: fitting moves the D only when there is a chord.
    juce::MidiMessageSequence melody()
    {
        // The messages carry no time of their own, so the second argument of addEvent places them.
        // The controller is there to show that fitting keeps events that are not notes.
        juce::MidiMessageSequence m;
        m.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
        m.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 0);
        m.addEvent (juce::MidiMessage::noteOff (1, 62), 480);
        // Links the note-on to its note-off, which JUCE does not do while events are being added.
        m.updateMatchedPairs();
        return m;
    }

    int firstNoteNumber (const juce::MidiMessageSequence& sequence)
    {
        for (int i = 0; i < sequence.getNumEvents(); ++i)
            if (sequence.getEventPointer (i)->message.isNoteOn())
                return sequence.getEventPointer (i)->message.getNoteNumber();
        // -1 is no MIDI note number, so a sequence that lost its note fails the comparison with 60
        // or 62.
        return -1;
    }
}

class MalformedMidiFileTest : public SettingsFixture
{
protected:
    // The base set-up comes first, and the config is written before start() so that the log level
    // is already in place. The tests read INFO lines from the log.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        writeConfig (R"({"logging": {"level": "DEBUG"}})");
        start();
    }

    ScratchFolder scratch;
};

// Sends each case down two routes, the MIDI file parsed in memory and the same bytes loaded from
// disk as a chord-fit reference, and expects both to find the same chords. The loaded data is then
// used to fit the melody, so an empty reference is exercised as well.
TEST_F (MalformedMidiFileTest, chordAnalysisGivesAnEmptyResultOrAClearFailure)
{
    int index = 0;
    for (const auto& c : malformedCases())
    {
        SCOPED_TRACE (c.name);
        // The log grows through the whole loop. Its length at this point lets the checks below
        // look only at lines written for the current case.
        const auto logBefore = readLog();

        juce::MidiFile midi;
        ASSERT_EQ (read (c.bytes, midi), c.readable);
        if (c.readable)
        {
            EXPECT_EQ (ChordTestNotes::describe (detectChordsInMidiFile (midi)), c.chords);
        }

        // The running index gives each case its own file, so none can load what an earlier one
        // wrote.
        const auto file = writeTo (scratch.get().getChildFile ("case" + juce::String (index++) + ".mid"), c.bytes);
        const auto data = loadChordFitData (file);
        juce::StringArray loaded;
        for (const auto& s : data.segments)
            loaded.add (makeChordName (s.root % 12, s.name));
        // Cuts "CMajor(0-1920 c=0.50)" down to "CMajor". This works because no case expects more
        // than one chord.
        EXPECT_EQ (loaded.joinIntoString (" "), juce::String (c.chords).upToFirstOccurrenceOf ("(", false, false));

        // Being accepted does not depend on finding chords: the file without tracks yields no
        // segments, yet its path is still recorded.
        const bool accepted = c.readable && ! c.unsupportedTime;
        EXPECT_EQ (data.sourceFile, accepted ? file.getFullPathName() : juce::String());
        EXPECT_EQ (data.ticksPerQuarter, 480);
        if (data.segments.empty())
        {
            EXPECT_EQ (data.patternLengthTicks, 0);
        }

        const auto fitted = applyChordFit (melody(), data, 0, 480);
        // The D at 62 lies two semitones from both C and E, and the expected result is the lower
        // one, 60. Without segments it has to stay at 62.
        EXPECT_EQ (firstNoteNumber (fitted), data.segments.empty() ? 62 : 60);
        EXPECT_EQ (fitted.getNumEvents(), 3);

        const auto newLines = readLog().substring (logBefore.length());
        // Comparing with the flag also checks the opposite: a file with a usable time format, or
        // one the reader refuses, must not log this line.
        EXPECT_EQ (newLines.contains ("[INFO] [ChordDetector] Unsupported time format"), c.unsupportedTime) << newLines;
        EXPECT_EQ (newLines.contains ("[INFO] [ChordFit] Unsupported time format"), c.unsupportedTime) << newLines;
        if (c.unsupportedTime)
        {
            EXPECT_TRUE (newLines.contains ("in " + file.getFileName() + " (no ticks per quarter note): no chords loaded")) << newLines;
        }
    }
}

TEST_F (MalformedMidiFileTest, timeStampsBeyondTheIntRangeAreHeldAtALimit)
{
    // A chord, then nine maximal delta times (about 2.4e9 ticks) before a second chord.
    Bytes body = trackBody ({ noteOn (0, 48), noteOn (0, 52), noteOn (0, 55), noteOff (1920, 48), noteOff (0, 52), noteOff (0, 55) });
    // 0x0fffffff is the largest delta that four bytes of seven bits can hold, so the distance has
    // to be built from several events. Empty text events carry it without adding notes. Nine of
    // them make 2,415,919,095 ticks, beyond the int limit of 2,147,483,647.
    for (int i = 0; i < 9; ++i)
        body = concat ({ body, trackBody ({ { 0x0fffffff, { 0xff, 0x01, 0x00 } } }) });
    body = concat ({ body, trackBody ({ noteOn (0, 55), noteOn (0, 59), noteOn (0, 62),
                                        noteOff (1920, 55), noteOff (0, 59), noteOff (0, 62), endOfTrack() }) });

    juce::MidiFile midi;
    ASSERT_TRUE (read (concat ({ header (0, 1, 480), trackChunk (body) }), midi));
    // Makes sure that the reader kept the huge time stamps; otherwise the limits below would pass
    // without being tested.
    ASSERT_GT (midi.getLastTimestamp(), 2.0e9);

    const auto segments = detectChordsInMidiFile (midi);
    ASSERT_FALSE (segments.empty());
    EXPECT_EQ (makeChordName (segments.front().root, segments.front().quality), "CMajor");
    for (const auto& s : segments)
    {
        EXPECT_GE (s.startTick, 0);
        // 1 << 29 is 536,870,912, so even the sum of two positions at the limit fits in an int.
        EXPECT_LE (s.endTick, 1 << 29);
    }

    const auto data = loadChordFitData (writeTo (scratch.get().getChildFile ("far.mid"), concat ({ header (0, 1, 480), trackChunk (body) })));
    // The pattern length may exceed the position limit by up to one bar.
    EXPECT_LE (data.patternLengthTicks, (1 << 29) + data.barLengthTicks);
    EXPECT_EQ (firstNoteNumber (applyChordFit (melody(), data, 0, 480)), 60);
}
