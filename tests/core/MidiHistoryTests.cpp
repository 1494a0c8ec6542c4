/*
 * Checks that the MIDI history stays consistent in three places: the entries the store returns,
 * the midiHistory array in config.json and the numbered files in Cache/history, with position 0
 * the newest in each. Inputs are recognisable by note count and pitch, so a file can be read back
 * and compared with the entry at its position. Failure tests record entries, files and settings
 * text, provoke the failure and compare again. Several table-driven tests call TearDown and SetUp
 * before start, so that a case does not build on what the previous one left.
 */
#include "platform/FileIO.h"
#include "tests/support/SettingsFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace
{
    // makeInput places its events at this rate, so the same value has to be passed to
    // addMidiHistoryEntry; with another one the notes would no longer last what makeInput intends.
    constexpr double rate = 44100.0;

    /** `noteCount` quarter-second notes of one pitch, back to back: inputs told apart by their
        note count and pitch, so a file can be matched to its entry by reading it back. */
    juce::MidiBuffer makeInput (int noteCount, int pitch)
    {
        juce::MidiBuffer events;
        for (int i = 0; i < noteCount; ++i)
        {
            // Each start is computed from the index, so rounding cannot add up. Note 1 starts at
            // sample 11025 and note 0 ends at 8820; the gap keeps a note-off from meeting the next
            // note-on of the same pitch.
            const int startSample = juce::roundToInt (i * 0.25 * rate);
            events.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), startSample);
            events.addEvent (juce::MidiMessage::noteOff (1, pitch), startSample + juce::roundToInt (0.2 * rate));
        }
        return events;
    }

    // The pitch limits start at the wrong ends of the range, so the first note replaces both. A
    // readable file without notes keeps minPitch 127 above maxPitch 0.
    struct FileNotes
    {
        bool readable = false;
        int noteOns = 0;
        int minPitch = 127;
        int maxPitch = 0;
    };

    // Reads with JUCE's own reader and not through the store, so a mistake shared by the store's
    // writing and loading would still show. The false argument keeps JUCE from adding note-offs
    // that the file lacks.
    FileNotes readNotes (const juce::File& file)
    {
        FileNotes notes;
        juce::FileInputStream stream (file);
        juce::MidiFile midi;
        // An unreadable file returns with readable still false, which sets it apart from a file
        // that was read but holds no notes.
        if (! stream.openedOk() || ! midi.readFrom (stream, false))
            return notes;

        notes.readable = true;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (auto* event : *midi.getTrack (t))
                if (event->message.isNoteOn())
                {
                    ++notes.noteOns;
                    notes.minPitch = juce::jmin (notes.minPitch, event->message.getNoteNumber());
                    notes.maxPitch = juce::jmax (notes.maxPitch, event->message.getNoteNumber());
                }
        return notes;
    }

    // Turns all eleven fields of each entry into one line, in list order, so a single comparison
    // catches a changed field, a swapped pair or a lost entry, and a failure prints both lists.
    juce::String describe (const juce::Array<MidiHistoryEntry>& entries)
    {
        juce::StringArray lines;
        for (auto& e : entries)
            lines.add (juce::String (e.timestamp) + " " + juce::String (e.noteCount) + " " + juce::String (e.minPitch)
                       + "-" + juce::String (e.maxPitch) + " " + juce::String (e.durationBars) + " " + e.source + " "
                       + e.name + " " + juce::String (e.tempo) + " " + juce::String (e.sampleRate) + " "
                       + juce::String (e.loopStart) + " " + juce::String (e.loopEnd));
        return lines.joinIntoString ("\n");
    }

    // The ASSERT macros return from this helper alone; a caller carries on after a failure here,
    // although the test is already marked as failed.
    void writeMidiFile (const juce::MidiFile& midi, const juce::File& file)
    {
        juce::MemoryOutputStream out;
        ASSERT_TRUE (midi.writeTo (out, 1));
        ASSERT_TRUE (platform::replaceFileAtomically (file, out.getData(), out.getDataSize()));
    }

    // Counts lines and not occurrences: a line holding the phrase twice counts once.
    int countLinesContaining (const juce::String& text, const juce::String& phrase)
    {
        int count = 0;
        for (auto& line : juce::StringArray::fromLines (text))
            if (line.contains (phrase))
                ++count;
        return count;
    }
}

// Position n ties everything together: entry n of the list belongs to history_n.mid, and adding an
// input must move both by one.
class MidiHistoryTest : public SettingsFixture
{
protected:
    juce::File historyFolder() const { return getProductFolder().getChildFile ("Cache/history"); }
    juce::File historyFile (int position) const { return historyFolder().getChildFile ("history_" + juce::String (position) + ".mid"); }

