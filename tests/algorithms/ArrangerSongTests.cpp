/*
 * Checks the arranger's song mode, from single helpers up to whole runs. The first tests hand
 * numbers and notes straight to the helpers; the later ones write a MIDI input, run the algorithm
 * with the structure set to Song, and read the written files and the log back. Results are read by
 * position: the input's own notes at 0, the companion part at 1, then bass, motif and drums. Notes
 * are assigned to sections by start tick, a section's offset being its index times the section
 * length.
 */
#include "algorithms/ArrangerAlgorithm.h"
#include "algorithms/ArrangerSongTracks.h"
#include "algorithms/DrumPatternTable.h"
#include "tests/algorithms/ArrangerTestSupport.h"

#include <set>

namespace mtf = midi_test_files;

namespace
{
    // The three bytes are the UTF-8 form of the dash in the log line; juce::String expects plain
    // ASCII from an ordinary char string.
    const juce::String emDash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    constexpr int barTicks = 1920;

    // The range is half open and looks at starts only: a note at toTick belongs to the next
    // section, and one held over from before fromTick is left out. Input order is kept, which the
    // index by index comparisons rely on.
    std::vector<MidiNote> notesStartingIn (const std::vector<MidiNote>& notes, int fromTick, int toTick)
    {
        std::vector<MidiNote> inside;
        for (const auto& note : notes)
            if (note.startTick >= fromTick && note.startTick < toTick)
                inside.push_back (note);
        return inside;
    }

    std::set<int> pitchesOf (const std::vector<MidiNote>& notes)
    {
        std::set<int> pitches;
        for (const auto& note : notes)
            pitches.insert (note.pitch);
        return pitches;
    }
}

// Halves go to the even neighbour: at High, 10 x 1.25 = 12.5 gives 12 while 30 x 1.25 = 37.5 gives
// 38. The cap shows at 90 x 1.25 = 112.5, which ends at 100.
TEST (ArrangerSongTracks, scaleSectionDensity_roundsHalvesToEvenAndStaysWithinAHundred)
{
    // The arrays are parallel: low and high hold each table entry times 0.6 and times 1.25, so a
    // new density needs a value in all three.
    const int table[] = { 10, 15, 20, 30, 35, 50, 60, 80, 90 };
    const int low[] = { 6, 9, 12, 18, 21, 30, 36, 48, 54 };
    const int high[] = { 12, 19, 25, 38, 44, 62, 75, 100, 100 };

    for (size_t i = 0; i < std::size (table); ++i)
    {
        SCOPED_TRACE (table[i]);
        EXPECT_EQ (arranger::scaleSectionDensity (table[i], arranger::energyMultiplier ("Mid")), table[i]);
        EXPECT_EQ (arranger::scaleSectionDensity (table[i], arranger::energyMultiplier ("Low")), low[i]);
        EXPECT_EQ (arranger::scaleSectionDensity (table[i], arranger::energyMultiplier ("High")), high[i]);
    }
    // Level names are matched with their case; the lower-case name gets the neutral factor, not an
    // error.
    EXPECT_EQ (arranger::energyMultiplier ("high"), 1.0f);
    EXPECT_EQ (arranger::scaleSectionDensity (0, 1.25f), 0);
}

