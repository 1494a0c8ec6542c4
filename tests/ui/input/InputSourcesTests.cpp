// The input's other ways in, on the real processor, settings store and left panel: history
// entries, generations, files given by path and the developer's test menu, and the refusals that
// keep the input and the history as they were.
#include "core/SettingsManager.h"
#include "tests/generator/MessageLoop.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"

#include <gtest/gtest.h>

namespace
{
    // Rate at which the tests lay out takes and work out expected sample positions: one beat at
    // 120 BPM is half a second, so 22050 samples.
    constexpr double rate = 44100.0;
    // Built through CharPointer_UTF8 because a plain char literal given to juce::String is
    // expected to be ASCII. A history restore shows the bare text "MIDI" instead, so the two must
    // not be swapped in the checks below.
    const juce::String midiBadge = juce::CharPointer_UTF8 ("\xe2\x97\x8f MIDI");

    // One report from the panel's onInputProblem callback. The reports pile up in order, so a test
    // can check both how many refusals there were and what the last one said.
    struct Problem
    {
        juce::String title, message;
    };

    // Reduces a buffer to (sample position, note number) pairs so takes can be compared with ==. A
    // note gives two pairs, one for its on and one for its off, which is why four notes count as
    // eight events. Velocity, channel and the on/off kind are not compared.
    std::vector<std::pair<int, int>> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<std::pair<int, int>> events;
        for (const auto metadata : midi)
            events.push_back ({ metadata.samplePosition, metadata.getMessage().getNoteNumber() });
        return events;
    }

    // Returns a copy of what the recorder holds now, so a result kept before a step can be
    // compared with the one after it. The length that copyRecording also reports is dropped.
    juce::MidiBuffer takeOf (MelvantaAudioProcessor& p)
    {
        juce::MidiBuffer take;
        juce::int64 length = 0;
        p.getRecorder().copyRecording (take, length);
        return take;
    }

    /** A standard MIDI file at 480 ticks per quarter note: a tempo track and one note track. */
    void writeMidiFile (const juce::File& file, const std::vector<std::pair<int, double>>& notes)   // pitch, beat
    {
        // The tempo event of 500000 microseconds per quarter note means 120 BPM, so beat 1 of a
        // written file lies at half a second.
        juce::MidiMessageSequence tempoTrack, noteTrack;
        tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        for (const auto& [pitch, beat] : notes)
        {
            noteTrack.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), beat * 480.0);
            // Each note stops a tenth of a beat early, so its off sorts before the next beat's on.
            // A note on beat 1 starts at tick 480 and ends at tick 912.
            noteTrack.addEvent (juce::MidiMessage::noteOff (1, pitch), (beat + 0.9) * 480.0);
        }
        noteTrack.updateMatchedPairs();

        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (480);
        midiFile.addTrack (tempoTrack);
        midiFile.addTrack (noteTrack);
        // FileOutputStream appends to a file that already exists, so an old one has to go first or
        // the new data would follow the old. The stream closes when the function returns, and the
        // callers can then read the whole file.
        file.deleteFile();
        juce::FileOutputStream out (file);
        midiFile.writeTo (out);
    }

    class InputSourcesTest : public InputPanelFixture
    {
    protected:
        void SetUp() override
        {
            InputPanelFixture::SetUp();
            // Lies beside the product folder, not inside it. The Assets/MIDI subfolder matches the
            // relative paths that testMidiRelativePath returns, so this folder can serve directly
            // as the testMidiFolder setting.
            testFolder = getProductFolder().getSiblingFile ("test-midi");
            testFolder.getChildFile ("Assets/MIDI").createDirectory();
        }

        void TearDown() override
        {
            InputPanelFixture::TearDown();
            testFolder.deleteRecursively();
        }

        // Makes the fixture's panel and collects its refusals in problems. The list belongs to the
        // test, not the panel, so it survives a second panel and has to be cleared before counting
        // the reports of a single step.
        LeftPanel& makeWatchedPanel()
        {
            auto& panel = makePanel();
            panel.onInputProblem = [this] (const juce::String& title, const juce::String& message) {
                problems.push_back ({ title, message });
            };
            return panel;
        }

        /** The current input: the processor's take and its tempo. */
        void giveCurrentInput()
        {
            // Two chords of two seconds each, one bar apiece at 120 BPM, filling the four seconds
            // passed as length. The refusal tests load this first so that an input wrongly
            // replaced or emptied shows up as a difference.
            giveProcessorTake (makeTake (blockChords ({ { 60, 64, 67 }, { 57, 60, 64 } }, 2.0)), 120.0, 4.0);
        }

        // Joins source and name in the store's order, newest first. Comparing the whole list
        // therefore checks order, count and origin of the entries at once.
        juce::StringArray historyNames()
        {
            juce::StringArray names;
            for (const auto& entry : SettingsManager::getInstance().getMidiHistory())
                names.add (entry.source + "/" + entry.name);
            return names;
        }

        // Destroys the current panel and restarts the fixture, so references to the old panel or
        // to the settings store must not be used afterwards. The callers create a new processor
        // and panel after it.
        void setTestMidiFolder (const juce::File& folder)
        {
            // The store reads the key from its file; a relaunch with it is what a developer does.
            panel.reset();
            // Changing a copy of the whole document keeps the other settings when it is written
            // back. The write has to come before start(), which is when the store reads the key.
            auto document = SettingsManager::getInstance().getDocumentCopy();
            document.getDynamicObject()->setProperty ("testMidiFolder", folder.getFullPathName());
            writeConfig (juce::JSON::toString (document));
            start();
        }

        juce::File testFolder;
        std::vector<Problem> problems;
    };
}

