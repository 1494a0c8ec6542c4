/*
 * Exercises the fitting of a melody's note numbers to the chords of a repeating reference pattern.
 * The first tests build reference data and melodies by hand with small helpers, run them through
 * applyChordFit and compare the resulting pitches; fittedPitches also checks that note pairs
 * survive. The fixture-based tests write real MIDI files into a scratch folder, let
 * loadChordFitData detect the chords, and read the log for what it reported. Reference times are
 * in the reference's own ticks, so a melody position is scaled to them and wrapped into the
 * pattern before a chord is looked up.
 */
#include "tests/support/SettingsFixture.h"
#include "theory/ChordFit.h"

#include <gtest/gtest.h>

namespace
{
    // The root is a full note number here (48 or 55), not a pitch class from 0 to 11 as in the
    // ChordSegment tests. The pitch list may be empty, which gives a stretch of time that has a
    // segment but no chord tones.
    ChordFitSegment chordSegment (int root, std::vector<int> pitches, int startTick, int lengthTicks, const char* name = "Major")
    {
        ChordFitSegment s;
        s.root = root;
        s.name = name;
        s.pitches = std::move (pitches);
        s.startTick = startTick;
        s.lengthTicks = lengthTicks;
        return s;
    }

    // The bar is four quarters, so 480 ticks per quarter give 1920. The pattern length is passed
    // separately from the segments, which lets a test leave gaps between chords or set a length of
    // 0.
    ChordFitData referenceOf (std::vector<ChordFitSegment> segments, int patternLengthTicks, int ticksPerQuarter = 480)
    {
        ChordFitData data;
        data.segments = std::move (segments);
        data.ticksPerQuarter = ticksPerQuarter;
        data.barLengthTicks = 4 * ticksPerQuarter;
        data.patternLengthTicks = patternLengthTicks;
        return data;
    }

    // Notes of a melody: (pitch, start); each lasts 100 ticks on channel 1.
    juce::MidiMessageSequence melodyOf (std::initializer_list<std::pair<int, int>> notes)
    {
        juce::MidiMessageSequence melody;
        for (const auto& [pitch, start] : notes)
        {
            melody.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 90), start);
            melody.addEvent (juce::MidiMessage::noteOff (1, pitch), start + 100);
        }
        // addEvent only places the events in time order; the links from note-on to note-off are
        // made here.
        melody.updateMatchedPairs();
        return melody;
    }

    // The note numbers of the result's note-ons, in order; every note-on must end with a note-off
    // of its own number at its original time.
    std::vector<int> fittedPitches (const juce::MidiMessageSequence& result)
    {
        std::vector<int> pitches;
        for (int i = 0; i < result.getNumEvents(); ++i)
        {
            const auto* e = result.getEventPointer (i);
            if (! e->message.isNoteOn())
                continue;
            pitches.push_back (e->message.getNoteNumber());
            EXPECT_NE (e->noteOffObject, nullptr);
            // EXPECT_NE above records a failure but does not stop the test, so this guard keeps a
            // missing note-off from being dereferenced. The 100 ticks below are the note length
            // melodyOf uses, so the helper suits only melodies built by it.
            if (e->noteOffObject != nullptr)
            {
                EXPECT_EQ (e->noteOffObject->message.getNoteNumber(), e->message.getNoteNumber());
                EXPECT_EQ (e->noteOffObject->message.getTimeStamp(), e->message.getTimeStamp() + 100);
            }
        }
        return pitches;
    }

    // One bar at 480 ticks per quarter, so with a pattern length of 1920 it covers every position.
    const ChordFitSegment cMajor = chordSegment (48, { 48, 52, 55 }, 0, 1920);
}

TEST (applyChordFit, nearestModeMovesEachNoteToTheClosestChordTone)
{
    const auto data = referenceOf ({ cMajor }, 1920);
    const auto melody = melodyOf ({ { 62, 0 }, { 66, 480 }, { 64, 960 }, { 71, 1440 } });
    // D is two semitones from C and from E: C has the lower class. F# goes up to G, B up to C.
    EXPECT_EQ (fittedPitches (applyChordFit (melody, data, 0, 480)), (std::vector<int> { 60, 67, 64, 72 }));
    // With this chord mode 1 gives the same pitches as mode 0.
    EXPECT_EQ (fittedPitches (applyChordFit (melody, data, 1, 480)), (std::vector<int> { 60, 67, 64, 72 }));
    // A number that stands for no mode leaves every pitch as it was.
    EXPECT_EQ (fittedPitches (applyChordFit (melody, data, 7, 480)), (std::vector<int> { 62, 66, 64, 71 }));
}