    /** Adds `count` inputs with note counts 1 ... count (so the newest has `count` notes). */
    void addInputs (SettingsManager& store, int count)
    {
        // Input i has i notes of pitch 40 + i, so neighbours differ in both and none is skipped as
        // a repeat of the newest. Input 3, for example, is three notes of pitch 43 named "take 3".
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE (store.addMidiHistoryEntry (makeInput (i, 40 + i), rate, 120.0, "Recording", "take " + juce::String (i), 0.0, 0.0));
    }

    /** Every file and folder under the history folder (hidden ones too), with its contents. */
    std::map<juce::String, juce::String> snapshotHistoryFolder() const
    {
        std::map<juce::String, juce::String> snapshot;
        const auto folder = historyFolder();
        // One failure test puts a plain file where the folder belongs. Listing its children would
        // give an empty map, so its text is recorded under a key of its own.
        if (folder.existsAsFile())
        {
            snapshot["<file>"] = folder.loadFileAsString();
            return snapshot;
        }
        // The search is recursive, so the file inside a blocking folder is recorded too and its
        // loss would be noticed.
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        {
            juce::MemoryBlock bytes;
            if (! f.isDirectory())
                f.loadFileAsData (bytes);
            // Base64 lets binary MIDI data be compared as text without zero bytes cutting it
            // short.
            snapshot[f.getRelativePathFrom (folder)] = f.isDirectory() ? juce::String ("<folder>") : bytes.toBase64Encoding();
        }
        return snapshot;
    }

    /** Every history file that exists holds the notes of the entry at its position. */
    void expectFilesMatchEntries (SettingsManager& store)
    {
        const auto entries = store.getMidiHistory();
        for (int n = 0; n < 20; ++n)
        {
            // A missing file is passed over, so a test that needs a certain file has to check for
            // it separately.
            if (! historyFile (n).existsAsFile())
                continue;
            // Stops before the file is compared with an entry that does not exist.
            ASSERT_LT (n, entries.size()) << "history_" << n << ".mid has no entry";
            const auto notes = readNotes (historyFile (n));
            EXPECT_TRUE (notes.readable) << n;
            EXPECT_EQ (notes.noteOns, entries[n].noteCount) << "position " << n;
            EXPECT_EQ (notes.minPitch, entries[n].minPitch) << "position " << n;
            EXPECT_EQ (notes.maxPitch, entries[n].maxPitch) << "position " << n;
        }
        // Positions run from 0 to 19; a file at 20 would be one that the rotation pushed out
        // without deleting.
        EXPECT_FALSE (historyFile (20).exists());
    }
};