//==============================================================================
TEST_F (InputSourcesTest, restoreFromHistory_movesPositionsAndTheLoopToTheHostTempo)
{
    struct Case
    {
        double storedTempo, hostTempo, loopStart, loopEnd;
        // Equals storedTempo / hostTempo, since a beat gets shorter as the tempo rises: 100 / 125
        // = 0.8.
        double factor;   // new position / stored position
        double expectedStart, expectedEnd;
        const char* logTail;
    };
    // In the first row the loop 0.5 to 4.5 s is multiplied by 0.8 and becomes 0.4 to 3.6 s, just
    // like the notes. In the second row the factor for the events is exactly 1.0 while the
    // expected loop still carries the tiny tempo ratio.
    const Case cases[] = {
        { 100.0, 125.0, 0.5, 4.5, 0.8, 0.4, 3.6, " (restored)" },
        // Below 0.001 BPM apart the events are taken byte for byte; the loop still follows.
        { 120.0, 120.0005, 1.0, 3.0, 1.0, 1.0 * 120.0 / 120.0005, 3.0 * 120.0 / 120.0005, " (restored)" },
        { 90.0, 180.0, 0.0, 0.0, 0.5, 0.0, 8.0 / 3.0, " (default)" },   // no stored loop: two bars at 180 BPM
        { 150.0, 100.0, 2.0, 6.0, 1.5, 3.0, 9.0, " (restored)" },       // the loop reaches past the padded notes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("stored " + juce::String (c.storedTempo) + " BPM, host " + juce::String (c.hostTempo));
        // Each case needs an empty history, because the entry is read at index 0 and the final
        // size must be 1. The store is fetched again after the restart for the same reason.
        restartWithFreshSettings();
        auto& settings = SettingsManager::getInstance();

        // Two bars of notes at the stored tempo's sample positions.
        const auto stored = makeTake ({ { 60, 0.25, 1.0 }, { 64, 1.5, 2.75 }, { 67, 3.0, 3.9 } }, rate);
        ASSERT_TRUE (settings.addMidiHistoryEntry (stored, rate, c.storedTempo, "Recording", "Take", c.loopStart, c.loopEnd));
        const auto entry = settings.getMidiHistory().getFirst();
        const auto midi = settings.loadMidiHistoryItem (0);
        // Shows that saving and loading leave the positions alone, so a shift seen later can only
        // come from the restore.
        ASSERT_EQ (eventsOf (midi), eventsOf (stored));

        // The restore scales to the host tempo in force when it runs, so the tempo must be set
        // before it.
        processor->setHostTempo (c.hostTempo);
        auto& panel = makeWatchedPanel();
        panel.restoreFromHistory (midi, entry);

        const auto take = eventsOf (takeOf (*processor));
        const auto original = eventsOf (stored);
        ASSERT_EQ (take.size(), original.size());
        for (size_t i = 0; i < take.size(); ++i)
        {
            // nearbyint rounds halves to the even number in the default rounding mode. At factor
            // 0.5 the first note, 0.25 s or sample 11025, lands on 5512.5 and is expected at 5512;
            // rounding halves up would give 5513.
            EXPECT_EQ (take[i].first, (int) std::nearbyint (original[i].first * c.factor));
            EXPECT_EQ (take[i].second, original[i].second);
        }

        const auto current = c.hostTempo;
        EXPECT_DOUBLE_EQ (processor->getRecordingTempo(), current);
        EXPECT_NEAR (panel.inputRoll.getLoopStart(), c.expectedStart, 1.0e-6);
        EXPECT_NEAR (panel.inputRoll.getLoopEnd(), c.expectedEnd, 1.0e-6);
        // The info line shows the length of the moved loop, not the stored one: for the first case
        // (3.6 - 0.4) * 1000 = 3200 ms.
        EXPECT_NEAR (panel.getInfoLine().getLoopLengthMs(), (c.expectedEnd - c.expectedStart) * 1000.0, 1.0e-3);
        EXPECT_EQ (panel.getSourceBadge().getText(), "MIDI");
        EXPECT_TRUE (panel.playButton.isActive());
        EXPECT_TRUE (readLog().contains (c.logTail));

        // A loop that came from the entry must reach the processor as well as the roll. For the
        // default two-bar loop only the roll and the info line are checked.
        if (juce::String (c.logTail) == " (restored)")
        {
            EXPECT_NEAR (processor->getInputLoopStart(), c.expectedStart, 1.0e-6);
            EXPECT_NEAR (processor->getInputLoopEnd(), c.expectedEnd, 1.0e-6);
        }

        // Restoring the newest entry repeats it, so the history keeps one entry.
        EXPECT_EQ (settings.getMidiHistory().size(), 1);
        EXPECT_TRUE (problems.empty());
    }
}