// The target is the start of the note's octave plus the root's pitch class. With G (class 7), 62
// lies in the octave from 60 and becomes 67, 50 becomes 48 + 7 = 55, and 0 becomes 7. Unlike the
// nearest mode, this can move a note far: 0 goes up seven semitones.
TEST (applyChordFit, rootModeUsesTheChordRootInTheNotesOwnOctave)
{
    const auto gMajor = referenceOf ({ chordSegment (55, { 55, 59, 62 }, 0, 1920) }, 1920);
    EXPECT_EQ (fittedPitches (applyChordFit (melodyOf ({ { 62, 0 }, { 50, 480 }, { 0, 960 } }), gMajor, 2, 480)),
               (std::vector<int> { 67, 55, 7 }));

    // 125 lies in the octave from 120, and 120 + 11 = 131 is above the MIDI range, so the result
    // is held at 127 instead of dropping an octave.
    const auto bMajor = referenceOf ({ chordSegment (59, { 59, 63, 66 }, 0, 1920) }, 1920);
    EXPECT_EQ (fittedPitches (applyChordFit (melodyOf ({ { 125, 0 } }), bMajor, 2, 480)), (std::vector<int> { 127 }));
}

TEST (applyChordFit, theChordPatternRepeatsAndFollowsTheMelodysResolution)
{
    // C major on the first half bar, G major on the second; F goes to E over C and to G over G.
    const auto data = referenceOf ({ chordSegment (48, { 48, 52, 55 }, 0, 960), chordSegment (55, { 55, 59, 62 }, 960, 960) }, 1920);
    // The position is the start tick times 480, divided by the melody's ticks per quarter, then
    // taken modulo 1920. For 1919 at 960 per quarter that is 959.5, cut to 959, which is still C.
    // A chord includes its start but not its end, so position 960 already belongs to G.
    struct Case
    {
        const char* name;
        int startTick;
        int melodyTicksPerQuarter;
        int expected;
    };
    const Case cases[] = {
        { "inside the first chord", 0, 480, 64 },
        { "inside the second chord", 1000, 480, 67 },
        { "tick 1920 wraps to position 0", 1920, 480, 64 },
        { "tick 5000 wraps to position 1160", 5000, 480, 67 },
        { "tick 1920 at 960 per quarter is position 960", 1920, 960, 67 },
        { "tick 1919 at 960 per quarter is position 959", 1919, 960, 64 },
        { "tick 960 at 240 per quarter is position 1920, wrapped to 0", 960, 240, 64 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fittedPitches (applyChordFit (melodyOf ({ { 65, c.startTick } }), data, 0, c.melodyTicksPerQuarter)),
                   (std::vector<int> { c.expected }))
            << c.name;
}

TEST (applyChordFit, notesWithoutAChordKeepTheirPitch)
{
    // The first chord ends at 480 and the second starts at 960, so only the note at 0 finds chord
    // tones.
    const auto data = referenceOf ({ chordSegment (48, { 48, 52, 55 }, 0, 480), chordSegment (55, {}, 960, 960) }, 1920);
    // 600 lies between the chords; 1000 lies in a chord without pitches.
    EXPECT_EQ (fittedPitches (applyChordFit (melodyOf ({ { 62, 0 }, { 62, 600 }, { 62, 1000 } }), data, 0, 480)),
               (std::vector<int> { 60, 62, 62 }));

    // A chord covers tick 0 here, but a pattern of length 0 has no span to wrap a position into,
    // so the note stays at 62.
    auto noPattern = data;
    noPattern.patternLengthTicks = 0;
    EXPECT_EQ (fittedPitches (applyChordFit (melodyOf ({ { 62, 0 } }), noPattern, 0, 480)), (std::vector<int> { 62 }));
}

TEST (applyChordFit, changesOnlyNoteNumbersAndDropsStrayNoteOffs)
{
    // Built by hand because melodyOf knows only complete notes on channel 1, while this test mixes
    // channels, controllers, a meta event and unmatched notes.
    juce::MidiMessageSequence melody;
    melody.addEvent (juce::MidiMessage::noteOff (3, 40), 0);   // no note-on: dropped
    melody.addEvent (juce::MidiMessage::controllerEvent (2, 64, 127), 0);
    melody.addEvent (juce::MidiMessage::noteOn (5, 62, (juce::uint8) 33), 10);
    melody.addEvent (juce::MidiMessage::noteOn (5, 62, (juce::uint8) 0), 300);   // velocity 0 ends it
    melody.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 400);
    melody.addEvent (juce::MidiMessage::noteOn (6, 66, (juce::uint8) 120), 500);   // never ends
    melody.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 600);
    melody.updateMatchedPairs();

    const auto result = applyChordFit (melody, referenceOf ({ cMajor }, 1920), 0, 480);

    // Time, type, note, velocity and channel are compared together as text, so a change to any of
    // them shows up. The meta event's text does not include its tempo value.
    juce::StringArray events;
    for (int i = 0; i < result.getNumEvents(); ++i)
    {
        const auto& m = result.getEventPointer (i)->message;
        events.add (juce::String (m.getTimeStamp()) + " " + m.getDescription());
    }
    EXPECT_EQ (events.joinIntoString (" | "),
               "0 Controller Hold Pedal (on/off): 127 Channel 2 | "
               "10 Note on C3 Velocity 33 Channel 5 | "   // JUCE names note 60 C3
               "300 Note off C3 Velocity 0 Channel 5 | "
               "400 Pitch wheel 9000 Channel 2 | "
               "500 Note on G3 Velocity 120 Channel 6 | "
               "600 Meta event");
    // Index 1 is the note-on at tick 10, after the controller: the velocity-0 event must still be
    // linked to it, and must have moved from 62 to 60 along with it.
    EXPECT_NE (result.getEventPointer (1)->noteOffObject, nullptr);
}

