/*
 * Checks that one track of an arrangement can be made again without touching the files already
 * there. Each test takes a snapshot of the output folder, regenerates a track, and compares names
 * and bytes with a second snapshot; log lines show which member did the work. A loop runs just the
 * member behind the requested track, while a song is rebuilt whole and only the wanted track's
 * file is kept. A failure still carries the requested track name, with an empty output path.
 */
#include "algorithms/ArrangerAlgorithm.h"
#include "tests/algorithms/ArrangerTestSupport.h"

namespace mtf = midi_test_files;

namespace
{
    /** The files that appeared since the snapshot. */
    std::vector<juce::String> newFiles (const std::map<juce::String, juce::MemoryBlock>& before,
                                        const std::map<juce::String, juce::MemoryBlock>& after)
    {
        std::vector<juce::String> added;
        for (const auto& [name, bytes] : after)
            if (before.count (name) == 0)
                added.push_back (name);
        return added;
    }

    // Looks only at files that were there before, so additions pass and are left to newFiles. The
    // ASSERT keeps at() from throwing on a missing name, but in a helper it ends just this
    // function, not the calling test.
    void expectUnchanged (const std::map<juce::String, juce::MemoryBlock>& before,
                          const std::map<juce::String, juce::MemoryBlock>& after)
    {
        for (const auto& [name, bytes] : before)
        {
            SCOPED_TRACE (name);
            ASSERT_EQ (after.count (name), 1u);
            EXPECT_TRUE (after.at (name) == bytes);
        }
    }
}

class ArrangerRegenerationTest : public ArrangerTest
{
};

// The full arrangement comes first so that there are files to damage. Techno at low energy should
// give the same settings as in an arrangement: "Rolling 8th", logged as pattern 3, with density 30
// / 100 = 0.3. Each case may add exactly one file.
TEST_F (ArrangerRegenerationTest, regenerateTrack_loopRunsOnlyTheTracksMemberAndLeavesTheArrangementAlone)
{
    const auto source = writeChordInput();
    const auto parameters = params ({ { "genre", "Techno" }, { "energy", "Low" } });
    const auto arrangement = arrange (source, parameters, 1000);
    ASSERT_EQ (arrangement.size(), 5u);

    struct Case
    {
        const char* track;
        const char* memberLog;
    };
    const Case cases[] = {
        { "Bass", "BassFromChord: pattern=3 density=0.3 octave=1" },
        { "Motif", "RiffGenerator: Processing chords.mid variants=1" },
        // The loop passes no drum density: the genre's patterns at full density.
        { "Drums", "DrumPattern: genre=Techno density=100 preset=none" },
        { "Melody", "Chord2Mel: Processing chords.mid source=Patterns density=0.30" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.track);
        const auto before = snapshotOutput();
        // The arrangement and the earlier cases have already logged lines from the same members.
        // Only text past this length belongs to the current call, and the checks that other
        // members stayed idle depend on that cut.
        const auto logBefore = readLog().length();

        const auto result = regenerate (source, parameters, c.track, 2000);

        ASSERT_TRUE (result.success) << result.errorMessage;
        EXPECT_EQ (result.name, c.track);
        const auto after = snapshotOutput();
        expectUnchanged (before, after);
        EXPECT_EQ (newFiles (before, after), (std::vector<juce::String> { juce::File (result.outputPath).getFileName() }));

        const auto log = readLog().substring (logBefore);
        EXPECT_TRUE (log.contains (c.memberLog));
        EXPECT_TRUE (log.contains ("[INFO] Arranger: Single-track regen '" + juce::String (c.track) + "' OK"));
        // Nothing else ran.
        EXPECT_EQ (log.contains ("BassFromChord:"), juce::String (c.track) == "Bass");
        EXPECT_EQ (log.contains ("DrumPattern:"), juce::String (c.track) == "Drums");
        EXPECT_EQ (log.contains ("Chord2Mel:"), juce::String (c.track) == "Melody");
    }
}