//==============================================================================
TEST_F (MidiHistoryTest, addMidiHistoryEntryStoresTheEntryAndAStandardMidiFileOfTheInput)
{
    auto& store = start();

    // 100 BPM at 48 kHz: 480 ticks are 0.6 s, 28800 samples.
    constexpr double sampleRate = 48000.0;
    // One tick is 60 samples here (28800 / 480), so the events at 14400, 30000, 57600 and 60000
    // belong at ticks 240, 500, 960 and 1000.
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);
    events.addEvent (juce::MidiMessage::noteOff (1, 64), 14400);
    events.addEvent (juce::MidiMessage::noteOn (2, 52, (juce::uint8) 80), 28800);
    // If this were counted as a note, noteCount would be 3 and minPitch 30.
    events.addEvent (juce::MidiMessage::noteOn (1, 30, (juce::uint8) 0), 30000);   // a note-off in disguise
    events.addEvent (juce::MidiMessage::noteOff (2, 52), 57600);
    // This lies after the last note-off and sets the length: 60000 samples at 48 kHz are 1.25 s.
    events.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 60000);

    // The exact timestamp cannot be known beforehand, so the clock is read on both sides of the
    // call and the entry must fall between them.
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (store.addMidiHistoryEntry (events, sampleRate, 100.0, "MIDI Import", "riff.mid", 0.5, 1.25));
    const auto after = juce::Time::currentTimeMillis();

    const auto entries = store.getMidiHistory();
    ASSERT_EQ (entries.size(), 1);
    const auto& e = entries[0];
    EXPECT_GE (e.timestamp, before);
    EXPECT_LE (e.timestamp, after);
    EXPECT_EQ (e.noteCount, 2);
    EXPECT_EQ (e.minPitch, 52);
    EXPECT_EQ (e.maxPitch, 64);
    EXPECT_EQ (e.durationBars, 1.0);   // 1.25 s at 100 BPM: 2.08 beats
    EXPECT_EQ (e.source, "MIDI Import");
    EXPECT_EQ (e.name, "riff.mid");
    EXPECT_EQ (e.tempo, 100.0);
    EXPECT_EQ (e.sampleRate, sampleRate);
    EXPECT_EQ (e.loopStart, 0.5);
    EXPECT_EQ (e.loopEnd, 1.25);

    // Saved, with the keys in the document's order.
    const auto saved = readConfigJson()["midiHistory"];
    ASSERT_EQ (saved.size(), 1);
    juce::StringArray keys;
    // A DynamicObject keeps its properties in the order they were parsed, so joining the names
    // tests the order in the file as well as the set of keys.
    for (auto& p : saved[0].getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "timestamp,noteCount,minPitch,maxPitch,durationBars,source,name,tempo,sampleRate,loopStart,loopEnd");

    // The file lives in Cache/history of the one product folder.
    const auto file = getProductFolder().getChildFile ("Cache").getChildFile ("history").getChildFile ("history_0.mid");
    ASSERT_TRUE (file.existsAsFile());
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    // Starts at a value no MIDI file has, so the check below cannot pass on an unset variable.
    int fileType = -1;
    ASSERT_TRUE (midi.readFrom (stream, false, &fileType));
    EXPECT_EQ (fileType, 1);
    EXPECT_EQ (midi.getTimeFormat(), 480);
    ASSERT_EQ (midi.getNumTracks(), 2);

    const auto& tempoTrack = *midi.getTrack (0);
    // The tempo stands alone in the first track, at tick 0, before the end-of-track event. A
    // quarter note at 100 BPM is 60 / 100 = 0.6 s.
    ASSERT_EQ (tempoTrack.getNumEvents(), 2);
    EXPECT_TRUE (tempoTrack.getEventPointer (0)->message.isTempoMetaEvent());
    EXPECT_EQ (tempoTrack.getEventPointer (0)->message.getTimeStamp(), 0.0);
    EXPECT_DOUBLE_EQ (tempoTrack.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.6);
    EXPECT_TRUE (tempoTrack.getEventPointer (1)->message.isEndOfTrackMetaEvent());

    const auto& inputTrack = *midi.getTrack (1);
    // The six input events plus end of track. The note-on of velocity 0 is left out of the count
    // of notes but still kept in the file, at tick 500.
    ASSERT_EQ (inputTrack.getNumEvents(), 7);
    const double expectedTicks[] = { 0, 240, 480, 500, 960, 1000 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (inputTrack.getEventPointer (i)->message.getTimeStamp(), expectedTicks[i]) << i;
    EXPECT_TRUE (inputTrack.getEventPointer (5)->message.isController());
    EXPECT_TRUE (inputTrack.getEventPointer (6)->message.isEndOfTrackMetaEvent());

    // Loading it back gives the notes at their original sample positions.
    const auto loaded = store.loadMidiHistoryItem (0);
    std::vector<std::pair<int, int>> noteOns;
    // Tick 480 at 100 BPM is 0.6 s, which at 48 kHz is sample 28800 again. The velocity-0 event is
    // not a note-on, so two pairs remain.
    for (const auto m : loaded)
        if (m.getMessage().isNoteOn())
            noteOns.emplace_back (m.samplePosition, m.getMessage().getNoteNumber());
    EXPECT_EQ (noteOns, (std::vector<std::pair<int, int>> { { 0, 64 }, { 28800, 52 } }));
}

TEST_F (MidiHistoryTest, addMidiHistoryEntryCountsWholeBarsUpToTheLatestEventOfAnyKind)
{
    struct Case
    {
        double lastEventSeconds;
        double tempo;
        double expectedBars;
    };
    // Bars are beats divided by four, rounded up: 8.1 s at 120 BPM are 16.2 beats or 4.05 bars,
    // hence 5, while exactly 16 beats stay at 4. An event at time 0 gives no bar at all.
    const Case cases[] = {
        { 7.9, 120.0, 4.0 },   // 15.8 beats
        { 8.0, 120.0, 4.0 },   // exactly four bars
        { 8.1, 120.0, 5.0 },
        { 2.0, 90.0, 1.0 },   // 3 beats
        { 0.0, 120.0, 0.0 },
    };

    auto& store = start();
    // Rises with each case, because the first two both have one note and four bars: at the same
    // pitch the second would be refused as a repeat of the newest.
    int pitch = 60;
    for (const auto& c : cases)
    {
        // The controller is the last event: a count of note events alone would come out short.
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), 0);
        // Halfway to the last event: with 7.9 s the note ends after 7.9 beats, which would make 2
        // bars and not 4.
        events.addEvent (juce::MidiMessage::noteOff (1, pitch), (int) (c.lastEventSeconds / 2 * rate));
        // Rounding keeps a product that lands just below a whole sample from being cut to the
        // sample before.
        events.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10), (int) std::lround (c.lastEventSeconds * rate));
        ASSERT_TRUE (store.addMidiHistoryEntry (events, rate, c.tempo, "Recording", "t", 0.0, 0.0)) << c.lastEventSeconds;
        EXPECT_EQ (store.getMidiHistory()[0].durationBars, c.expectedBars) << c.lastEventSeconds << " s at " << c.tempo;
        ++pitch;
    }
}