TEST (ArrangerSongTracks, mirrorTheme_reflectsAroundTheRoundedMeanWithinThirtySixToNinetySix)
{
    struct Case
    {
        std::vector<int> pitches;
        int mean;
        std::vector<int> mirrored;
        const char* what;
    };
    // A mirrored pitch is 2 x mean - pitch, then held within 36 to 96. For 40 and 120 the mean is
    // 80: 160 - 40 = 120 is cut to 96, and 160 - 120 = 40 stays. For 61 and 62 the mean becomes
    // 62, giving 124 - 61 = 63 and 124 - 62 = 62.
    const Case cases[] = {
        { { 60 }, 60, { 60 }, "one note stays" },
        { { 40, 120 }, 80, { 96, 40 }, "120 is clamped to 96" },
        { { 60, 61 }, 60, { 60, 59 }, "60.5 rounds to the even 60" },
        { { 61, 62 }, 62, { 63, 62 }, "61.5 rounds to the even 62" },
        { { 30, 31, 32 }, 31, { 36, 36, 36 }, "below 36 is clamped" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NoteTrack theme;
        for (size_t i = 0; i < c.pitches.size(); ++i)
            theme.notes.push_back ({ c.pitches[i], (int) i * 240, 120, 90, 0 });

        // mirrorTheme takes the mean as an argument, so its rounding can be checked apart from the
        // reflection.
        const auto mean = arranger::averagePitch (theme.notes);
        EXPECT_EQ (mean, c.mean);
        const auto mirrored = arranger::mirrorTheme (theme, mean);
        ASSERT_EQ (mirrored.notes.size(), c.mirrored.size());
        for (size_t i = 0; i < c.mirrored.size(); ++i)
        {
            EXPECT_EQ (mirrored.notes[i].pitch, c.mirrored[i]);
            EXPECT_EQ (mirrored.notes[i].startTick, theme.notes[i].startTick);
            EXPECT_EQ (mirrored.notes[i].durationTicks, theme.notes[i].durationTicks);
        }
    }
}

// Adds nothing to ArrangerTest; the empty subclass gives these tests a suite name of their own
// while sharing its clock, time limit and input writers.
class ArrangerSongTest : public ArrangerTest
{
};

// The input has 960 ticks per quarter, so starts and lengths must come out halved: the note at 960
// lasting 480 becomes one at 480 lasting 240.
TEST_F (ArrangerSongTest, loadMergedNoteTrack_mergesTracksInOrderAtFourHundredEightyTicks)
{
    juce::MidiMessageSequence first = mtf::makeSequence ({ { 64, 960, 480 } });
    first.addEvent (juce::MidiMessage::tempoMetaEvent (600000), 0);   // 100 BPM
    first.updateMatchedPairs();
    // This track begins at tick 0, before the first track's only note, so sorting by start would
    // put it ahead. Channel 10 is the usual drum channel, which hasDrumChannel must report.
    juce::MidiMessageSequence second = mtf::makeSequence ({ { 36, 0, 1920, 10 }, { 38, 3840, 960, 10 } });
    second.addEvent (juce::MidiMessage::tempoMetaEvent (400000), 1920);   // a later tempo map is ignored
    second.updateMatchedPairs();

    const auto merged = arranger::loadMergedNoteTrack (mtf::writeTracks (input ("960.mid"), 960, { first, second }));

    EXPECT_EQ (merged.ticksPerQuarter, 480);
    ASSERT_EQ (merged.notes.size(), 3u);
    // Track order, not start order.
    EXPECT_EQ (merged.notes[0].pitch, 64);
    EXPECT_EQ (merged.notes[0].startTick, 480);
    EXPECT_EQ (merged.notes[0].durationTicks, 240);
    EXPECT_EQ (merged.notes[1].pitch, 36);
    EXPECT_EQ (merged.notes[1].startTick, 0);
    EXPECT_EQ (merged.notes[1].durationTicks, 960);
    EXPECT_EQ (merged.notes[2].startTick, 1920);
    EXPECT_TRUE (merged.hasDrumChannel);
    ASSERT_EQ (merged.tempos.size(), 1u);
    EXPECT_EQ (merged.tempos[0].tick, 0);
    EXPECT_NEAR (merged.tempos[0].bpm, 100.0, 1e-9);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        size_t notes;
    };
    const char notMidi[] = "not a MIDI file";
    const Case cases[] = {
        { "unreadable", juce::MemoryBlock (notMidi, sizeof (notMidi)), 0 },
        { "empty file", juce::MemoryBlock(), 0 },
        { "SMPTE reads at 480", mtf::bytesWithTimeFormat (0xe728), 1 },
        { "time format 0 reads at 480", mtf::bytesWithTimeFormat (0), 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        mtf::writeBytes (input ("odd.mid"), c.bytes);
        const auto track = arranger::loadMergedNoteTrack (input ("odd.mid"));
        // The resolution has to be 480 after a failed load too, not just when notes were read.
        EXPECT_EQ (track.ticksPerQuarter, 480);
        ASSERT_EQ (track.notes.size(), c.notes);
        if (c.notes > 0)
        {
            EXPECT_EQ (track.notes.back().durationTicks, 480);
        }
    }
    EXPECT_TRUE (arranger::loadMergedNoteTrack (input ("missing.mid")).notes.empty());
}

TEST_F (ArrangerSongTest, writeCombinedFile_writesOneSortedTrackOrNothing)
{
    NoteTrack track;
    // Listed out of start order, with 67 before 64 at the shared tick 960. A sort by start that
    // keeps ties in place gives 60, 67, 64; one that also ordered by pitch would give 60, 64, 67.
    track.notes = { { 67, 960, 240, 90, 0 }, { 60, 0, 480, 100, 0 }, { 64, 960, 240, 80, 0 } };
    track.tempos = { { 0, 128.0 } };
    // Four bars, well past the last note's end at 960 + 240 = 1200, so the end time checked below
    // must come from lengthTicks.
    track.lengthTicks = 7680;

    const auto result = arranger::writeCombinedFile (track, outputFolder, "my song.mid", "Bass");
    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (result.name, "Bass");
    const juce::File file (result.outputPath);
    EXPECT_TRUE (file.getFileName().startsWith ("mysong_Band_Bass_"));

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* header = static_cast<const juce::uint8*> (bytes.getData());
    // A standard MIDI header, big-endian: the tag, a body length of 6, format 1, one track, and
    // 0x01e0 = 480 ticks per quarter.
    const juce::uint8 expectedHeader[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xe0 };
    ASSERT_GE (bytes.getSize(), sizeof (expectedHeader));
    EXPECT_TRUE (std::equal (std::begin (expectedHeader), std::end (expectedHeader), header));

    const auto notes = mtf::readNotes (file);
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].pitch, 60);
    EXPECT_EQ (notes[1].pitch, 67);   // equal starts keep their order
    EXPECT_EQ (notes[2].pitch, 64);
    EXPECT_EQ (mtf::readFile (file).getTrack (0)->getEndTime(), 7680.0);

    // A plain file stands where a parent folder is needed, so the folder out cannot be created
    // below it and the write has to fail.
    const auto blocker = getProductFolder().getChildFile ("blocker");
    blocker.replaceWithText ("x");
    const auto failed = arranger::writeCombinedFile (track, blocker.getChildFile ("out"), "my song.mid", "Drums");
    EXPECT_FALSE (failed.success);
    EXPECT_EQ (failed.name, "Drums");
    EXPECT_EQ (failed.errorMessage, "Failed to write combined Drums");
    EXPECT_TRUE (failed.outputPath.isEmpty());
}