TEST_F (InputSourcesTest, restoreFromHistory_anOlderEntryBecomesTheNewestAndAGoneOrDamagedOneIsRefused)
{
    // Three entries with different pitches and note counts, so each can be told apart. After the
    // adds the order is Newer, Middle, Older, which puts Middle at index 1.
    auto& settings = SettingsManager::getInstance();
    ASSERT_TRUE (settings.addMidiHistoryEntry (makeTake ({ { 48, 0.0, 1.0 } }), rate, 120.0, "Recording", "Older", 0, 0));
    ASSERT_TRUE (settings.addMidiHistoryEntry (makeTake ({ { 52, 0.0, 1.0 }, { 55, 1.0, 2.0 } }), rate, 120.0, "Recording",
                                               "Middle", 0, 0));
    ASSERT_TRUE (settings.addMidiHistoryEntry (makeTake ({ { 50, 0.0, 1.0 } }), rate, 120.0, "MIDI Import", "Newer", 0, 0));
    auto& panel = makeWatchedPanel();

    // An older entry comes back as the newest; the others move down and none is lost.
    panel.restoreFromHistory (settings.loadMidiHistoryItem (1), settings.getMidiHistory()[1]);
    EXPECT_TRUE (problems.empty());
    // The restore adds a new entry with the source "History" and leaves the original in place, so
    // Middle appears twice and Older moves from index 2 to index 3.
    EXPECT_EQ (historyNames(), juce::StringArray ({ "History/Middle", "MIDI Import/Newer", "Recording/Middle", "Recording/Older" }));
    EXPECT_EQ (takeOf (*processor).getNumEvents(), 4);

    // Replaces the restored notes with a different take, so a refused restore that still touched
    // the recorder would be noticed.
    giveCurrentInput();
    const auto before = eventsOf (takeOf (*processor));
    const auto namesBefore = historyNames();
    const auto damage = [] (const juce::File& file) { file.replaceWithText ("MThd garbage"); };
    const auto remove = [] (const juce::File& file) { file.deleteFile(); };

    // The lambdas have different types, so std::function gives the list a common one. The same
    // file is first damaged and then deleted; the second round finds Older at index 3 only because
    // the first refusal left the history unchanged.
    for (const auto& spoil : { std::function<void (const juce::File&)> (damage), std::function<void (const juce::File&)> (remove) })
    {
        problems.clear();
        // Read before the file is spoiled, since the message has to name the clip even when its
        // file can no longer be loaded.
        const auto entry = settings.getMidiHistory()[3];
        spoil (getHistoryFolder().getChildFile ("history_3.mid"));

        panel.restoreFromHistory (settings.loadMidiHistoryItem (3), entry);

        ASSERT_EQ (problems.size(), 1u);
        EXPECT_EQ (problems[0].title, "History Clip Unavailable");
        EXPECT_TRUE (problems[0].message.contains ("Older"));
        EXPECT_EQ (eventsOf (takeOf (*processor)), before);
        EXPECT_EQ (historyNames(), namesBefore);
    }
}