TEST (applyChordFit, withoutChordsGivesTheMelodyBack)
{
    const auto melody = melodyOf ({ { 62, 0 }, { 66, 480 } });
    const auto result = applyChordFit (melody, ChordFitData {}, 0, 480);
    // Has to be an ASSERT: the loop below indexes both sequences by the melody's count.
    ASSERT_EQ (result.getNumEvents(), melody.getNumEvents());
    for (int i = 0; i < melody.getNumEvents(); ++i)
        EXPECT_EQ (result.getEventPointer (i)->message.getDescription(), melody.getEventPointer (i)->message.getDescription());
}

// An empty chord returns the note itself. For 61 and a lone G, 55 and 67 are both six semitones
// away, and the lower one wins.
TEST (nearestChordTone, takesTheClassesOfTheChordPitches)
{
    EXPECT_EQ (nearestChordTone (62, { 48, 52, 55 }), 60);
    EXPECT_EQ (nearestChordTone (62, { 79, 64, 36 }), 60);   // order and octave of the chord do not matter
    EXPECT_EQ (nearestChordTone (63, {}), 63);
    EXPECT_EQ (nearestChordTone (61, { 55 }), 55);   // a tritone goes down
}

TEST (chordFitModeName, namesTheModes)
{
    EXPECT_EQ (chordFitModeName (0), "nearest");
    EXPECT_EQ (chordFitModeName (1), "scale");
    EXPECT_EQ (chordFitModeName (2), "root");
    // Numbers outside 0 to 2 get the name of mode 0, while applyChordFit leaves the pitches alone
    // for 3 and 7. The name therefore does not tell whether notes will move.
    EXPECT_EQ (chordFitModeName (3), "nearest");
    EXPECT_EQ (chordFitModeName (-1), "nearest");
}

