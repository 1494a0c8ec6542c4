/*
 * Follows a drum note from the Drums tab through the settings store and the CSV file to the notes
 * an arranger writes. A change in a combo, a reset or an import stores the mapping, and the tests
 * read it back from the store instead of trusting the display. The CSV reader is also tested alone
 * with a table of odd rows, and failed imports and exports must leave combos, store and remembered
 * folders as they were. Rows are addressed by index in the order of the exported table, from Kick
 * at 0 to Tom at 8. The last test runs the real arranger twice and compares the pitches.
 */
#include "algorithms/ArrangerAlgorithm.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/DrumsTabContent.h"

#include <set>

namespace
{
    const juce::String crlf ("\r\n");

    juce::String lines (std::initializer_list<const char*> text, const juce::String& end = crlf)
    {
        juce::String out;
        for (auto* line : text)
            out << line << end;
        return out;
    }

    // Four bars of C, F, G and Am triads at 480 ticks per quarter note and 120 bpm.
    juce::File writeChordInput (const juce::File& file)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        const int chords[4][3] = { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 69, 72, 76 } };
        // A bar is 4 × 480 = 1920 ticks. Each chord stops at tick 1900 of its bar, so it never
        // sounds into the next one.
        for (int bar = 0; bar < 4; ++bar)
            for (auto pitch : chords[bar])
            {
                track.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), bar * 1920);
                track.addEvent (juce::MidiMessage::noteOff (1, pitch), bar * 1920 + 1900);
            }
        track.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        // FileOutputStream appends to a file that exists, so an old one has to go first. The
        // stream closes when the function returns, before the caller can read the file.
        file.deleteFile();
        juce::FileOutputStream out (file);
        midi.writeTo (out);
        return file;
    }

    // Collects the distinct pitches of all tracks, without times, channels or repeats. A note-on
    // with velocity 0 is a note-off in MIDI, and isNoteOn() leaves it out.
    std::set<int> notesOf (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        midi.readFrom (in);
        std::set<int> notes;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (auto* e : *midi.getTrack (t))
                if (e->message.isNoteOn())
                    notes.insert (e->message.getNoteNumber());
        return notes;
    }
}

class DrumMappingTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        // The tab is built last because it loads the mapping while being constructed: the first
        // test reads its combos without calling loadMapping().
        SettingsTest::SetUp();
        start();
        tab = std::make_unique<DrumsTabContent>();
        tab->setSize (420, 500);
    }

    juce::File writeCsv (const juce::String& name, const juce::String& text) const
    {
        auto file = home.getChildFile (name);
        // The null line ending makes JUCE write the text as given. By default it would turn every
        // "\n" into CR LF and blur the cases about line ends.
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // Gives -1 when nothing is stored. That is no MIDI note, so it cannot be mistaken for a
    // default.
    int stored (const char* instrument) { return SettingsManager::getInstance().getAlgorithmInt ("drumMapping", instrument, -1); }

    std::unique_ptr<DrumsTabContent> tab;
};

TEST_F (DrumMappingTest, combos_holdTheSixtyValidNotesAndShowTheStoredOrDefaultNote)
{
    auto& kick = tab->getCombo (0);
    // Notes 24 to 83 inclusive make 60 items. The item ID is the note number itself, and the
    // octave in the text is note / 12 - 2: 83 / 12 is 6 with 11 left over, hence B4.
    ASSERT_EQ (kick.getNumItems(), 60);
    EXPECT_EQ (kick.getItemId (0), 24);
    EXPECT_EQ (kick.getItemText (0), "C0  (24)");
    EXPECT_EQ (kick.getItemText (12), "C1  (36)");
    EXPECT_EQ (kick.getItemText (59), "B4  (83)");
    EXPECT_EQ (tab->getSelectedNotes(), DrumMappingFile::generalMidiNotes());

    // A hand-edited store: a valid note shows, one outside 24..83 shows the default.
    auto& settings = SettingsManager::getInstance();
    settings.setAlgorithmInt ("drumMapping", "Snare", 40);
    settings.setAlgorithmInt ("drumMapping", "Clap", 99);
    // The two values above went into the store behind the tab's back, so it has to be told to read
    // them again.
    tab->loadMapping();
    EXPECT_EQ (tab->getCombo (1).getSelectedId(), 40);
    EXPECT_EQ (tab->getCombo (2).getSelectedId(), 39);
    EXPECT_EQ (stored ("Clap"), 99) << "loading writes nothing";
}