TEST_F (ArrangerSongTest, process_fourBarSectionsMakeFortyBarsWithEachTrackWhereTheFormSaysSo)
{
    const auto source = writeChordInput();
    const auto inputNotes = mtf::readNotes (source);
    const auto sectionTicks = 4 * barTicks;

    const auto results = arrange (source, params ({ { "structure", "Song" }, { "numBars", 4 }, { "energy", "Low" } }));

    // Checked fatally, since notes is filled in this order and then read by position: 0 Original,
    // 1 Melody, 2 Bass, 3 Motif, 4 Drums.
    ASSERT_EQ (names (results), (std::vector<juce::String> { "Original", "Melody", "Bass", "Motif", "Drums" }));
    std::vector<std::vector<MidiNote>> notes;
    for (const auto& result : results)
    {
        SCOPED_TRACE (result.name);
        ASSERT_TRUE (result.success) << result.errorMessage;
        const juce::File file (result.outputPath);
        EXPECT_TRUE (file.getFileName().startsWith ("chords_Band_" + result.name + "_"));
        const auto midi = mtf::readFile (file);
        EXPECT_EQ (midi.getTimeFormat(), 480);
        ASSERT_EQ (midi.getNumTracks(), 1);
        EXPECT_EQ (midi.getTrack (0)->getEndTime(), 76800.0);
        notes.push_back (mtf::readNotes (file));
    }

    // The expected parts come from the form table itself, so this checks that the files follow the
    // table, not what the table says.
    const auto& sections = arranger::getSongSections();
    for (int i = 0; i < arranger::numSongSections; ++i)
    {
        const auto& section = sections[(size_t) i];
        SCOPED_TRACE (section.name);
        const auto from = i * sectionTicks;
        const auto to = from + sectionTicks;

        const auto original = notesStartingIn (notes[0], from, to);
        EXPECT_EQ (original.size(), section.original ? inputNotes.size() : 0u);
        if (section.original)
        {
            for (size_t n = 0; n < original.size(); ++n)
                EXPECT_EQ (original[n].startTick, inputNotes[n].startTick + from);
        }

        // Comparing emptiness with the negated flag catches both a part missing from its section
        // and one playing where the form leaves it out.
        EXPECT_EQ (notesStartingIn (notes[1], from, to).empty(), ! section.companion);
        EXPECT_EQ (notesStartingIn (notes[2], from, to).empty(), ! section.bass);
        EXPECT_EQ (notesStartingIn (notes[3], from, to).empty(), ! section.motif);
        EXPECT_FALSE (notesStartingIn (notes[4], from, to).empty());

        EXPECT_TRUE (readLog().contains ("[INFO] Arranger Song: " + juce::String (section.name) + " (offset="
                                         + juce::String (from) + " ticks)"));
    }

    // One theme: Break A repeats Intro A, Break B mirrors it.
    const auto intro = notesStartingIn (notes[3], 0, sectionTicks);
    const auto breakA = notesStartingIn (notes[3], 6 * sectionTicks, 7 * sectionTicks);
    const auto breakB = notesStartingIn (notes[3], 7 * sectionTicks, 8 * sectionTicks);
    ASSERT_EQ (breakA.size(), intro.size());
    ASSERT_EQ (breakB.size(), intro.size());
    // The same rounded mean feeds the mirror formula below and the avgPitch text in the log; with
    // a mean of 60, a 64 mirrors to 56.
    const auto mean = arranger::averagePitch (intro);
    for (size_t n = 0; n < intro.size(); ++n)
    {
        EXPECT_EQ (breakA[n].pitch, intro[n].pitch);
        EXPECT_EQ (breakA[n].startTick, intro[n].startTick + 6 * sectionTicks);
        EXPECT_EQ (breakB[n].pitch, juce::jlimit (36, 96, 2 * mean - intro[n].pitch));
    }

    // The breaks play one drum each, unthinned: the snare, then the clap.
    EXPECT_EQ (pitchesOf (notesStartingIn (notes[4], 6 * sectionTicks, 7 * sectionTicks)),
               (std::set<int> { drumInstruments[snareIndex].note }));
    EXPECT_EQ (pitchesOf (notesStartingIn (notes[4], 7 * sectionTicks, 8 * sectionTicks)),
               (std::set<int> { drumInstruments[clapIndex].note }));

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[INFO] Arranger Song: motif theme generated (" + juce::String ((int) intro.size())
                               + " notes, avgPitch=" + juce::String (mean) + ")"));
    EXPECT_TRUE (log.contains ("[INFO] Arranger Song: Complete " + emDash + " 5/5 tracks, 76800 total ticks (40 bars)"));
    // Densities scaled by the low energy: Intro A's drums at 12, Break A's unthinned preset.
    EXPECT_TRUE (log.contains ("DrumPattern: genre=House density=12 preset=none"));
    EXPECT_TRUE (log.contains ("DrumPattern: genre=House density=0 preset=Snare only"));
    EXPECT_TRUE (log.contains ("Chord2Mel: Processing chords.mid source=Patterns density=0.48"));   // Drop B: 80 x 0.6
}