// Adds MIDI files on disk and a readable log to the settings fixture. The base SetUp has to be
// called explicitly because the override replaces it.
class ChordFitFileTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The line about a loaded reference is logged at DEBUG, so the tests that look for it need
        // this level.
        writeConfig (R"({"logging": {"level": "DEBUG"}})");
        start();
    }

    // A reference file of block chords (pitches, start, end), written by JUCE's own writer.
    juce::File writeReference (const juce::String& name, std::initializer_list<std::tuple<std::vector<int>, int, int>> chords,
                               int ticksPerQuarter = 480)
    {
        juce::MidiMessageSequence track;
        for (const auto& [pitches, start, end] : chords)
            for (int pitch : pitches)
            {
                track.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), start);
                track.addEvent (juce::MidiMessage::noteOff (1, pitch), end);
            }
        track.updateMatchedPairs();

        juce::MidiFile midi;
        // Without this the file would carry JUCE's default time format instead of ticks per
        // quarter note.
        midi.setTicksPerQuarterNote (ticksPerQuarter);
        midi.addTrack (track);

        auto file = scratch.get().getChildFile (name);
        // The name may hold a subfolder, as in "refs/Two Bars.mid", and the output stream does not
        // create folders.
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        // A FileOutputStream on an existing file starts at its end. The rounding test writes
        // "ref.mid" once per case, so without rewinding and truncating, each new file would be
        // appended to the first. The stream is closed on return, before the caller reads the file.
        out.setPosition (0);
        out.truncate();
        midi.writeTo (out);
        return file;
    }

    ScratchFolder scratch;
};

TEST_F (ChordFitFileTest, loadChordFitDataDetectsTheChordsOfAReferenceFile)
{
    const auto file = writeReference ("refs/Two Bars.mid", { { { 48, 52, 55 }, 0, 1920 }, { { 55, 59, 62 }, 1920, 3840 } });
    const auto data = loadChordFitData (file);

    EXPECT_EQ (data.sourceFile, file.getFullPathName());
    EXPECT_EQ (data.ticksPerQuarter, 480);
    EXPECT_EQ (data.barLengthTicks, 1920);
    EXPECT_EQ (data.patternLengthTicks, 3840);
    // Stops the test here if the count is off, since the lines below index both segments.
    ASSERT_EQ (data.segments.size(), 2u);
    EXPECT_EQ (data.segments[0].root, 48);
    EXPECT_EQ (data.segments[0].name, "Major");
    EXPECT_EQ (data.segments[0].pitches, (std::vector<int> { 48, 52, 55 }));
    EXPECT_EQ (data.segments[0].startTick, 0);
    EXPECT_EQ (data.segments[0].lengthTicks, 1920);
    EXPECT_EQ (data.segments[1].root, 55);
    EXPECT_EQ (data.segments[1].startTick, 1920);
    EXPECT_EQ (data.segments[1].lengthTicks, 1920);
    EXPECT_TRUE (readLog().contains ("[DEBUG] [ChordFit] Loaded from Two Bars.mid: CMajor GMajor\n")) << readLog();
}

// Content that ends at most one quarter note before a bar line is taken to fill the bar. At 480
// the fourth bar ends at 7680: 7200 is 480 short and is stretched, 7199 is 481 short and stays. At
// 960 a bar is 3840 ticks, so 15000 is 360 short of 15360.
TEST_F (ChordFitFileTest, loadChordFitDataRoundsTheContentUpToABarLineWithinAQuarterNote)
{
    struct Case
    {
        int contentEndTicks;
        int ticksPerQuarter;
        int patternLengthTicks;
    };
    const Case cases[] = {
        { 7500, 480, 7680 },   // 180 short of the bar line: stretched
        { 7200, 480, 7680 },   // exactly a quarter short: stretched
        { 7199, 480, 7199 },   // one tick more: kept
        { 6720, 480, 6720 },
        { 7680, 480, 7680 },
        { 15000, 960, 15360 },
    };
    for (const auto& c : cases)
    {
        const auto file = writeReference ("ref.mid", { { { 48, 52, 55 }, 0, c.contentEndTicks } }, c.ticksPerQuarter);
        const auto data = loadChordFitData (file);
        EXPECT_EQ (data.patternLengthTicks, c.patternLengthTicks) << c.contentEndTicks;
        ASSERT_EQ (data.segments.size(), 1u) << c.contentEndTicks;
        // The last chord has to reach the pattern's end too; otherwise a stretched pattern would
        // finish with ticks that have no chord.
        EXPECT_EQ (data.segments[0].startTick + data.segments[0].lengthTicks, c.patternLengthTicks) << c.contentEndTicks;
    }
}