TEST_F (DrumMappingTest, resetThenExport_writesTheTableAsCsvAndAnImportRestoresEveryNote)
{
    tab->getCombo (0).setSelectedId (40, juce::sendNotificationSync);   // the user picks E1 for Kick
    EXPECT_EQ (stored ("Kick"), 40);
    // Only Kick was touched, yet Tom is stored too: one change writes the whole table, defaults
    // included. Otherwise this would read -1.
    EXPECT_EQ (stored ("Tom"), 45) << "every row is written";

    tab->getResetButton().onClick();
    EXPECT_EQ (stored ("Kick"), 36);

    const auto target = home.getChildFile ("Desktop/mapping.csv");
    // The answer of the file chooser has to be in place before the click, since the export is
    // finished when onClick returns.
    dialogs.fileToChoose = target;
    tab->getExportButton().onClick();
    ASSERT_EQ (dialogs.chooserTitles.back(), "Export Drum Mapping");
    EXPECT_EQ (dialogs.chooserStarts.back(), home.getChildFile ("Desktop/Melvanta_DrumMapping.csv"));

    // Loaded as raw data so that the comparison below covers the CR LF at each line end, the last
    // one included.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(),
               lines ({ "# Melvanta Drum Mapping - only the MIDI column (3rd) is used on import", "Instrument,Note,MIDI",
                        "Kick,C1,36", "Snare,D1,38", "Clap,D#1,39", "Crash,C#2,49", "HiHat Closed,F#1,42",
                        "HiHat Open,A#1,46", "Ride,D#2,51", "Rimshot,C#1,37", "Tom,A1,45" }));
    EXPECT_EQ (SettingsManager::getInstance().getLastExportFolder ({}), target.getParentDirectory().getFullPathName());

    // Change everything, then import the file back.
    for (int row = 0; row < numDrumInstruments; ++row)
        tab->getCombo (row).setSelectedId (70, juce::sendNotificationSync);
    dialogs.fileToChoose = target;
    tab->getImportButton().onClick();
    EXPECT_EQ (dialogs.chooserTitles.back(), "Import Drum Mapping");
    EXPECT_EQ (dialogs.chooserStarts.back(), home.getChildFile ("Desktop")) << "no import folder yet: the desktop";
    EXPECT_EQ (tab->getSelectedNotes(), DrumMappingFile::generalMidiNotes());
    EXPECT_EQ (stored ("Ride"), 51);
    // The folder of a CSV import is remembered in the same setting as that of a MIDI import, apart
    // from the export folder.
    EXPECT_EQ (SettingsManager::getInstance().getLastMidiImportFolder ({}), target.getParentDirectory().getFullPathName());
}

