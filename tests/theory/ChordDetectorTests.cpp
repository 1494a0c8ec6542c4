/*
 * Runs the chord detector over whole phrases, note lists first and MIDI files after, and compares
 * what it finds as text. describe() turns each segment into chord name, start and end tick and
 * confidence c, which lets one string state the expected result. The tests built on the fixture
 * also read the log file, where the detector reports its runs; they depend on the DEBUG level that
 * their SetUp() configures.
 */
#include "tests/support/SettingsFixture.h"
#include "tests/theory/ChordTestNotes.h"
#include "tests/theory/MidiFileBytes.h"
#include "theory/ChordDetector.h"

#include <gtest/gtest.h>

using namespace ChordTestNotes;

namespace
{
    // Stabs of C major every beat for two bars, alternating root position and first inversion.
    std::vector<MidiNote> alternatingCMajorStabs (int lengthTicks)
    {
        std::vector<MidiNote> notes;
        for (int beat = 0; beat < 8; ++beat)
        {
            // Both voicings hold C, E and G, so the harmony stays while the lowest note moves
            // between C and E. A length of 120 leaves 360 silent ticks between stabs; 480 joins
            // them without a gap.
            const auto stab = (beat % 2 == 0) ? chord ({ 48, 52, 55 }, beat * 480, lengthTicks)
                                              : chord ({ 52, 55, 60 }, beat * 480, lengthTicks);
            notes.insert (notes.end(), stab.begin(), stab.end());
        }
        return notes;
    }
}

TEST (detectChordSegments, findsTheChordsOfTypicalPhrases)
{
    struct Case
    {
        const char* name;
        std::vector<MidiNote> notes;
        // 0 lets the end of the last note decide: notes from 0 to 1920 end the segment at 1920.
        int totalLengthTicks;
        const char* expected;
    };
    // In the cases with several segments the confidence is that of the change which closes a
    // segment, so C before G has 0.97 and the final chord, with no change after it, has 0.50.
    const Case cases[] = {
        { "a held two-note chord ends with the material",
          chord ({ 60, 64 }, 0, 1920), 0,
          "CMajor(0-1920 c=0.50)" },
        { "a bar of C then a bar of G",
          join ({ chord ({ 48, 52, 55 }, 0, 1920), chord ({ 55, 59, 62 }, 1920, 1920) }), 0,
          "CMajor(0-1920 c=0.97) GMajor(1920-3840 c=0.50)" },
        { "the first segment starts at 0 and the last ends at the total length",
          chord ({ 55, 59, 62 }, 960, 960), 3840,
          "GMajor(0-3840 c=0.50)" },
        { "the last segment ends at the total length even before the notes end",
          chord ({ 48, 52, 55 }, 0, 1920), 960,
          "CMajor(0-960 c=0.50)" },
        { "a first-inversion C is named from its root",
          chord ({ 52, 55, 60 }, 0, 1920), 0,
          "CMajor(0-1920 c=0.50)" },
        { "a first-inversion A minor",
          chord ({ 60, 64, 69 }, 0, 1920), 0,
          "AMinor(0-1920 c=0.50)" },
        { "staccato stabs of one harmony are one chord, confidence of its first change",
          alternatingCMajorStabs (120), 3840,
          "CMajor(0-3840 c=0.65)" },
        { "legato chords of one harmony each keep their confident change",
          alternatingCMajorStabs (480), 3840,
          "CMajor(0-480 c=0.87) CMajor(480-960 c=0.87) CMajor(960-1440 c=0.87) CMajor(1440-1920 c=0.87) "
          "CMajor(1920-2400 c=0.87) CMajor(2400-2880 c=0.87) CMajor(2880-3360 c=0.87) CMajor(3360-3840 c=0.50)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (detectChordSegments (c.notes, 480, c.totalLengthTicks)), c.expected) << c.name;
}

TEST (detectChordSegments, segmentsCarryTheDistinctPitchesStartingInThem)
{
    // The second C at tick 10 falls into the first segment but may be listed just once; the
    // pitches given as 55, 48, 52 must come back ascending.
    auto notes = join ({ chord ({ 55, 48, 52 }, 0, 1920), chord ({ 48 }, 10, 1900), chord ({ 55, 59, 62 }, 1920, 1920) });
    std::reverse (notes.begin(), notes.end());   // the caller's order does not matter

    const auto segments = detectChordSegments (notes, 480, 0);
    // ASSERT stops here on a wrong count, because the lines below index both segments.
    ASSERT_EQ (segments.size(), 2u) << describe (segments);
    EXPECT_EQ (segments[0].pitches, (std::vector<int> { 48, 52, 55 }));
    EXPECT_EQ (segments[1].pitches, (std::vector<int> { 55, 59, 62 }));
}

TEST (detectChordSegments, followsTheResolutionItIsGiven)
{
    // The same two bars at 960 ticks per quarter note give the same chords at doubled ticks.
    const auto notes = join ({ chord ({ 48, 52, 55 }, 0, 3840), chord ({ 55, 59, 62 }, 3840, 3840) });
    // Confidence stays at 0.97, so distances must be weighed in quarter notes, not in raw ticks.
    EXPECT_EQ (describe (detectChordSegments (notes, 960, 0)), "CMajor(0-3840 c=0.97) GMajor(3840-7680 c=0.50)");
}

class ChordDetectorLogTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        // The base class must run first, since it creates the folder that config.json goes into;
        // the file must exist before start() loads the settings.
        SettingsFixture::SetUp();
        writeConfig (R"({"logging": {"level": "DEBUG"}})");
        start();
    }

    int countDetectorLines() const
    {
        const auto log = readLog();
        int count = 0;
        for (int i = log.indexOf ("[ChordDetector]"); i >= 0; i = log.indexOf (i + 1, "[ChordDetector]"))
            ++count;
        return count;
    }
};