TEST_F (ChordFitFileTest, loadChordFitDataNamesTheFileByItsLastPathComponent)
{
    // A backslash is an ordinary character in a Linux file name, not a separator.
    const auto file = writeReference ("take\\one.mid", { { { 57, 60, 64 }, 0, 1920 } });
    loadChordFitData (file);
    EXPECT_TRUE (readLog().contains ("[ChordFit] Loaded from take\\one.mid: AMinor\n")) << readLog();
}

TEST_F (ChordFitFileTest, loadChordFitDataGivesTheDefaultsForAnythingButAMidiFile)
{
    auto notMidi = scratch.get().getChildFile ("notes.txt");
    notMidi.replaceWithText ("MThd is not enough");
    // An empty path, a folder, a missing file, and a text that starts with the MIDI header's four
    // letters but is no MIDI file. Each must give the default data, and none may leave a line in
    // the log.
    const juce::File candidates[] = { juce::File(), scratch.get(), scratch.get().getChildFile ("missing.mid"), notMidi };

    for (const auto& file : candidates)
    {
        const auto data = loadChordFitData (file);
        EXPECT_TRUE (data.segments.empty()) << file.getFullPathName();
        EXPECT_EQ (data.sourceFile, "") << file.getFullPathName();
        EXPECT_EQ (data.ticksPerQuarter, 480);
        EXPECT_EQ (data.barLengthTicks, 1920);
        EXPECT_EQ (data.patternLengthTicks, 0);
    }
    EXPECT_FALSE (readLog().contains ("[ChordFit]")) << readLog();
}

TEST_F (ChordFitFileTest, applyChordFitFitsAMelodyToAReferenceInEveryMode)
{
    const auto data = loadChordFitData (writeReference ("C then G.mid", { { { 48, 52, 55 }, 0, 1920 }, { { 55, 59, 62 }, 1920, 3840 } }));
    ASSERT_EQ (data.segments.size(), 2u);

    // D and F# over C, F and D3 over G, then B in the third bar, which is C again.
    const auto melody = melodyOf ({ { 62, 0 }, { 66, 480 }, { 65, 2000 }, { 50, 2400 }, { 71, 4000 } });
    struct Case
    {
        int mode;
        std::vector<int> pitches;
    };
    // Traced for mode 0: 2000 and 2400 fall in the G bar, where 65 goes up to 67 and 50 is already
    // a D. 4000 wraps to 4000 - 3840 = 160, back over C, where 71 goes to 72. In mode 2 the same
    // 71 drops to 60, the C of its own octave.
    const Case cases[] = {
        { 0, { 60, 67, 67, 50, 72 } },
        { 1, { 60, 67, 67, 50, 72 } },
        { 2, { 60, 60, 67, 55, 60 } },
        { 3, { 62, 66, 65, 50, 71 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fittedPitches (applyChordFit (melody, data, c.mode, 480)), c.pitches) << chordFitModeName (c.mode) << " " << c.mode;
}

// An unusable resolution on either side gives an empty sequence, not the unchanged melody that a
// reference without chords gives. The log line names both resolutions, so it shows which side was
// at fault.
TEST_F (ChordFitFileTest, applyChordFitRefusesAResolutionOfZeroOrBelow)
{
    const auto melody = melodyOf ({ { 62, 0 } });
    EXPECT_EQ (applyChordFit (melody, referenceOf ({ cMajor }, 1920), 0, 0).getNumEvents(), 0);
    EXPECT_EQ (applyChordFit (melody, referenceOf ({ cMajor }, 1920), 0, -6360).getNumEvents(), 0);
    EXPECT_EQ (applyChordFit (melody, referenceOf ({ cMajor }, 1920, 0), 0, 480).getNumEvents(), 0);
    EXPECT_TRUE (readLog().contains ("[INFO] [ChordFit] Unsupported time format (melody 0, reference 480")) << readLog();
    EXPECT_TRUE (readLog().contains ("[INFO] [ChordFit] Unsupported time format (melody 480, reference 0")) << readLog();
}
