/*
 * Checks how the arranger turns one MIDI file into a band of five tracks: a byte copy of the
 * input, a companion part (a melody for chord input, chords otherwise), bass, motif and drums. The
 * plain tests cover the mappings from genre, energy and pattern choice to member settings,
 * including the random draws. The fixture tests write an input, run an arrangement and judge it by
 * result order, file contents and log lines. Once the copy succeeds and the input is usable,
 * positions are fixed: 0 copy, 1 companion, 2 bass, 3 motif, 4 drums. Pattern draws start from the
 * run's seed plus 42 for bass and plus 43 for chords, so a test can predict the names in the log.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/ArrangerAlgorithm.h"
#include "algorithms/ArrangerSubRuns.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/ArrangerTestSupport.h"

namespace mtf = midi_test_files;

namespace
{
    // Built through CharPointer_UTF8 because a juce::String made straight from a char literal
    // expects plain ASCII. The log line that closes an arrangement contains this character, so the
    // searches for it need the same one.
    const juce::String emDash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    // Tests match only the start of this stem, since two runs with the same seed still get
    // different output paths.
    juce::String stemOf (const AlgorithmResult& result)
    {
        return juce::File (result.outputPath).getFileNameWithoutExtension();
    }
}

// Case is ignored but spelling is not. "hip hop" with a space and " trap" with a leading one match
// no known genre, so both get the same answer as an empty genre: sevenths and "Rolling 8th".
TEST (ArrangerAlgorithm, genreMaps_compareTheGenreInLowerCase)
{
    struct Case
    {
        const char* genre;
        const char* complexity;
        const char* bass;
    };
    const Case cases[] = {
        { "House", "7ths", "Rolling 8th" },
        { "Techno", "7ths", "Rolling 8th" },
        { "TRAP", "triads", "Root" },
        { "RnB", "7ths", "Root" },
        { "r&b", "7ths", "Root" },
        { "HipHop", "7ths", "Walking" },
        { "Hip-Hop", "7ths", "Walking" },
        { "hip hop", "7ths", "Rolling 8th" },
        { " trap", "7ths", "Rolling 8th" },   // not trimmed
        { "", "7ths", "Rolling 8th" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.genre);
        EXPECT_EQ (ArrangerAlgorithm::complexityForGenre (c.genre), c.complexity);
        EXPECT_EQ (ArrangerAlgorithm::bassPatternForGenre (c.genre), c.bass);
    }
}

// Unlike the genre, the energy is compared with its case. "low" and "HIGH" therefore count as
// unknown and land on 50, not on 30 or 75.
TEST (ArrangerAlgorithm, energyValue_onlyTheExactLowAndHighMoveAwayFromFifty)
{
    struct Case
    {
        const char* energy;
        int value;
    };
    for (const auto& c : { Case { "Low", 30 }, Case { "High", 75 }, Case { "Mid", 50 }, Case { "mid", 50 },
                           Case { "Medium", 50 }, Case { "", 50 }, Case { "low", 50 }, Case { "HIGH", 50 } })
    {
        SCOPED_TRACE (c.energy);
        EXPECT_EQ (arranger::energyValue (c.energy), c.value);
    }
}

// Each draw must advance the seed exactly once, and a choice that names one pattern must leave it
// alone. Worked row: seed -5 gives -5 * 25214903917 + 11, which mod 2^48 is 281348902191082. That
// is just below 2^48, so the index is the last candidate whatever the count: "Lowest" for "Roots",
// "Rolling 16th" for "Rolling". The seed 2^47 - 1 lands just under the middle, index 1 of 3, which
// gives "Walking" for "Roots".
TEST (ArrangerAlgorithm, mapPatternNames_drawWithJuceRandomAndLeaveTheSeedAtItsNewState)
{
    // Expected values worked out by hand from state = (state * 0x5DEECE66D + 11) mod 2^48 and
    // index = ((state >> 16) * n) >> 32.
    struct Case
    {
        bool bass;
        const char* choice;
        juce::int64 seed;
        const char* expected;
        juce::int64 seedAfter;
    };
    const Case cases[] = {
        { false, "Mixed", 1700000000043, "Trance Gate", 252853078195290 },
        { false, "Mixed", 987654321987, "House Stab", 210920802056594 },
        { false, "Mixed", 140737488355327, "Offbeat Stabs", 140712273451422 },
        { false, "Mixed", (juce::int64) 1 << 50, "Sustained 1 bar", 11 },      // bits above 48 drop out
        { false, "sustained", 987654321987, "House Stab", 210920802056594 },   // case-sensitive: a draw
        { false, "Stabs", 140737488355327, "House Stab", 140712273451422 },
        { false, "Stabs", -5, "Trance Gate", 281348902191082 },
        { false, "Sustained", 77, "Sustained 1 bar", 77 },   // no draw
        { false, "Block", -5, "Block Chords", -5 },
        { true, "Roots", 140737488355327, "Walking", 140712273451422 },
        { true, "Roots", -5, "Lowest", 281348902191082 },
        { true, "Rolling", -5, "Rolling 16th", 281348902191082 },
        { true, "Rolling", 140737488355327, "Rolling 8th", 140712273451422 },
        { true, "Other", 2718281828459, "Pitch Bender", 149846316857242 },
        { true, "Mixed", 1700000000043, "Velmor Style", 252853078195290 },
        { true, "Anything", 987654321987, "Rolling 8th", 210920802056594 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.choice) + " " + juce::String (c.seed));
        // The mappers take the seed by reference and write the new state back, so they work on a
        // copy and the table stays const.
        auto seed = c.seed;
        const auto name = c.bass ? ArrangerAlgorithm::mapBassPatternName (c.choice, seed)
                                 : ArrangerAlgorithm::mapChordPatternName (c.choice, seed);
        EXPECT_EQ (name, c.expected);
        EXPECT_EQ (seed, c.seedAfter);
    }
}

// Adds nothing to the shared fixture. GoogleTest names a suite after its fixture class and does
// not allow TEST and TEST_F in one suite, so these tests need a class other than the plain
// ArrangerAlgorithm suite.
class ArrangerLoopTest : public ArrangerTest
{
};

// Only the genre is given, so the log also shows the defaults: chord input, middle energy and a
// "Mixed" chord rhythm. HipHop brings the walking bass, as in the genre table above.
TEST_F (ArrangerLoopTest, process_chordInputGivesFiveTracksInOrderWithAByteCopyAsOriginal)
{
    const auto source = writeChordInput();
    const auto seed = (juce::int64) 1700000000000;

    // The variation count asks for nothing: one arrangement, always.
    const auto results = arrange (source, params ({ { "genre", "HipHop" } }), seed, 3);

    // Asserted before any indexing below. The order is part of the contract, and a shorter vector
    // would make results[4] read out of bounds.
    ASSERT_EQ (names (results), (std::vector<juce::String> { "Original", "Melody", "Bass", "Motif", "Drums" }));
    for (const auto& result : results)
    {
        SCOPED_TRACE (result.name);
        EXPECT_TRUE (result.success) << result.errorMessage;
        EXPECT_TRUE (result.errorMessage.isEmpty());
        EXPECT_EQ (juce::File (result.outputPath).getParentDirectory(), outputFolder);
        EXPECT_TRUE (juce::File (result.outputPath).existsAsFile());
    }

    EXPECT_TRUE (stemOf (results[0]).startsWith ("chords_Band_Original_"));
    EXPECT_TRUE (juce::File (results[0].outputPath).hasIdenticalContentTo (source));
    // A chord input feeds the bass directly.
    EXPECT_TRUE (stemOf (results[2]).startsWith ("chords_"));

    for (const auto& note : mtf::readNotes (juce::File (results[4].outputPath)))
        EXPECT_EQ (note.channel, 9);

    // Repeats the arranger's own chord draw. The mapper changes its seed argument, so this has to
    // be a variable. Here it is 1700000000043, the first row of the draw table, and the rhythm is
    // "Trance Gate".
    auto chordSeed = seed + 43;
    const auto rhythm = ArrangerAlgorithm::mapChordPatternName ("Mixed", chordSeed);
    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[INFO] Arranger: inputType=Chords genre=HipHop energy=Mid chords=" + rhythm + " bass=Walking"));
    EXPECT_TRUE (log.contains ("[INFO] Arranger: Melody generated from chords"));
    EXPECT_TRUE (log.contains ("[INFO] Arranger: Bass generated"));
    EXPECT_TRUE (log.contains ("[INFO] Arranger: Riff generated (replaced MotifExtractor)"));
    EXPECT_TRUE (log.contains ("[INFO] Arranger: Drums generated"));
    // The count includes the copied original, so four generated parts plus the copy make 5/5.
    EXPECT_TRUE (log.contains ("[INFO] Arranger: Complete " + emDash + " 5/5 tracks, energy=Mid"));
    // The members got their own parameters: the walking bass at the middle energy, the genre's drums.
    EXPECT_TRUE (log.contains ("BassFromChord: pattern=1 density=0.5 octave=1"));
    EXPECT_TRUE (log.contains ("Chord2Mel: Processing chords.mid source=Patterns density=0.50 noteLength=0.60 range=60-84"));
    EXPECT_TRUE (log.contains ("DrumPattern: genre=HipHop density=100 preset=none variations=1"));
}

// The input type is matched exactly, so lower-case "chords" takes the melody path too. The path
// shows in three places: the second track is "Chords", the bass file is named after that chord
// file, and the log shows ChordGen reading the input. High energy reaches the bass as 75 / 100 =
// 0.75, and Trap gives triads and the "Root" pattern.
TEST_F (ArrangerLoopTest, process_anythingButExactlyChordsIsAMelodyWhoseChordsFeedTheBass)
{
    const auto source = writeMelodyInput();

    for (const auto* inputType : { "Melody", "chords" })
    {
        SCOPED_TRACE (inputType);
        const auto results = arrange (source, params ({ { "inputType", inputType }, { "chordPattern", "Block" }, { "energy", "High" }, { "genre", "Trap" } }));

        ASSERT_EQ (names (results), (std::vector<juce::String> { "Original", "Chords", "Bass", "Motif", "Drums" }));
        for (const auto& result : results)
            EXPECT_TRUE (result.success) << result.name << ": " << result.errorMessage;

        // The bass member names its file after its source: the chord track, not the input.
        EXPECT_TRUE (stemOf (results[2]).startsWith (stemOf (results[1]).substring (0, 20)));
        // Rules out a bass made from the melody input itself. The check above compares only the
        // first 20 characters, so the bass file name may go its own way after them.
        EXPECT_FALSE (stemOf (results[2]).startsWith ("melody_Bass"));

        const auto log = readLog();
        EXPECT_TRUE (log.contains ("Arranger: inputType=" + juce::String (inputType)
                                   + " genre=Trap energy=High chords=Block Chords bass=Root"));
        EXPECT_TRUE (log.contains ("[INFO] Arranger: Chords generated from melody"));
        EXPECT_TRUE (log.contains ("ChordGen: Processing melody.mid rhythm=Block Chords variation=Standard complexity=triads"));
        EXPECT_TRUE (log.contains ("BassFromChord: pattern=0 density=0.75 octave=1"));
    }
}

// Counts the notes in the written file instead of trusting the log: a seventh chord has four
// notes, a triad three. Of these genres only Trap gives triads.
TEST_F (ArrangerLoopTest, process_theBandTabsGenreChoosesSeventhsForTheChordsOfAMelody)
{
    const auto source = writeMelodyInput();
    struct Case
    {
        const char* genre;
        size_t notesPerChord;
    };
    for (const auto& c : { Case { "House", 4 }, Case { "Techno", 4 }, Case { "HipHop", 4 }, Case { "RnB", 4 }, Case { "Trap", 3 } })
    {
        SCOPED_TRACE (c.genre);
        const auto results = arrange (source, params ({ { "inputType", "Melody" }, { "genre", c.genre }, { "energy", "Mid" }, { "chordPattern", "Sustained" }, { "bassPattern", "Mixed" } }));
        ASSERT_EQ (names (results), (std::vector<juce::String> { "Original", "Chords", "Bass", "Motif", "Drums" }));
        ASSERT_TRUE (results[1].success) << results[1].errorMessage;

        // Notes that start on the same tick form one chord, so the number of keys is the number of
        // chords. "Sustained" is chosen because it maps to one fixed pattern without a draw, which
        // keeps the expected count independent of the seed.
        std::map<int, size_t> notesAt;
        for (const auto& note : mtf::readNotes (juce::File (results[1].outputPath)))
            ++notesAt[note.startTick];
        ASSERT_EQ (notesAt.size(), 4u);   // one sustained chord a bar
        for (const auto& [start, count] : notesAt)
            EXPECT_EQ (count, c.notesPerChord) << "chord at " << start;
    }
}

// With chords in root position the lowest note is the root, and this test could not tell the two
// apart. In these inversions they differ in every bar, for example E against C in the first, so a
// bass that plays roots fails.
TEST_F (ArrangerLoopTest, process_rootsBassThatDrawsTheLowestNotesPlaysThem)
{
    // First inversions: the lowest notes E, A, B and C lie above the roots C, F, G and A.
    std::vector<mtf::Note> notes;
    const int chords[4][3] = { { 64, 67, 72 }, { 69, 72, 77 }, { 71, 74, 79 }, { 72, 76, 81 } };
    for (int bar = 0; bar < 4; ++bar)
        for (auto pitch : chords[bar])
            notes.push_back ({ pitch, bar * 1920, 1920 });
    const auto source = mtf::writeNotes (input ("inversions.mid"), notes);

    // A seed whose "Roots" draw (JUCE's Random on seed + 42) takes the third candidate.
    juce::int64 seed = 1;
    // Random's first state is (seed + 42) * 25214903917 + 11, and the third of three candidates
    // needs it in the top third of 2^48. Starting from 1 the state climbs steadily, and the loop
    // first stops when seed + 42 is 7443, at seed 7401.
    while (juce::Random (seed + 42).nextInt (3) != 2)
        ++seed;

    const auto results = arrange (source, params ({ { "inputType", "Chords" }, { "genre", "House" }, { "energy", "Mid" }, { "chordPattern", "Mixed" }, { "bassPattern", "Roots" } }),
                                  seed);
    ASSERT_EQ (names (results), (std::vector<juce::String> { "Original", "Melody", "Bass", "Motif", "Drums" }));
    ASSERT_TRUE (results[2].success) << results[2].errorMessage;

    const auto bass = mtf::readNotes (juce::File (results[2].outputPath));
    ASSERT_FALSE (bass.empty());
    for (const auto& note : bass)
    {
        // A note that starts on the closing bar line at tick 7680 would give bar 4, one past the
        // table, so it is clamped and judged against the last chord.
        const auto bar = juce::jlimit (0, 3, note.startTick / 1920);
        // Compares pitch classes, because the bass may play the note in another octave. In the
        // first bar 64 % 12 = 4, so any E passes.
        EXPECT_EQ (note.pitch % 12, chords[bar][0] % 12) << "bass note at " << note.startTick;
    }
}

// Two things must reach the members unchanged: the chord list, seen in the log as two segments for
// the melody and two boundaries for the bass, and the bar count, seen in the length of the files.
TEST_F (ArrangerLoopTest, process_passesTheCallersChordsAndBarsOnToTheMembers)
{
    const auto source = writeChordInput();
    const auto chords = juce::JSON::parse (R"([ { "root": 0, "type": "major", "startTime": 0, "endTime": 2 },
                                                { "root": 5, "type": "major", "startTime": 2, "endTime": 4 } ])");

    const auto results = arrange (source, params ({ { "precomputedChords", chords }, { "numBars", 2 }, { "bassPattern", "Rolling" } }), 7);
    ASSERT_EQ (results.size(), 5u);
    for (const auto& result : results)
        EXPECT_TRUE (result.success) << result.name << ": " << result.errorMessage;

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("Chord2Mel: Loaded 2 precomputed chord segments"));
    EXPECT_TRUE (log.contains ("BassFromChord: Loaded 2 precomputed chord boundaries"));

    // numBars reaches the riff and the drums: both end after two bars, not the input's four.
    EXPECT_EQ (mtf::readFile (juce::File (results[3].outputPath)).getTrack (0)->getEndTime(), 2.0 * 1920);
    // The bound is inclusive, so a closing hit on the bar line at tick 3840 is allowed but nothing
    // later.
    EXPECT_LE (mtf::readNotes (juce::File (results[4].outputPath)).back().startTick, 2 * 1920);

    // The bass draw starts at the run's seed plus 42, here 49. It is kept in a variable because
    // the mapper writes to it.
    auto bassSeed = (juce::int64) 7 + 42;
    const auto bassName = ArrangerAlgorithm::mapBassPatternName ("Rolling", bassSeed);
    // The newline pins the end of the name, so a longer pattern name that merely starts the same
    // way does not match.
    EXPECT_TRUE (log.contains (" bass=" + bassName + "\n"));
}

// The copy of the source is the first step, and everything after depends on it. When it fails the
// arranger stops with that single failed result instead of five, so callers cannot assume five
// entries.
TEST_F (ArrangerLoopTest, process_aSourceThatCannotBeCopiedGivesOnlyTheFailedOriginal)
{
    const auto source = writeChordInput();
    const auto blocker = getProductFolder().getChildFile ("blocker");
    blocker.replaceWithText ("a file where the output folder should be");

    struct Case
    {
        const char* what;
        juce::File source;
        juce::File folder;
    };
    const Case cases[] = {
        { "missing source", input ("missing.mid"), outputFolder },
        { "source is a folder", outputFolder, getProductFolder().getChildFile ("elsewhere") },
        { "output folder is a file", source, blocker.getChildFile ("out") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // This fails on purpose for the last case, whose parent is a plain file. The other folders
        // must exist, so that only the source can be the cause of the failure.
        c.folder.createDirectory();
        std::vector<AlgorithmResult> results;
        runWithinTimeLimit (timeLimit, [&] {
            // Called directly because each case needs its own output folder, and the arrange
            // helper takes none.
            ArrangerAlgorithm().process (results, c.source, c.folder, { params ({}), 1 }, 1);
            return 0;
        });

        ASSERT_EQ (results.size(), 1u);
        EXPECT_EQ (results[0].name, "Original");
        EXPECT_FALSE (results[0].success);
        EXPECT_EQ (results[0].errorMessage, "Failed to copy source file");
        EXPECT_TRUE (results[0].outputPath.isEmpty());
        EXPECT_EQ (c.folder.getNumberOfChildFiles (juce::File::findFiles), 0);   // no member ran
    }
    EXPECT_TRUE (readLog().contains ("[DEBUG] Arranger: Failed to create passthrough, aborting"));
}

// Copying needs no parsing, so an unreadable file still yields a good "Original" while the members
// fail one by one. A failed track keeps its slot, name and reason, which lets callers go on
// indexing by position. The bass error depends on the path: chord input lets the bass member try
// the file itself, while melody input leaves it without the chords it should have read.
TEST_F (ArrangerLoopTest, process_failingMembersKeepTheirPlaceAndTheOtherTracksStillRun)
{
    struct Expected
    {
        bool success;
        const char* error;
    };
    struct Case
    {
        const char* what;
        const char* inputType;
        juce::MemoryBlock bytes;
        Expected companion, bass, motif, drums;
    };

    const char notMidi[] = "definitely not a MIDI file";
    const Case cases[] = {
        // Nothing parses: the riff fails and no companion melody exists for the fallback.
        { "unreadable chord input", "Chords", juce::MemoryBlock (notMidi, sizeof (notMidi)), { false, "Failed to generate melody" }, { false, "Failed to generate bass" }, { false, "" }, { false, "Failed to parse source MIDI" } },
        { "unreadable melody input", "Melody", juce::MemoryBlock (notMidi, sizeof (notMidi)), { false, "Failed to generate chords" }, { false, "No chord data available for bass" }, { false, "Both RiffGenerator and MotifExtractor failed" }, { false, "Failed to parse source MIDI" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto source = input ("bad.mid");
        mtf::writeBytes (source, c.bytes);

        const auto results = arrange (source, params ({ { "inputType", c.inputType } }));
        ASSERT_EQ (results.size(), 5u);
        EXPECT_EQ (results[0].name, "Original");
        EXPECT_TRUE (results[0].success);
        EXPECT_TRUE (juce::File (results[0].outputPath).hasIdenticalContentTo (source));

        // The copy has no entry here, so expected[0] belongs to results[1], hence the i - 1 below.
        const Expected* expected[] = { &c.companion, &c.bass, &c.motif, &c.drums };
        for (size_t i = 1; i < results.size(); ++i)
        {
            SCOPED_TRACE (results[i].name);
            EXPECT_EQ (results[i].success, expected[i - 1]->success);
            if (! expected[i - 1]->success)
            {
                EXPECT_EQ (results[i].errorMessage, juce::String (expected[i - 1]->error));
                EXPECT_TRUE (results[i].outputPath.isEmpty());
            }
        }
        // The copy always counts as one finished track. The motif fails in both cases, so the
        // expected text is 1/5.
        EXPECT_TRUE (readLog().contains ("Arranger: Complete " + emDash + " "
                                         + juce::String (c.motif.success ? 2 : 1) + "/5 tracks"));
    }
}

// Separates two kinds of bad input. Files with no notes or an unusable time format are refused as
// a whole, with one named failure and no band. Odd but playable files, such as a single note or
// drums alone, still give five entries, of which some may fail.
TEST_F (ArrangerLoopTest, process_degenerateInputsEndCleanlyWithinTheTimeLimit)
{
    struct Case
    {
        const char* what;
        // Writing is put off until the case runs because all cases use the same file name. Done up
        // front, each would overwrite the one before and only the last would be tested.
        std::function<juce::File()> write;
    };

    // A track with a tempo event but no notes, so the file parses and is still empty as music.
    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);

    const Case cases[] = {
        { "no notes", [&] { return mtf::writeTracks (input ("in.mid"), 480, { tempoOnly }); } },
        { "no tracks", [&] { auto f = input ("in.mid"); mtf::writeBytes (f, mtf::bytesWithNoTracks()); return f; } },
        { "one note", [&] { return mtf::writeNotes (input ("in.mid"), { { 60, 0, 480 } }); } },
        { "drums only", [&] { return mtf::writeNotes (input ("in.mid"), { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } }); } },
        { "2 ticks per quarter", [&] { return mtf::writeNotes (input ("in.mid"), { { 60, 0, 2 }, { 64, 2, 2 } }, 2); } },
        { "time format 0", [&] { auto f = input ("in.mid"); mtf::writeBytes (f, mtf::bytesWithTimeFormat (0)); return f; } },
        { "SMPTE", [&] { auto f = input ("in.mid"); mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); return f; } },
    };

    for (const auto& c : cases)
    {
        for (const auto* inputType : { "Chords", "Melody" })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + inputType);
            // Every case runs once per input type, and clearing the folder keeps files of the
            // previous run out of the next.
            outputFolder.deleteRecursively();
            outputFolder.createDirectory();
            const auto source = c.write();

            const auto results = arrange (source, params ({ { "inputType", inputType } }));
            const auto what = juce::String (c.what);
            // The case label picks the expected outcome. The space in "no " matters, and renaming
            // a case can move it to the other branch. The SMPTE file uses division 0xe728: its
            // high byte 0xe7 is -25 as a signed byte, meaning 25 frames a second, with 0x28 = 40
            // ticks a frame, so it has no ticks per quarter note.
            if (what.startsWith ("no ") || what == "time format 0" || what == "SMPTE")
            {
                // Nothing to build a band from: one failure that says so.
                ASSERT_EQ (results.size(), 1u);
                EXPECT_FALSE (results[0].success);
                EXPECT_EQ (results[0].errorMessage, what.startsWith ("no ") ? AlgorithmVariation::noInputNotes
                                                                            : AlgorithmVariation::unsupportedTimeFormat);
                EXPECT_TRUE (results[0].outputPath.isEmpty());
                continue;
            }
            ASSERT_EQ (results.size(), 5u);
            EXPECT_TRUE (results[0].success);
            for (const auto& result : results)
            {
                SCOPED_TRACE (result.name);
                if (result.success)
                {
                    EXPECT_TRUE (juce::File (result.outputPath).existsAsFile());
                }
                else
                {
                    EXPECT_TRUE (result.outputPath.isEmpty());
                    // Only a motif with neither a riff nor a melody to fall back on has no reason.
                    EXPECT_TRUE (result.name == "Motif" || result.errorMessage.isNotEmpty());
                }
            }
        }
    }
}

// The seed has to determine every byte of all five files. Melody input is used, so the chord track
// and the bass that reads it are covered as well.
TEST_F (ArrangerLoopTest, process_oneSeedAndOneClockGiveTheSameFilesTwice)
{
    const auto source = writeMelodyInput();
    const auto parameters = params ({ { "inputType", "Melody" }, { "genre", "Techno" } });

    const auto first = arrange (source, parameters, 99);
    const auto second = arrange (source, parameters, 99);

    ASSERT_EQ (first.size(), 5u);
    ASSERT_EQ (second.size(), 5u);
    for (size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE (first[i].name);
        ASSERT_TRUE (first[i].success && second[i].success);
        // Without distinct paths the comparison below could hold a file against itself and pass no
        // matter what was written.
        EXPECT_NE (first[i].outputPath, second[i].outputPath);
        EXPECT_TRUE (juce::File (first[i].outputPath).hasIdenticalContentTo (juce::File (second[i].outputPath)));
    }
}

// Goes through the manager by id, as a caller outside the algorithm would. The requested four
// variations change nothing: one arrangement of five tracks comes back, each result tagged with
// the id and stored in the cache folder.
TEST_F (ArrangerLoopTest, runAlgorithm_arrangerIsRegisteredAndReturnsTheFiveTracks)
{
    const auto source = writeChordInput();
    AlgorithmManager manager;

    const auto outputs = runWithinTimeLimit (timeLimit, [&] {
        return manager.runAlgorithm (source.getFullPathName(), "arranger", params ({ { "variationCount", 4 } }));
    });

    ASSERT_EQ (outputs.size(), 5u);
    const char* expected[] = { "Original", "Melody", "Bass", "Motif", "Drums" };
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        EXPECT_EQ (outputs[i].name, expected[i]);
        EXPECT_EQ (outputs[i].algorithmId, "arranger");
        EXPECT_TRUE (outputs[i].success);
        EXPECT_EQ (juce::File (outputs[i].outputPath).getParentDirectory(), getCacheFolder());
    }
}