TEST_F (MidiHistoryTest, addMidiHistoryEntrySkipsARepeatOfTheNewestButNotOfAnOlderEntry)
{
    auto& store = start();
    const auto a = makeInput (3, 60);
    const auto b = makeInput (2, 62);

    ASSERT_TRUE (store.addMidiHistoryEntry (a, rate, 120.0, "Recording", "a", 0.0, 0.0));
    // Kept as the exact file text, so the comparison after the refused add shows that nothing was
    // saved, not even a changed tempo or name.
    const auto configAfterFirst = configFile().loadFileAsString();

    // Same counts, pitches and bar length, even at another tempo and name.
    EXPECT_FALSE (store.addMidiHistoryEntry (a, rate, 121.0, "MIDI Import", "again", 0.0, 0.0));
    EXPECT_EQ (store.getMidiHistory().size(), 1);
    EXPECT_EQ (configFile().loadFileAsString(), configAfterFirst);
    // Had the files been shifted before the repeat was noticed, the first one would now be here.
    EXPECT_FALSE (historyFile (1).exists());

    ASSERT_TRUE (store.addMidiHistoryEntry (b, rate, 120.0, "Recording", "b", 0.0, 0.0));
    // The newest entry is now b, so a is accepted again although the same notes are still held one
    // place further down.
    ASSERT_TRUE (store.addMidiHistoryEntry (a, rate, 120.0, "History", "a back", 0.0, 0.0));

    const auto entries = store.getMidiHistory();
    ASSERT_EQ (entries.size(), 3);
    EXPECT_EQ (entries[0].name, "a back");
    EXPECT_EQ (entries[1].name, "b");
    EXPECT_EQ (entries[2].name, "a");
    expectFilesMatchEntries (store);
    // expectFilesMatchEntries skips missing files, so the oldest file, moved from 0 to 2 by two
    // adds, is checked for on its own.
    EXPECT_TRUE (historyFile (2).existsAsFile());
}

TEST_F (MidiHistoryTest, addMidiHistoryEntryStoresNothingWithoutANoteOn)
{
    juce::MidiBuffer noteOffsOnly;
    noteOffsOnly.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    noteOffsOnly.addEvent (juce::MidiMessage::noteOff (1, 62), 100);

    juce::MidiBuffer controllersOnly;
    controllersOnly.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    controllersOnly.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 100);

    // JUCE treats a note-on of velocity 0 as a note-off, so this buffer holds no note to store.
    juce::MidiBuffer silentNoteOns;
    silentNoteOns.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0);

    const std::pair<const char*, juce::MidiBuffer> cases[] = {
        { "empty", juce::MidiBuffer() },
        { "note-offs only", noteOffsOnly },
        { "controllers only", controllersOnly },
        { "note-ons of velocity 0", silentNoteOns },
    };

    // One store serves all cases, since a case that passes leaves nothing behind for the next.
    auto& store = start();
    const auto configBefore = configFile().loadFileAsString();
    for (const auto& [what, events] : cases)
    {
        EXPECT_FALSE (store.addMidiHistoryEntry (events, rate, 120.0, "Recording", "r", 0.0, 0.0)) << what;
        EXPECT_TRUE (store.getMidiHistory().isEmpty()) << what;
        EXPECT_EQ (configFile().loadFileAsString(), configBefore) << what;
        // An absent folder lists no children either, so this holds whether or not the folder has
        // been made.
        EXPECT_TRUE (historyFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << what;
    }
}

TEST_F (MidiHistoryTest, addMidiHistoryEntryKeepsTwentyEntriesInStepWithTheirFiles)
{
    auto& store = start();
    // One more than the limit, so the last add has to drop the oldest entry together with its
    // file.
    addInputs (store, 21);

    const auto entries = store.getMidiHistory();
    ASSERT_EQ (entries.size(), 20);
    EXPECT_EQ (readConfigJson()["midiHistory"].size(), 20);
    for (int n = 0; n < 20; ++n)
    {
        // Newest first: position n holds input 21 - n; input 1 is gone.
        EXPECT_EQ (entries[n].noteCount, 21 - n);
        EXPECT_EQ (entries[n].name, "take " + juce::String (21 - n));
        EXPECT_TRUE (historyFile (n).existsAsFile()) << n;
    }
    expectFilesMatchEntries (store);

    // Nothing left over from the rotation.
    EXPECT_EQ (historyFolder().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 20);
}