TEST_F (ChordDetectorLogTest, detectChordSegmentsWritesOneLineDescribingTheResult)
{
    const auto notes = join ({ chord ({ 48, 52, 55 }, 0, 1920), chord ({ 55, 59, 62 }, 1920, 1920) });
    detectChordSegments (notes, 480, 0);
    EXPECT_TRUE (readLog().contains ("[DEBUG] [ChordDetector] 2 segments (sustained, D/G=1.00): "
                                     "CMajor(0-1920 c=0.97) GMajor(1920-3840 c=0.50)\n"))
        << readLog();

    // Stabs of 120 ticks every 480 give the ratio 120/480 = 0.25, against 1920/1920 = 1.00 above.
    detectChordSegments (alternatingCMajorStabs (120), 480, 3840);
    EXPECT_TRUE (readLog().contains ("[ChordDetector] 1 segments (staccato, D/G=0.25): CMajor(0-3840 c=0.65)\n")) << readLog();
}

TEST_F (ChordDetectorLogTest, detectChordSegmentsLogsEveryRunOfTwoNotesOrMoreEvenWithoutResult)
{
    EXPECT_TRUE (detectChordSegments ({}, 480, 0).empty());
    EXPECT_TRUE (detectChordSegments (chord ({ 60 }, 0, 480), 480, 0).empty());
    EXPECT_FALSE (readLog().contains ("[ChordDetector]")) << readLog();

    // Notes that start at or after the given end fall into no piece.
    EXPECT_TRUE (detectChordSegments (chord ({ 60, 64, 67 }, 2000, 480), 480, 1000).empty());
    // The expected text stops before the ratio's value, which this test leaves open.
    EXPECT_TRUE (readLog().contains ("[ChordDetector] 0 segments (sustained, D/G=")) << readLog();
}

TEST_F (ChordDetectorLogTest, detectChordSegmentsRefusesAResolutionOfZeroOrBelow)
{
    const auto notes = join ({ chord ({ 48, 52, 55 }, 0, 1920), chord ({ 55, 59, 62 }, 1920, 1920) });
    // A negative time format in a MIDI file marks SMPTE timing, which has no ticks per quarter
    // note to measure by.
    for (int ppq : { 0, -1, -6000 })
    {
        EXPECT_TRUE (detectChordSegments (notes, ppq, 0).empty()) << ppq;
        EXPECT_TRUE (readLog().contains ("[INFO] [ChordDetector] Unsupported time format " + juce::String (ppq))) << readLog();
    }
    // The log builds up across the loop, so one check at the end covers all three values.
    EXPECT_FALSE (readLog().contains ("segments (")) << readLog();
}