TEST_F (ArrangerSongTest, process_melodySongGetsBassFromSustainedChordsWhereNoChordsSound)
{
    const auto source = writeMelodyInput();

    const auto results = arrange (source, params ({ { "structure", "Song" }, { "numBars", 4 }, { "inputType", "Melody" }, { "chordPattern", "Stabs" }, { "bassPattern", "Other" } }));

    ASSERT_EQ (names (results), (std::vector<juce::String> { "Original", "Chords", "Bass", "Motif", "Drums" }));
    const auto bass = mtf::readNotes (juce::File (results[2].outputPath));
    const auto chords = mtf::readNotes (juce::File (results[1].outputPath));

    // Intro B and Break A have bass but no chords: their bass came from the extra sustained run.
    for (int section : { 1, 6 })
    {
        SCOPED_TRACE (section);
        // Shows that the section has no audible chords; without that, the bass check would say
        // nothing about the extra run.
        EXPECT_TRUE (notesStartingIn (chords, section * 7680, (section + 1) * 7680).empty());
        EXPECT_FALSE (notesStartingIn (bass, section * 7680, (section + 1) * 7680).empty());
    }
    // The extra run leaves no notes in the Chords file for these sections, so its log line is the
    // trace to look for.
    EXPECT_TRUE (readLog().contains ("ChordGen: Processing melody.mid rhythm=Sustained 1 bar variation=Standard"));

    // Each section draws its own rhythm and bass pattern from the choices.
    const auto lowBits = (juce::int32) 12345;
    for (int i : { 2, 7 })
    {
        // A section's seeds are the run's seed 12345 plus its index x 1000, plus 43 for the rhythm
        // or 42 for the bass. Section 2 gives 14388 and 14387, section 7 gives 19388 and 19387.
        // Changing this formula would alter what an existing seed produces.
        auto rhythmSeed = (juce::int64) (lowBits + i * 1000 + 43);
        auto bassSeed = (juce::int64) (lowBits + i * 1000 + 42);
        const auto rhythm = ArrangerAlgorithm::mapChordPatternName ("Stabs", rhythmSeed);
        const auto pattern = ArrangerAlgorithm::mapBassPatternName ("Other", bassSeed);
        EXPECT_TRUE (readLog().contains ("ChordGen: Processing melody.mid rhythm=" + rhythm + " "));
        // The log shows a pattern number instead of the name: 5 for Velmor Style and 6 for the
        // other choice.
        EXPECT_TRUE (readLog().contains ("BassFromChord: pattern=" + juce::String (pattern == "Velmor Style" ? 5 : 6)));
    }
}