TEST_F (MidiHistoryTest, addMidiHistoryEntryThatCannotStoreItsFileLeavesEntriesAndFilesAsTheyWere)
{
    // Root ignores permission bits, so the failures are made by things a rename or a write
    // cannot get past: a non-empty folder where a history file should go, or a file where the
    // history folder should be.
    struct Case
    {
        const char* what;
        int entries;
        int blockedPosition;
    };
    // The blocked position sets how far the rotation gets before it fails: at 19 nothing has been
    // shifted yet, at 0 all the shifts are done and have to be undone. A position of -1 means that
    // the folder itself is replaced by a file.
    const Case cases[] = {
        { "full history, history_0.mid blocked (the last step fails)", 20, 0 },
        { "full history, history_1.mid blocked", 20, 1 },
        { "full history, history_19.mid blocked (the first shift fails)", 20, 19 },
        { "three entries, history_1.mid blocked", 3, 1 },
        { "history folder is a file", 0, -1 },
        { "history folder is a file, entries in the settings", 5, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        auto& store = start();
        addInputs (store, c.entries);

        if (c.blockedPosition >= 0)
        {
            // The real file has to go first to free its name. Creating "keep" also creates the
            // folder around it, and that child makes the folder non-empty, so a rename cannot
            // replace it.
            ASSERT_TRUE (historyFile (c.blockedPosition).deleteFile());
            ASSERT_TRUE (historyFile (c.blockedPosition).getChildFile ("keep").create());
        }
        else
        {
            ASSERT_TRUE (historyFolder().deleteRecursively());
            // Without entries the parent folder may not exist yet, and the text file below needs
            // one.
            ASSERT_TRUE (historyFolder().getParentDirectory().createDirectory());
            ASSERT_TRUE (historyFolder().replaceWithText ("not a folder"));
        }

        const auto entriesBefore = describe (store.getMidiHistory());
        // Taken after the obstacle is in place, so the snapshot includes it and the failed add
        // must leave it alone too.
        const auto filesBefore = snapshotHistoryFolder();
        const auto configBefore = configFile().loadFileAsString();
        const auto linesBefore = countLinesContaining (readLog(), "MIDI history left unchanged");

        // Fifty notes of pitch 90 match none of the inputs added before, so a refusal cannot come
        // from the repeat rule.
        EXPECT_FALSE (store.addMidiHistoryEntry (makeInput (50, 90), rate, 120.0, "Recording", "new", 0.0, 0.0));

        EXPECT_EQ (describe (store.getMidiHistory()), entriesBefore);
        EXPECT_EQ (snapshotHistoryFolder(), filesBefore);
        EXPECT_EQ (configFile().loadFileAsString(), configBefore);
        // Compared with the count from just before the call, so the failure must be logged exactly
        // once, whatever the log already held.
        EXPECT_EQ (countLinesContaining (readLog(), "MIDI history left unchanged"), linesBefore + 1);

        // Once the obstacle is gone, the history carries on in step.
        if (c.blockedPosition >= 0)
        {
            // This leaves a gap at the blocked position, since its real file was deleted earlier;
            // the next add has to cope with a missing file in the sequence.
            ASSERT_TRUE (historyFile (c.blockedPosition).deleteRecursively());
            // The same input is accepted now, which shows that the failed attempt did not stay
            // behind as the newest entry.
            ASSERT_TRUE (store.addMidiHistoryEntry (makeInput (50, 90), rate, 120.0, "Recording", "new", 0.0, 0.0));
            EXPECT_EQ (store.getMidiHistory()[0].name, "new");
            // A full history stays at 20, and three entries become four.
            EXPECT_EQ (store.getMidiHistory().size(), juce::jmin (20, c.entries + 1));
            expectFilesMatchEntries (store);
        }
    }
}

//==============================================================================
TEST_F (MidiHistoryTest, clearMidiHistoryKeepsTheNewestEntryAndCountsTheFilesItDeletes)
{
    struct Case
    {
        int entries;
        std::vector<int> strayPositions;
        int expectedRemoved;
    };
    // The count is of deleted files: five entries lose history_1 to history_4, which makes 4. One
    // entry with strays at 5 and 7 gives 2, and a lone stray at 3 gives 1 although there is no
    // entry.
    const Case cases[] = {
        { 5, {}, 4 },
        { 1, { 5, 7 }, 2 },   // files without entries still go
        { 0, { 3 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entries);
        TearDown();
        SetUp();
        auto& store = start();
        addInputs (store, c.entries);
        // With no entries added the folder may not exist, and the stray files need it.
        ASSERT_TRUE (historyFolder().createDirectory());
        for (int position : c.strayPositions)
            ASSERT_TRUE (historyFile (position).replaceWithText ("stray"));

        const auto before = store.getMidiHistory();
        const auto newestFile = historyFile (0).loadFileAsString();

        store.clearMidiHistory();

        const auto after = store.getMidiHistory();
        // An empty history stays empty; otherwise exactly the newest entry remains.
        ASSERT_EQ (after.size(), juce::jmin (1, c.entries));
        if (c.entries > 0)
        {
            EXPECT_EQ (describe (after), describe ({ before[0] }));
            EXPECT_EQ (historyFile (0).loadFileAsString(), newestFile);
        }
        EXPECT_EQ (readConfigJson()["midiHistory"].size(), after.size());
        for (int n = 1; n < 20; ++n)
            EXPECT_FALSE (historyFile (n).exists()) << n;
        // The number is part of the phrase, so a wrong count finds no line; a mismatch prints the
        // whole log.
        EXPECT_EQ (countLinesContaining (readLog(), "Cleared MIDI history: " + juce::String (c.expectedRemoved) + " entries removed"), 1)
            << readLog();
    }
}

//==============================================================================
TEST_F (MidiHistoryTest, loadMidiHistoryItemPlacesNotesAtTheEntrysTempoAndSampleRate)
{
    // Tempo and sample rate are raw JSON text, so a case can hold a string or a number far beyond
    // any real rate.
    struct Case
    {
        const char* what;
        const char* tempoJson;
        const char* sampleRateJson;
        bool hasEntry;
        int ticksPerQuarterNote;
        int noteTick;
        int expectedSample;
    };
    // The sample is ticks / ticks per quarter note * 60 / tempo * rate. At 90 BPM, 960 ticks are 2
    // quarter notes or 1.333 s, which at 48 kHz is 64000. With 96 ticks per quarter note, tick 100
    // at 140 BPM and 96 kHz gives 42857.14, stored as 42857. Unusable values count as 120 BPM and
    // 44.1 kHz, so one second gives 44100.
    const Case cases[] = {
        { "120 BPM, 44.1 kHz", "120", "44100", true, 480, 960, 44100 },
        { "90 BPM, 48 kHz", "90", "48000", true, 480, 960, 64000 },
        { "140 BPM, 96 kHz, 96 ticks, truncated", "140", "96000", true, 96, 100, 42857 },
        { "no entry at the position: 120 BPM, 44.1 kHz", "0", "0", false, 480, 960, 44100 },
        { "tempo 0 and a negative rate fall back", "0", "-48000", true, 480, 960, 44100 },
        { "tempo that is not a number falls back", "\"fast\"", "44100", true, 480, 960, 44100 },
        { "a position past the range of int is clamped", "120", "1e300", true, 480, 960, std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();

        // The entries before position 2 carry another tempo: only the one at the position counts.
        const juce::String other = R"({"noteCount": 1, "tempo": 60, "sampleRate": 22050})";
        const juce::String entry = juce::String (R"({"noteCount": 1, "tempo": )") + c.tempoJson
                                   + R"(, "sampleRate": )" + c.sampleRateJson + "}";
        // Has to be written before start, which loads it. Using a neighbour's tempo and rate in
        // the 90 BPM case would give 2 s * 22050 = 44100 and not 64000.
        writeConfig ("{\"midiHistory\": [" + other + ", " + other + (c.hasEntry ? ", " + entry : juce::String()) + "]}");
        auto& store = start();

        juce::MidiMessageSequence track;
        // One million microseconds per quarter note is 60 BPM; obeying it would put the note of
        // the first case at 88200.
        track.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0.0);   // ignored: the entry's tempo counts
        track.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), c.noteTick);
        track.addEvent (juce::MidiMessage::noteOff (1, 67), c.noteTick + 10);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (c.ticksPerQuarterNote);
        midi.addTrack (track);
        // Written after start, so the store has to read the file at the time of loading. The file
        // is there even in the case without an entry, which is why notes still come back.
        writeMidiFile (midi, historyFile (2));

        const auto loaded = store.loadMidiHistoryItem (2);
        // The note-on and its note-off; the tempo and controller events are left out.
        ASSERT_EQ (loaded.getNumEvents(), 2);
        // In the clamped case both events fall on the same sample, and the note-on still has to
        // come first.
        const auto first = *loaded.begin();
        EXPECT_TRUE (first.getMessage().isNoteOn());
        EXPECT_EQ (first.getMessage().getNoteNumber(), 67);
        EXPECT_EQ (first.samplePosition, c.expectedSample);
    }
}