TEST_F (InputSourcesTest, loadGenerationAsInput_makesTheGenerationTheAnalysedInputWithoutAHistoryEntry)
{
    auto& panel = makeWatchedPanel();
    // Four chords of one bar each at 90 BPM: a bar is 60 / 90 * 4 = 2.667 s, and the sixteen beats
    // passed as length below come to 10.667 s.
    const auto chords = makeTake (blockChords ({ { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } },
                                               60.0 / 90.0 * 4.0),
                                  rate);

    panel.loadGenerationAsInput (chords, rate, 90.0, 60.0 / 90.0 * 16.0);

    // The positions stay as they were and the generation's own 90 BPM becomes the recording tempo,
    // unlike a history restore, which moves the events to the host tempo.
    EXPECT_EQ (eventsOf (takeOf (*processor)), eventsOf (chords));
    EXPECT_EQ (processor->getRecorder().getState(), RecordState::stopped);
    EXPECT_DOUBLE_EQ (processor->getRecordingTempo(), 90.0);
    EXPECT_NEAR (panel.inputRoll.getLengthSeconds(), 60.0 / 90.0 * 16.0, 1.0e-9);
    EXPECT_NEAR (processor->getRecordingDuration(), panel.inputRoll.getLengthSeconds(), 1.0e-9);
    // The loop is held by both the roll and the processor, and the two must agree after a load.
    EXPECT_DOUBLE_EQ (processor->getInputLoopStart(), panel.inputRoll.getLoopStart());
    EXPECT_DOUBLE_EQ (processor->getInputLoopEnd(), panel.inputRoll.getLoopEnd());
    EXPECT_EQ (panel.getSourceBadge().getText(), midiBadge);
    EXPECT_TRUE (panel.playButton.isActive());
    EXPECT_DOUBLE_EQ (panel.getInfoLine().getTempo(), 90.0);
    EXPECT_TRUE (panel.inputRoll.hasChordSegments());
    EXPECT_TRUE (SettingsManager::getInstance().getMidiHistory().isEmpty());
}