TEST_F (ArrangerSongTest, process_sectionLengthsOfZeroOrLessStackEverySectionAtTickZero)
{
    const auto source = writeChordInput();

    // A negative length has to act like zero: taken literally, -3 bars would put section 1 at tick
    // -5760.
    for (int numBars : { 0, -3 })
    {
        SCOPED_TRACE (numBars);
        const auto results = arrange (source, params ({ { "structure", "Song" }, { "numBars", numBars } }));
        ASSERT_EQ (results.size(), 5u);
        ASSERT_TRUE (results[0].success);

        const auto original = mtf::readNotes (juce::File (results[0].outputPath));
        EXPECT_EQ (original.size(), 6 * mtf::readNotes (source).size());   // six sections repeat the input
        // Without offsets each copy keeps the input's own starts, the last of them at 3 x 1920 =
        // 5760, below the limit of 7680.
        for (const auto& note : original)
            EXPECT_LT (note.startTick, 4 * barTicks);
        EXPECT_TRUE (readLog().contains ("tracks, 0 total ticks (0 bars)"));
    }
}

TEST_F (ArrangerSongTest, process_degenerateInputsStillGiveFiveSongFilesWithinTheTimeLimit)
{
    // originalNotes is the number of input notes times six, the number of sections that repeat the
    // input: two drum hits give 12.
    struct Case
    {
        const char* what;
        // A function rather than a ready file because the cases share the name in.mid; writing
        // them all up front would leave just the last one on disk.
        std::function<juce::File()> write;
        size_t originalNotes;
    };

    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    const char notMidi[] = "not a MIDI file";

    const Case cases[] = {
        { "no notes", [&] { return mtf::writeTracks (input ("in.mid"), 480, { tempoOnly }); }, 0 },
        { "unreadable", [&] { auto f = input ("in.mid"); mtf::writeBytes (f, juce::MemoryBlock (notMidi, sizeof (notMidi))); return f; }, 0 },
        { "one note", [&] { return mtf::writeNotes (input ("in.mid"), { { 60, 0, 480 } }); }, 6 },
        { "drums only", [&] { return mtf::writeNotes (input ("in.mid"), { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } }); }, 12 },
        { "2 ticks per quarter", [&] { return mtf::writeNotes (input ("in.mid"), { { 60, 0, 2 }, { 64, 2, 2 } }, 2); }, 12 },
        { "SMPTE", [&] { auto f = input ("in.mid"); mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); return f; }, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        outputFolder.deleteRecursively();
        outputFolder.createDirectory();
        const auto source = c.write();

        const auto results = arrange (source, params ({ { "structure", "Song" }, { "numBars", 1 } }));
        ASSERT_EQ (results.size(), 5u);
        for (const auto& result : results)
        {
            SCOPED_TRACE (result.name);
            ASSERT_TRUE (result.success) << result.errorMessage;
            // Ten sections of one bar make 19200 ticks, even when the input could not be read.
            EXPECT_EQ (mtf::readFile (juce::File (result.outputPath)).getTrack (0)->getEndTime(), 10.0 * barTicks);
        }
        EXPECT_EQ (mtf::readNotes (juce::File (results[0].outputPath)).size(), c.originalNotes);
    }
}