TEST_F (MidiHistoryTest, loadMidiHistoryItemGivesNothingForABadPositionOrFile)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    // The file image is built once, and the time-code case alters a copy of it, so the original
    // stays intact.
    juce::MemoryOutputStream ticksFile;
    ASSERT_TRUE (midi.writeTo (ticksFile, 1));

    struct Case
    {
        const char* what;
        int position;
        std::function<void (const juce::File&)> makeFile;
    };
    // An empty makeFile means that no file is put in place: position 1 then loses its own file,
    // while 20 and -1 need no preparation because they lie outside the range.
    const Case cases[] = {
        { "position 20", 20, nullptr },
        { "position -1", -1, nullptr },
        { "no file", 1, nullptr },
        { "not a MIDI file", 1, [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("MThd? no")); } },
        { "a folder", 1, [] (const juce::File& f) { ASSERT_TRUE (f.getChildFile ("x").create()); } },
        { "time-code file", 1, [&] (const juce::File& f) {
             // The header's division becomes 25 frames per second, 40 subframes (JUCE's own
             // setter for it shifts a negative value, which the sanitizer build rejects).
             auto bytes = ticksFile.getMemoryBlock();
             // The division follows the 4-byte id, the 4-byte length and two 2-byte fields, so it
             // occupies bytes 12 and 13. A set top bit in the first of them marks time code.
             static_cast<juce::uint8*> (bytes.getData())[12] = 0xe7;
             static_cast<juce::uint8*> (bytes.getData())[13] = 40;
             ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
             juce::FileInputStream in (f);
             juce::MidiFile check;
             // Reading the altered file here first shows that an empty result comes from its time
             // format and not from broken bytes.
             ASSERT_TRUE (check.readFrom (in, false));
             ASSERT_LT (check.getTimeFormat(), 0);   // it really is read, and is time code
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        auto& store = start();
        // Two entries fill positions 0 and 1, so the cases at position 1 have a valid entry and
        // fail on the file alone.
        addInputs (store, 2);
        // A valid file at 0 shows that the position, not the folder, is what fails.
        ASSERT_GT (store.loadMidiHistoryItem (0).getNumEvents(), 0);

        if (c.makeFile)
        {
            // The stored file is removed first because one case needs a folder under the same
            // name.
            ASSERT_TRUE (historyFile (c.position).deleteFile());
            c.makeFile (historyFile (c.position));
        }
        else if (c.position == 1)
        {
            ASSERT_TRUE (historyFile (1).deleteFile());
        }
        EXPECT_EQ (store.loadMidiHistoryItem (c.position).getNumEvents(), 0);
    }
}