TEST_F (InputSourcesTest, loadMidiFileFromPath_aGoodFileBecomesTheInputAndBadOnesAreRefusedWithTheInputKept)
{
    const auto folder = testFolder.getChildFile ("Assets/MIDI");
    writeMidiFile (folder.getChildFile ("melody1.mid"), { { 60, 0.0 }, { 62, 1.0 }, { 64, 2.0 }, { 65, 3.0 } });
    writeMidiFile (folder.getChildFile ("empty.mid"), {});
    folder.getChildFile ("notmidi.mid").replaceWithText ("just some text, not a MIDI file");
    {
        juce::MemoryBlock whole;
        writeMidiFile (folder.getChildFile ("whole.mid"), { { 60, 0.0 }, { 67, 1.0 } });
        folder.getChildFile ("whole.mid").loadFileAsData (whole);
        // Cutting off the last 12 bytes leaves a valid header, but the note track's chunk now
        // claims more data than the file holds. This differs from notmidi.mid, which fails from
        // its first bytes.
        folder.getChildFile ("truncated.mid").replaceWithData (whole.getData(), whole.getSize() - 12);
    }
    setTestMidiFolder (testFolder);
    // Created after the store has been restarted with the folder setting, and before
    // giveCurrentInput, which fills this processor's recorder.
    processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
    giveCurrentInput();
    const auto before = eventsOf (takeOf (*processor));
    auto& panel = makeWatchedPanel();

    struct Case
    {
        juce::String path;
        const char* title;
        const char* messageStart;
    };
    // The refusals come in three groups: no such file, which includes a folder and an empty path;
    // a file that cannot be read as MIDI; and a readable file without notes. The last two share a
    // title and differ in the message.
    const Case refusals[] = {
        { "Assets/MIDI/missing.mid", "File Not Found", "Could not find MIDI file: " },
        { "Assets/MIDI", "File Not Found", "Could not find MIDI file: " },
        { "", "File Not Found", "Could not find MIDI file: " },
        { "Assets/MIDI/notmidi.mid", "Load Error", "Failed to read MIDI file: " },
        { "Assets/MIDI/truncated.mid", "Load Error", "Failed to read MIDI file: " },
        { "Assets/MIDI/empty.mid", "Load Error", "The MIDI file has no notes: " },
    };

    for (const auto& c : refusals)
    {
        SCOPED_TRACE (c.path);
        problems.clear();
        panel.loadMidiFileFromPath (c.path);
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_EQ (problems[0].title, c.title);
        EXPECT_TRUE (problems[0].message.startsWith (c.messageStart)) << problems[0].message;
        if (c.path.isNotEmpty())
        {
            // The message ends with the full path, which shows that the relative path was resolved
            // against the folder from the settings.
            EXPECT_TRUE (problems[0].message.endsWith (testFolder.getChildFile (c.path).getFullPathName()));
        }
        EXPECT_EQ (eventsOf (takeOf (*processor)), before);
    }

    problems.clear();
    processor->setHostTempo (120.0);
    panel.loadMidiFileFromPath ("Assets/MIDI/melody1.mid");
    EXPECT_TRUE (problems.empty());
    const auto take = eventsOf (takeOf (*processor));
    // Four notes give eight events. Index 2 is the second note's on, because the first note's off
    // at 0.9 beats, sample 19845, comes before it.
    ASSERT_EQ (take.size(), 8u);
    EXPECT_EQ (take[0], std::make_pair (0, 60));
    EXPECT_EQ (take[2].first, (int) rate / 2);   // one beat at 120 BPM
    EXPECT_EQ (panel.getSourceBadge().getText(), midiBadge);
    // Files loaded by path leave no history entry, whereas a file dropped on the roll does.
    EXPECT_TRUE (SettingsManager::getInstance().getMidiHistory().isEmpty());
    EXPECT_TRUE (readLog().contains ("loadMidiFileFromPath: events=8"));
}

TEST_F (InputSourcesTest, testMidiMenu_offersTwelveItemsEnabledExactlyWhereTheirFilesExist)
{
    // The ids run in groups of three in the order melody, chords, drums, bass. The checks take the
    // first and last id and both sides of the step from chords to drums.
    EXPECT_EQ (LeftPanel::testMidiRelativePath (1), "Assets/MIDI/melody1.mid");
    EXPECT_EQ (LeftPanel::testMidiRelativePath (6), "Assets/MIDI/chords3.mid");
    EXPECT_EQ (LeftPanel::testMidiRelativePath (7), "Assets/MIDI/drums1.mid");
    EXPECT_EQ (LeftPanel::testMidiRelativePath (12), "Assets/MIDI/bass3.mid");

    // Walks the whole menu and keeps text, id and enabled state. Separators or headings would be
    // counted too, so a size of twelve also shows that there are none.
    const auto itemsOf = [] (const juce::PopupMenu& menu) {
        std::vector<std::tuple<juce::String, int, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().text, it.getItem().itemID, it.getItem().isEnabled);
        return items;
    };

    // Without a folder setting every item is disabled.
    {
        const auto items = itemsOf (makeWatchedPanel().createTestMidiMenu());
        ASSERT_EQ (items.size(), 12u);
        for (const auto& item : items)
            EXPECT_FALSE (std::get<2> (item)) << std::get<0> (item);
    }

    const auto folder = testFolder.getChildFile ("Assets/MIDI");
    writeMidiFile (folder.getChildFile ("bass2.mid"), { { 36, 0.0 } });
    writeMidiFile (folder.getChildFile ("melody1.mid"), { { 72, 0.0 } });
    folder.getChildFile ("drums3.mid").createDirectory();   // a folder is not a file
    setTestMidiFolder (testFolder);
    processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);

    // The menu is sorted by name while the ids keep the order of the paths, so the first item,
    // Bass 1, has id 10. Text and id must stay paired, or choosing an item would load another
    // file.
    const std::vector<std::tuple<juce::String, int, bool>> expected {
        { "Bass 1", 10, false },
        { "Bass 2", 11, true },
        { "Bass 3", 12, false },
        { "Chords 1", 4, false },
        { "Chords 2", 5, false },
        { "Chords 3", 6, false },
        { "Drums 1", 7, false },
        { "Drums 2", 8, false },
        { "Drums 3", 9, false },
        { "Melody 1", 1, true },
        { "Melody 2", 2, false },
        { "Melody 3", 3, false },
    };
    EXPECT_EQ (itemsOf (makeWatchedPanel().createTestMidiMenu()), expected);
}