TEST_F (DrumMappingTest, reader_takesReadableRowsAndReportsTheRest)
{
    // count is the number of rows taken, which may exceed the number of instruments changed. A
    // kick of 36 or a snare of 38 means that the default was kept.
    struct Case
    {
        const char* name;
        juce::String text;
        int count;
        int kick, snare;
    };
    // Names must match in case and are not freed of quotes, and only commas separate fields. A
    // number is read up to its first other character, so "36abc" is 36. The wrapping numbers are
    // 2^32 + 36, 2^32 + 40 and -2^32 + 40: squeezed into 32 bits they would become 36, 40 and 40,
    // so the range must be checked before narrowing.
    const Case cases[] {
        { "note column ignored, spaces accepted", "Kick , anything , 40 \n", 1, 40, 38 },
        { "lower-case name", "kick,C1,40\n", 0, 36, 38 },
        { "lowest and beyond the highest", "Kick,x,24\nSnare,x,84\n", 1, 24, 38 },
        { "digits followed by letters", "Kick,x,36abc\nSnare,x,41th\n", 2, 36, 41 },
        { "semicolons and quotes", "Kick;C1;40\n\"Snare\",D1,41\n", 0, 36, 38 },
        { "the later of two rows wins, both count", "Snare,x,40\nSnare,x,41\n", 2, 36, 41 },
        { "only the header", "Instrument,Note,MIDI\r\n", 0, 36, 38 },
        { "indented comment", "   # Kick,C1,40\nSnare,x,44\n", 1, 36, 44 },
        { "missing columns", "Kick,40\nSnare\n,,\n", 0, 36, 38 },
        { "negative and unknown", "Kick,x,-40\nCowbell,x,56\n", 0, 36, 38 },
        { "numbers that wrap into a note as an int", "Kick,x,4294967332\nSnare,x,4294967336\nKick,x,-4294967256\n", 0, 36, 38 },
        { "digits beyond any integer", "Kick,x,99999999999999999999999940\nSnare,x,+40\n", 1, 36, 40 },
        { "CR only line ends", "Kick,x,40\rSnare,x,41\r", 2, 40, 41 },
        { "CR LF line ends, no final line end", "Kick,x,40\r\nSnare,x,41", 2, 40, 41 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = DrumMappingFile::read (c.text, DrumMappingFile::generalMidiNotes());
        EXPECT_EQ (result.count, c.count);
        EXPECT_EQ (result.notes[0], c.kick);
        EXPECT_EQ (result.notes[1], c.snare);
        // Index 8 is Tom, which no case names, so it has to keep the value from the mapping passed
        // in as the starting point.
        EXPECT_EQ (result.notes[8], 45) << "rows not named stay";
    }

    const auto skipped = DrumMappingFile::read ("# c\nInstrument,Note,MIDI\nKick,40\nCowbell,x,56\nKick,x,90\nSnare,x,40\nTom,x,4294967343\n",
                                                DrumMappingFile::generalMidiNotes())
                             .skipped;
    EXPECT_EQ (skipped, juce::StringArray ({ "line 3: fewer than three fields", "line 4: unknown instrument",
                                             "line 5: no note between 24 and 83", "line 7: no note between 24 and 83" }));
}

TEST_F (DrumMappingTest, importOfOddFiles_takesWhatReadsAndNeverHalfChangesTheMapping)
{
    // A byte-order mark and CR LF: both rows read.
    juce::MemoryBlock withBom;
    // If the mark were left in place it would become part of the first name, "Kick" would be
    // unknown and only one row would count.
    withBom.append ("\xef\xbb\xbf", 3);
    const juce::String text ("Kick,C1,41\r\nSnare,D1,43\r\n");
    withBom.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto bom = home.getChildFile ("bom.csv");
    bom.replaceWithData (withBom.getData(), withBom.getSize());
    EXPECT_EQ (tab->readMappingFile (bom), 2);
    EXPECT_EQ (stored ("Kick"), 41);
    EXPECT_EQ (stored ("Snare"), 43);
    EXPECT_TRUE (readLog().isEmpty() || ! readLog().contains ("Skipped bom.csv"));

    // Binary junk around a readable row: the row is taken, the junk reported in the log.
    juce::MemoryBlock junk;
    const unsigned char noise[] { 0xff, 0xfe, 0x80, 0x01, 0x02, '\n' };
    junk.append (noise, sizeof (noise));
    junk.append ("Tom,x,47\n", 9);
    junk.append ("\x9f\x92\x96,,,\n", 7);
    const auto binary = home.getChildFile ("junk.csv");
    binary.replaceWithData (junk.getData(), junk.getSize());
    EXPECT_EQ (tab->readMappingFile (binary), 1);
    EXPECT_EQ (stored ("Tom"), 47);
    EXPECT_TRUE (readLog().contains ("DrumMapping: Skipped junk.csv line 1: fewer than three fields"));

    // Nothing readable: "Import Failed", and neither the combos nor the store change.
    const auto before = tab->getSelectedNotes();
    // Comparing the whole text of the saved file shows that the failed import changed no setting
    // at all, not only no drum note.
    const auto config = configFile().loadFileAsString();
    dialogs.fileToChoose = writeCsv ("empty.csv", "Instrument,Note,MIDI\r\n");
    tab->getImportButton().onClick();
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Import Failed");
    EXPECT_EQ (dialogs.alerts[0].message, "No valid drum mappings found in file.");
    EXPECT_EQ (dialogs.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (tab->getSelectedNotes(), before);
    EXPECT_EQ (configFile().loadFileAsString(), config);

    // A file that cannot be read reads as empty.
    EXPECT_EQ (tab->readMappingFile (home.getChildFile ("missing.csv")), 0);
    // This call went past the button, so the second alert shows that readMappingFile itself
    // reports a file without usable rows.
    EXPECT_EQ (dialogs.alerts.size(), 2u);

    // A cancelled chooser does nothing.
    dialogs.fileToChoose = juce::File();
    tab->getImportButton().onClick();
    EXPECT_EQ (dialogs.alerts.size(), 2u);
}

TEST_F (DrumMappingTest, exportThatCannotBeWritten_saysExportFailedLogsItAndRemembersNothing)
{
    // Starts from a known value, so that a folder remembered by a failed export would show in the
    // checks below.
    SettingsManager::getInstance().setLastExportFolder ("");
    SettingsManager::getInstance().save();

    // A target below a plain file cannot be written.
    writeCsv ("plain.txt", "not a folder");
    const auto target = home.getChildFile ("plain.txt/mapping.csv");
    dialogs.fileToChoose = target;
    tab->getExportButton().onClick();

    EXPECT_FALSE (target.exists());
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Export Failed");
    EXPECT_EQ (dialogs.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (readLog().contains ("DrumMapping: Export failed, could not write " + target.getFullPathName()));
    // The failure must not be followed by the success line as well.
    EXPECT_FALSE (readLog().contains ("DrumMapping: Exported"));
    EXPECT_EQ (SettingsManager::getInstance().getLastExportFolder ({}), "");

    // A target that is a folder: nothing is replaced, nothing remembered.
    const auto folder = home.getChildFile ("taken.csv");
    folder.createDirectory();
    // The file inside shows whether the folder was emptied or replaced on the way to the failure,
    // which its mere existence would not.
    folder.getChildFile ("inside.txt").replaceWithText ("keep me");
    dialogs.fileToChoose = folder;
    tab->getExportButton().onClick();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getChildFile ("inside.txt").loadFileAsString(), "keep me");
    EXPECT_EQ (dialogs.lastAlertTitle(), "Export Failed");
    EXPECT_EQ (SettingsManager::getInstance().getLastExportFolder ({}), "");
}

TEST_F (DrumMappingTest, changedKickNote_reachesTheBandArrangersDrumTrack)
{
    const auto input = writeChordInput (home.getChildFile ("chords.mid"));
    const auto output = home.getChildFile ("out");

    // Arranges the same input with the same parameters on each call, so only the stored mapping
    // can make two results differ. Nothing in the arguments names that mapping; the arranger has
    // to get it from the settings.
    const auto drumNotes = [&] {
        // The folder is emptied first, so a drum track left from the first run cannot pass for a
        // result of the second.
        output.deleteRecursively();
        output.createDirectory();
        // The var made from this pointer below shares ownership through the object's reference
        // count, so it is not deleted here.
        auto* params = new juce::DynamicObject();
        params->setProperty ("genre", "HipHop");
        std::vector<AlgorithmResult> results;
        ArrangerAlgorithm().process (results, input, output, { juce::var (params), 12345 }, 1);
        for (const auto& r : results)
            if (r.name == "Drums" && r.success)
                return notesOf (juce::File (r.outputPath));
        // The lambda returns a value, so it cannot use ASSERT. The failure is recorded and an
        // empty set returned.
        ADD_FAILURE() << "no drum track";
        return std::set<int>();
    };

    const auto general = drumNotes();
    // Without a 36 in the first run, its absence in the second would prove nothing, so the test
    // stops here.
    ASSERT_EQ (general.count (36), 1u) << "the hip-hop kick plays on C1 by default";

    // The user moves Kick to B0 on the Drums tab.
    tab->getCombo (0).setSelectedId (35, juce::sendNotificationSync);
    const auto mapped = drumNotes();
    EXPECT_EQ (mapped.count (36), 0u);
    EXPECT_EQ (mapped.count (35), 1u);
    // Compared with the first run instead of with 1, so the check holds whether or not this
    // arrangement uses the snare.
    EXPECT_EQ (mapped.count (38), general.count (38)) << "the other instruments keep their notes";
}