//==============================================================================
TEST_F (MidiHistoryTest, setLatestHistoryLoopSetsTheNewestLoopAndSaves)
{
    auto& store = start();
    addInputs (store, 2);

    // Both entries start with a loop of 0 to 0, so a change that reached the older one would show
    // below.
    store.setLatestHistoryLoop (1.5, 3.0);

    const auto entries = store.getMidiHistory();
    EXPECT_EQ (entries[0].loopStart, 1.5);
    EXPECT_EQ (entries[0].loopEnd, 3.0);
    EXPECT_EQ (entries[1].loopStart, 0.0);
    EXPECT_EQ (entries[1].loopEnd, 0.0);

    // Read straight from the file with no other call in between, so the setter itself must have
    // saved.
    const auto saved = readConfigJson()["midiHistory"];
    EXPECT_EQ ((double) saved[0]["loopStart"], 1.5);
    EXPECT_EQ ((double) saved[0]["loopEnd"], 3.0);
    EXPECT_EQ ((double) saved[1]["loopEnd"], 0.0);
}

TEST_F (MidiHistoryTest, setLatestHistoryLoopWithInvalidValuesOrNoEntryChangesNothingAndDoesNotSave)
{
    // Every ordered comparison with NaN is false, so a test for start > end alone would let it
    // through; 0 to infinity is also in order. Both therefore need a check that the values are
    // finite.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        int entries;
        double start;
        double end;
    };
    const Case cases[] = {
        { "start after end", 2, 2.0, 1.0 },
        { "negative start", 2, -0.5, 1.0 },
        { "start not a number", 2, nan, 1.0 },
        { "infinite end", 2, 0.0, inf },
        { "no entries", 0, 1.0, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        auto& store = start();
        addInputs (store, c.entries);
        const auto before = describe (store.getMidiHistory());

        // An unsaved change: a save would carry it to the file.
        store.setGroupingMode (7);
        store.setLatestHistoryLoop (c.start, c.end);

        // Comparing the full description also shows that a valid half of a bad pair, such as the
        // end 1.0 beside a negative start, was not taken over.
        EXPECT_EQ (describe (store.getMidiHistory()), before);
        EXPECT_FALSE (readConfigJson().hasProperty ("groupingMode"));
    }
}