TEST_F (ChordDetectorLogTest, detectChordsInMidiFileSkipsDrumsAndGivesOpenNotesAQuarterNote)
{
    using namespace MidiFileBytes;
    struct Case
    {
        const char* name;
        Bytes track;
        const char* expected;
        std::vector<int> pitches;
    };
    // Channel 9 here counts from 0 and is MIDI channel 10. First arguments are ticks since the
    // previous event: in the third case 60 ends at 240 and the track at 1240, but 64 has no
    // note-off and gets 0 + 480, so the chord ends at 480.
    const Case cases[] = {
        { "only drums (channel 10): nothing, not even a log line",
          trackBody ({ noteOn (0, 36, 100, 9), noteOn (0, 42, 100, 9), noteOff (480, 36, 9), noteOff (0, 42, 9), endOfTrack() }),
          "",
          {} },
        { "drums beside a chord are left out",
          trackBody ({ noteOn (0, 48), noteOn (0, 52), noteOn (0, 55), noteOn (0, 36, 100, 9), noteOn (0, 37, 100, 9),
                       noteOff (1920, 48), noteOff (0, 52), noteOff (0, 55), noteOff (0, 36, 9), noteOff (0, 37, 9), endOfTrack() }),
          "CMajor(0-1920 c=0.50)",
          { 48, 52, 55 } },
        { "a note-on without note-off lasts a quarter note",
          trackBody ({ noteOn (0, 60), noteOn (0, 64), noteOff (240, 60), endOfTrack (1000) }),
          "CMajor(0-480 c=0.50)",
          { 60, 64 } },
        { "a note-on of velocity 0 ends a note",
          trackBody ({ noteOn (0, 60), noteOn (0, 64), noteOn (960, 60, 0), noteOn (0, 64, 0), endOfTrack() }),
          "CMajor(0-960 c=0.50)",
          { 60, 64 } },
    };

    for (const auto& c : cases)
    {
        juce::MidiFile midi;
        ASSERT_TRUE (read (concat ({ header (0, 1, 480), trackChunk (c.track) }), midi)) << c.name;
        // Cases share one log file, so lines are counted as a difference: one more for a run with
        // a result, none for drums alone.
        const int linesBefore = countDetectorLines();
        const auto segments = detectChordsInMidiFile (midi);
        EXPECT_EQ (describe (segments), c.expected) << c.name;
        EXPECT_EQ (countDetectorLines() - linesBefore, segments.empty() ? 0 : 1) << c.name << "\n"
                                                                                 << readLog();
        // Calling front() on an empty vector is undefined, and the case with drums alone returns
        // no segments.
        if (! segments.empty())
        {
            EXPECT_EQ (segments.front().pitches, c.pitches) << c.name;
        }
    }
}

TEST (detectChordsInMidiFile, readsEveryTrackAtTheFilesResolution)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    // Each chord is split over two tracks and channels: the roots 48 and 43 lie in low, the thirds
    // and fifths in high, so naming C and G major needs both tracks merged.
    juce::MidiMessageSequence low, high;
    low.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 90), 0);
    low.addEvent (juce::MidiMessage::noteOff (1, 48), 3840);
    low.addEvent (juce::MidiMessage::noteOn (1, 43, (juce::uint8) 90), 3840);
    low.addEvent (juce::MidiMessage::noteOff (1, 43), 7680);
    high.addEvent (juce::MidiMessage::noteOn (2, 52, (juce::uint8) 90), 0);
    high.addEvent (juce::MidiMessage::noteOn (2, 55, (juce::uint8) 90), 0);
    high.addEvent (juce::MidiMessage::noteOff (2, 52), 3840);
    high.addEvent (juce::MidiMessage::noteOff (2, 55), 3840);
    high.addEvent (juce::MidiMessage::noteOn (2, 59, (juce::uint8) 90), 3840);
    high.addEvent (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 90), 3840);
    high.addEvent (juce::MidiMessage::noteOff (2, 59), 7680);
    high.addEvent (juce::MidiMessage::noteOff (2, 62), 7680);
    midi.addTrack (low);
    midi.addTrack (high);

    EXPECT_EQ (describe (detectChordsInMidiFile (midi)), "CMajor(0-3840 c=0.97) GMajor(3840-7680 c=0.50)");
}