TEST_F (InputSourcesTest, showCreateFromScratch_chordsBecomeTheInputAndEveryClipAGeneration)
{
    auto& panel = makeWatchedPanel();
    panel.showCreateFromScratch (true);
    auto* overlay = panel.getScratchOverlay();
    ASSERT_NE (overlay, nullptr);
    // The overlay opens over several timer ticks, so the message loop has to run until its timer
    // stops; only then are the height and position final.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! overlay->isTimerRunning(); }));
    EXPECT_EQ (overlay->getCurrentHeight(), overlay->getFullHeight());
    EXPECT_FALSE (panel.getTabs().isVisible());
    EXPECT_TRUE (panel.getAlgorithmsButton().isVisible());
    EXPECT_TRUE (panel.getCreateButton().isOverlayOpen());
    // The open overlay's bottom edge touches the top of the roll, so it covers the space above the
    // roll and not the roll itself.
    EXPECT_EQ (overlay->getBounds().getY(), panel.inputRoll.getY() - overlay->getHeight());

    overlay->mouseDown (guitest::makeMouseEvent (*overlay, overlay->getChordsTabArea().getCentre().toFloat()));
    overlay->getChordCountChips().setSelectedIndex (2);   // three variations
    overlay->generate();

    auto& generations = processor->getGenerationManager();
    ASSERT_EQ (generations.getGenerations().size(), 3);
    // Of the three clips, the first in the list is the one that becomes the input; the others are
    // only available as generations.
    const auto first = generations.getGenerations().getFirst();
    EXPECT_EQ (eventsOf (takeOf (*processor)), eventsOf (first.midi));
    EXPECT_FALSE (panel.getSourceBadge().isVisible());
    EXPECT_TRUE (panel.playButton.isActive());
    EXPECT_NEAR (panel.inputRoll.getLengthSeconds(), 8.0, 1.0e-9);   // 4 bars at 120 BPM

    for (const auto& g : generations.getGenerations())
    {
        EXPECT_EQ (g.transformationType, "from-scratch");
        EXPECT_EQ (g.algorithmName, "chord-markov");
        EXPECT_TRUE (g.filename.startsWith ("CMin House 4bars #")) << g.filename;
        EXPECT_TRUE (g.filename.endsWith (".mid"));
        EXPECT_EQ (g.id.length(), 32);
        // Four bars of four beats at half a second each make 8 s, so each clip loops over its full
        // length.
        EXPECT_DOUBLE_EQ (g.loopEndTime, 8.0);
        EXPECT_EQ ((int) g.parameters.getProperty ("numBars", 0), 4);
        EXPECT_EQ (g.parameters.getProperty ("complexity", {}).toString(), "7ths");
    }

    // The algorithms button closes the overlay and brings the tabs back.
    panel.getAlgorithmsButton().triggerClick();
    // triggerClick posts the click as a message, so nothing has happened when it returns. The loop
    // must run for the click to arrive and for the overlay to finish closing.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! overlay->isVisible(); }));
    EXPECT_EQ (overlay->getCurrentHeight(), 0);
    EXPECT_TRUE (panel.getTabs().isVisible());
    EXPECT_FALSE (panel.getAlgorithmsButton().isVisible());
    EXPECT_FALSE (panel.getCreateButton().isOverlayOpen());
    EXPECT_TRUE (problems.empty());
}