//==============================================================================
TEST_F (MidiHistoryTest, getMidiHistorySkipsElementsThatAreNotObjectsAndZeroesMissingKeys)
{
    // Two of these five count: the first object and the empty one. The number, the string and the
    // array are skipped without leaving a blank entry.
    juce::StringArray elements { R"({"noteCount": 4, "source": "Recording", "tempo": 97.5, "timestamp": 1700000000123})", "5",
                                 "\"text\"", "[]", "{}" };
    // The limit of 20 applies to accepted entries. The two objects above and the first 18 of these
    // fill it, so the last is 100 + 17 = 117; cutting the raw list at 20 first would leave only
    // 17.
    for (int i = 0; i < 25; ++i)
        elements.add (R"({"noteCount": )" + juce::String (100 + i) + "}");
    writeConfig ("{\"midiHistory\": [" + elements.joinIntoString (", ") + "]}");

    const auto entries = start().getMidiHistory();
    ASSERT_EQ (entries.size(), 20);
    EXPECT_EQ (entries[0].noteCount, 4);
    EXPECT_EQ (entries[0].source, "Recording");
    EXPECT_EQ (entries[0].tempo, 97.5);
    // Too large for 32 bits, so the timestamp must be read as a 64-bit value.
    EXPECT_EQ (entries[0].timestamp, (juce::int64) 1700000000123);
    // An object without keys is still an entry, equal to a default one.
    EXPECT_EQ (describe ({ entries[1] }), describe ({ MidiHistoryEntry() }));
    EXPECT_EQ (entries[2].noteCount, 100);
    EXPECT_EQ (entries[19].noteCount, 117);
}

//==============================================================================
TEST_F (MidiHistoryTest, aDiskThatFillsUpPartWayThroughAnEntryLeavesFilesAndEntriesInStep)
{
    // The room left on the disk, in bytes past the new input's MIDI file (negative: the file
    // itself does not fit) or past the file and the new config.json.
    struct Case
    {
        const char* what;
        int entries;
        int roomAfterFile;
        bool roomCountsConfigToo;
    };
    // The offsets place the cut at different points: -1 stops one byte short of the MIDI file, 200
    // leaves that many bytes for config.json, and -1 with the config counted lacks just its last
    // byte.
    const Case cases[] = {
        { "nothing fits", 20, -100000, false },
        { "half the MIDI file fits", 20, -1, false },
        { "the file fits, config.json does not start", 20, 0, false },
        { "the file fits, config.json is cut in the middle", 20, 200, false },
        { "the file fits, config.json misses one byte", 20, -1, true },
        { "three entries, config.json cut", 3, 100, false },
        { "everything fits", 20, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto newInput = makeInput (50, 90);

        // Sizes of what the entry writes: its MIDI file, then the grown config.json.
        juce::int64 fileBytes = 0, configBytes = 0;
        {
            // A trial run in settings of its own measures both files. The limits are exact to the
            // byte, so the real run has to repeat the same inputs, names and number of entries.
            TearDown();
            SetUp();
            auto& probe = start();
            addInputs (probe, c.entries);
            ASSERT_TRUE (probe.addMidiHistoryEntry (newInput, rate, 120.0, "Recording", "new", 0.0, 0.0));
            fileBytes = historyFile (0).getSize();
            configBytes = configFile().getSize();
        }
        TearDown();
        SetUp();
        auto& full = start();
        addInputs (full, c.entries);
        const auto configBefore = configFile().loadFileAsString();
        const auto entriesBefore = describe (full.getMidiHistory());

        // The first case would come out negative, and -1 is the value that lifts the limit below,
        // so it is held at 0.
        const auto room = c.roomAfterFile < -fileBytes ? 0 : fileBytes + c.roomAfterFile + (c.roomCountsConfigToo ? configBytes : 0);
        // The limit surrounds this one call, so neither the inputs added before nor the checks and
        // the restart after it are affected.
        platform::setWriteLimitForTesting (room);
        const auto added = full.addMidiHistoryEntry (newInput, rate, 120.0, "Recording", "new", 0.0, 0.0);
        platform::setWriteLimitForTesting (-1);

        // True for the last case alone: room that counts config.json but misses one byte still has
        // to refuse the entry.
        EXPECT_EQ (added, c.roomCountsConfigToo && c.roomAfterFile >= 0);
        // A write cut off in the middle would leave text that does not parse as an object, so the
        // old file must survive until the new one is complete.
        EXPECT_TRUE (readConfigJson().isObject()) << "config.json was torn";
        if (! added)
        {
            EXPECT_EQ (describe (full.getMidiHistory()), entriesBefore);
            // Compares bytes with bytes: the size on disk is not a count of characters once the
            // text goes beyond ASCII.
            EXPECT_EQ (configFile().getSize(), (juce::int64) configBefore.getNumBytesAsUTF8());
        }

        // What a restart finds on the disk agrees with itself, and nothing hidden is left over.
        auto& restarted = start();
        // A full history has 20 entries either way; with three, the refused add must leave three.
        EXPECT_EQ (restarted.getMidiHistory().size(), juce::jmin (20, c.entries + (added ? 1 : 0)));
        expectFilesMatchEntries (restarted);
        EXPECT_EQ (historyFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
    }
}