// In a loop the name "Melody" stands for the companion part, whatever the input is. With melody
// input the chord generator runs, yet the result keeps the requested name.
TEST_F (ArrangerRegenerationTest, regenerateTrack_loopCompanionFollowsTheInputTypeAndTheBassReadsTheInput)
{
    const auto source = writeMelodyInput();
    const auto parameters = params ({ { "inputType", "Melody" }, { "chordPattern", "Sustained" } });

    const auto melody = regenerate (source, parameters, "Melody", 5);
    ASSERT_TRUE (melody.success) << melody.errorMessage;
    EXPECT_EQ (melody.name, "Melody");
    EXPECT_TRUE (readLog().contains ("ChordGen: Processing melody.mid rhythm=Sustained 1 bar variation=Standard complexity=7ths"));

    // Not from a companion chord file: the bass member names its file after the input.
    const auto bass = regenerate (source, parameters, "Bass", 5);
    ASSERT_TRUE (bass.success) << bass.errorMessage;
    EXPECT_TRUE (juce::File (bass.outputPath).getFileName().startsWith ("melody_"));
}

// Track names match exactly, and "Original" has no member to run. Those requests fail with an
// empty message, whereas a member that ran and failed passes its own reason on.
TEST_F (ArrangerRegenerationTest, regenerateTrack_loopWithoutAMemberOrWithAFailingOneGivesANamedFailure)
{
    const auto source = writeChordInput();
    mtf::writeBytes (input ("smpte.mid"), mtf::bytesWithTimeFormat (0xe728));

    struct Case
    {
        const char* what;
        juce::File source;
        const char* track;
        const char* error;
    };
    const Case cases[] = {
        { "Original is not regenerated", source, "Original", "" },
        { "unknown track", source, "Piano", "" },
        { "lower-case name", source, "bass", "" },
        { "the member's own reason", input ("smpte.mid"), "Drums", "Unsupported MIDI time division" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = snapshotOutput();
        const auto result = regenerate (c.source, params ({}), c.track, 3);

        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.name, c.track);
        EXPECT_EQ (result.errorMessage, juce::String (c.error));
        EXPECT_TRUE (result.outputPath.isEmpty());
        EXPECT_EQ (snapshotOutput().size(), before.size());
        EXPECT_TRUE (readLog().contains ("[INFO] Arranger: Single-track regen '" + juce::String (c.track) + "' FAILED"));
    }
}

// The parts of a song are built together, so one track cannot be made alone. The check is that the
// finished files of the other tracks do not stay behind.
TEST_F (ArrangerRegenerationTest, regenerateTrack_songRebuildsTheSongAndKeepsOnlyThatTracksFile)
{
    const auto source = writeChordInput();
    const auto song = params ({ { "structure", "Song" }, { "numBars", 4 } });
    const auto arrangement = arrange (source, song, 10);
    ASSERT_EQ (arrangement.size(), 5u);

    // Stored parameters without numBars: four bars per section.
    const auto stored = params ({ { "structure", "Song" } });
    const auto before = snapshotOutput();
    const auto result = regenerate (source, stored, "Bass", 20);

    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (result.name, "Bass");
    EXPECT_TRUE (juce::File (result.outputPath).getFileName().startsWith ("chords_Band_Bass_"));
    // At 1920 ticks a bar, 76800 ticks are 40 bars, or ten sections of the default four bars.
    EXPECT_EQ (mtf::readFile (juce::File (result.outputPath)).getTrack (0)->getEndTime(), 76800.0);

    const auto after = snapshotOutput();
    expectUnchanged (before, after);
    std::vector<juce::String> newSongFiles;
    // Only names with "_Band_" mark finished song tracks. Other new files are left out of this
    // check and may remain.
    for (const auto& name : newFiles (before, after))
        if (name.contains ("_Band_"))
            newSongFiles.push_back (name);
    EXPECT_EQ (newSongFiles, (std::vector<juce::String> { juce::File (result.outputPath).getFileName() }));
    EXPECT_TRUE (readLog().contains ("[INFO] Arranger: Single-track Song regen 'Bass' OK"));

    // The name is looked up among the tracks of the rebuilt song, so a wrong one is reported with
    // its own message, unlike the empty one a loop gives.
    const auto missing = regenerate (source, stored, "Chords", 30);   // a chord input's companion is "Melody"
    EXPECT_FALSE (missing.success);
    EXPECT_EQ (missing.errorMessage, "Song regen: track 'Chords' not found");
    EXPECT_TRUE (missing.outputPath.isEmpty());
    EXPECT_TRUE (readLog().contains ("[INFO] Arranger: Single-track Song regen 'Chords' FAILED"));
    // Compared with the snapshot taken after the bass succeeded, so that file does not count as
    // new. A failed lookup must leave no finished song track behind.
    for (const auto& name : newFiles (after, snapshotOutput()))
        EXPECT_FALSE (name.contains ("_Band_")) << name;
}