TEST_F (InputSourcesTest, filesDropped_aMidiFileEndsTheTakeBecomesTheInputAndAHistoryEntryWhileAnSmpteFileChangesNothing)
{
    const auto folder = testFolder.getChildFile ("Assets/MIDI");
    const auto song = folder.getChildFile ("Song.mid");
    writeMidiFile (song, { { 60, 0.0 }, { 64, 0.0 }, { 67, 0.0 }, { 57, 4.0 }, { 60, 4.0 }, { 64, 4.0 } });

    processor->setHostTempo (120.0);
    auto& panel = makeWatchedPanel();
    // The roll reports file problems through its own callback, separate from the panel's
    // onInputProblem. Both lists are checked so that a refusal shows up in the right place and
    // only there.
    juce::StringArray rollProblems;
    panel.inputRoll.onFileProblem = [&] (const juce::String& title, const juce::String&) { rollProblems.add (title); };

    // A file dropped during a take ends it and keeps the file's notes, not the take.
    panel.recordButton.mouseDown (guitest::makeMouseEvent (panel.recordButton, { 27.0f, 27.0f }));
    panel.recordButton.mouseUp (guitest::makeMouseEvent (panel.recordButton, { 27.0f, 27.0f }));
    // Without a running take the drop below would not test that recording is ended, so the test
    // stops here if the click did not start one.
    ASSERT_TRUE (panel.recordButton.isRecording());
    panel.inputRoll.filesDropped ({ song.getFullPathName() }, 100, 50);

    EXPECT_TRUE (rollProblems.isEmpty()) << rollProblems.joinIntoString (", ");
    EXPECT_FALSE (panel.recordButton.isRecording());
    EXPECT_EQ (processor->getRecorder().getState(), RecordState::stopped);
    const auto take = eventsOf (takeOf (*processor));
    ASSERT_EQ (take.size(), 12u);
    // Events 0 to 5 are the first chord's three ons and three offs, so index 6 is the first on of
    // the second chord, at 2 s or sample 88200.
    EXPECT_EQ (take[6].first, (int) (2.0 * rate));   // beat 4 at 120 BPM
    EXPECT_EQ (panel.getSourceBadge().getText(), midiBadge);
    EXPECT_TRUE (panel.getSourceBadge().isVisible());
    EXPECT_FALSE (panel.getHintLabel().isVisible());
    EXPECT_TRUE (panel.playButton.isActive());
    EXPECT_DOUBLE_EQ (processor->getRecordingTempo(), 120.0);
    EXPECT_DOUBLE_EQ (processor->getInputLoopEnd(), panel.inputRoll.getLoopEnd());
    EXPECT_NEAR (panel.getInfoLine().getFullLengthMs(), panel.inputRoll.getLengthSeconds() * 1000.0, 1.0e-6);
    EXPECT_TRUE (panel.inputRoll.hasChordSegments());
    // The only entry is the file, so the take that was interrupted did not get one of its own.
    EXPECT_EQ (historyNames(), juce::StringArray ("MIDI Import/Song"));

    // A file timed in SMPTE frames is refused by the roll before it reaches the input.
    const auto smpte = folder.getChildFile ("Frames.mid");
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 72), 40.0);
        juce::MidiFile file;
        // 25 frames per second with 40 ticks each make a tick one millisecond, so the note below
        // lasts 40 ms. Such a file has no ticks per quarter note and therefore no beats to place
        // on the host's tempo.
        file.setSmpteTimeFormat (25, 40);
        file.addTrack (track);
        juce::FileOutputStream out (smpte);
        file.writeTo (out);
    }
    panel.inputRoll.filesDropped ({ smpte.getFullPathName() }, 100, 50);
    // The list was empty after the first drop, so this one report belongs to the SMPTE file. The
    // take and the history are then compared with what the first drop left.
    EXPECT_EQ (rollProblems.size(), 1);
    EXPECT_EQ (eventsOf (takeOf (*processor)), take);
    EXPECT_EQ (historyNames(), juce::StringArray ("MIDI Import/Song"));
    EXPECT_TRUE (problems.empty());
}
