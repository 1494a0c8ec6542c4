/*
 * Drives the right panel's test patterns from MIDI files on disk to generated results in the
 * history. Small MIDI files are written to a scratch folder, the settings point at that folder,
 * and a real processor and panel are then started over it. The tests follow the path in order: the
 * menu that offers the files, loading with tempo conversion, and an asynchronous run that needs
 * the message loop to deliver its result. Problems the panel reports are collected in a list, and
 * the log file serves as a second witness.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/RightPanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** A type 1 file: a tempo track (120 BPM, then 60 BPM from beat 4) and a melody of quarter
        notes, one per beat for eight beats. */
    void writePattern (const juce::File& file, bool withNotes = true)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);

        juce::MidiMessageSequence tempo;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        // Tempo is given in microseconds per quarter note, so 1000000 is 60 BPM. The event sits at
        // tick 4 * 480 = 1920, the start of beat 4.
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 4 * 480.0);
        midi.addTrack (tempo);

        juce::MidiMessageSequence notes;
        if (withNotes)
        {
            for (int beat = 0; beat < 8; ++beat)
            {
                // Repeats the pitches 60, 62, 64 and 66. Notes last 400 of the 480 ticks, so one
                // ends before the next starts.
                const auto pitch = 60 + (beat % 4) * 2;
                notes.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), beat * 480.0);
                notes.addEvent (juce::MidiMessage::noteOff (1, pitch), beat * 480.0 + 400.0);
            }
        }
        notes.updateMatchedPairs();
        midi.addTrack (notes);

        // A JUCE FileOutputStream appends to an existing file, so old content has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        midi.writeTo (out, 1);
    }

    class RightPanelTestPatternTest : public SettingsFixture
    {
    protected:
        // The order matters: the settings are written before start() loads them, and the processor
        // exists before the panel that refers to it. Pattern files are written before this call.
        void startWithFolder (const juce::File& folder)
        {
            // JSON::toString adds the quotes and escapes the path, which keeps backslashes in a
            // Windows path valid JSON.
            writeConfig (R"({"logging": {"level": "DEBUG"}, "showTestControls": true, "testPatternFolder": )"
                         + juce::JSON::toString (folder.getFullPathName()) + "}");
            start();
            processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
            // The sample rate set here decides the sample positions that loadTestMidi is expected
            // to return.
            processor->prepareToPlay (48000.0, 512);
            panel = std::make_unique<RightPanel> (processor->getGenerationManager(), *processor);
            panel->setSize (700, 500);
            panel->onTestPatternProblem = [this] (const juce::String& title, const juce::String& message) {
                problems.add (title + ": " + message);
            };
        }

        // The panel holds references to the processor and its history, so it has to be destroyed
        // first.
        void TearDown() override
        {
            panel.reset();
            processor.reset();
            SettingsFixture::TearDown();
        }

        struct Item
        {
            int id;
            juce::String text;
            bool enabled, ticked;
        };

        // Flattens the menu into a plain list. Separators become id 0 with the text "-", so the
        // comparison also covers where the groups are divided.
        std::vector<Item> menuItems() const
        {
            std::vector<Item> items;
            auto menu = panel->buildTestPatternMenu();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                if (item.isSeparator)
                    items.push_back ({ 0, "-", false, false });
                else
                    items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
            }
            return items;
        }

        ScratchFolder patterns;
        std::unique_ptr<MelvantaAudioProcessor> processor;
        std::unique_ptr<RightPanel> panel;
        // Filled by the panel's callback as "title: message". TearDown removes the panel before
        // this list is destroyed.
        juce::StringArray problems;
    };
}

TEST_F (RightPanelTestPatternTest, theMenuOffersTwelvePatternsEnabledWhereTheirFilesExist)
{
    writePattern (patterns / "melody1.mid");
    writePattern (patterns / "drums2.mid");
    writePattern (patterns / "bass3.mid");
    (patterns / "chords1.mid").createDirectory();   // a folder of that name is no pattern
    startWithFolder (patterns.get());

    // Menu ids are the pattern index plus 1, and separators use up no id: "Drums 2" has id 8 and
    // index 7.
    const std::vector<Item> expected {
        { 1, "Melody 1", true, false },
        { 2, "Melody 2", false, false },
        { 3, "Melody 3", false, false },
        { 0, "-", false, false },
        { 4, "Chords 1", false, false },
        { 5, "Chords 2", false, false },
        { 6, "Chords 3", false, false },
        { 0, "-", false, false },
        { 7, "Drums 1", false, false },
        { 8, "Drums 2", true, false },
        { 9, "Drums 3", false, false },
        { 0, "-", false, false },
        { 10, "Bass 1", false, false },
        { 11, "Bass 2", false, false },
        { 12, "Bass 3", true, false },
    };
    const auto items = menuItems();
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].id) << i;
        EXPECT_EQ (items[i].text, expected[i].text) << i;
        EXPECT_EQ (items[i].enabled, expected[i].enabled) << expected[i].text;
        EXPECT_FALSE (items[i].ticked) << expected[i].text;
    }

    // Three patterns per group: index 7 is 2 * 3 + 1, the second file of the third group, and
    // index 11 is the last file of the fourth.
    EXPECT_EQ (RightPanel::testPatternFileName (0), "melody1.mid");
    EXPECT_EQ (RightPanel::testPatternFileName (7), "drums2.mid");
    EXPECT_EQ (RightPanel::testPatternFileName (11), "bass3.mid");
    EXPECT_FALSE (readLog().contains ("Test MIDI assets folder not found"));
}

TEST_F (RightPanelTestPatternTest, aMissingFolderIsLoggedOnceAndDisablesEveryItem)
{
    const auto missing = patterns / "not-there";
    startWithFolder (missing);

    EXPECT_TRUE (readLog().contains ("[DEBUG] Test MIDI assets folder not found: " + missing.getFullPathName()));
    int items = 0;
    for (const auto& item : menuItems())
    {
        if (item.id == 0)
            continue;
        ++items;
        EXPECT_FALSE (item.enabled) << item.text;
    }
    // Without this count an empty menu would pass the loop above unnoticed.
    EXPECT_EQ (items, 12);

    // Calls the pattern directly, past the disabled menu item. The failure must be reported once
    // and leave the test button usable.
    panel->runTestPattern (7);
    EXPECT_EQ (problems, juce::StringArray ("Test Pattern Error: Could not load test MIDI file: drums2.mid"));
    EXPECT_TRUE (panel->testButton.isEnabled());
}

TEST_F (RightPanelTestPatternTest, loadTestMidiPlacesEventsByTheFilesOwnTempoMap)
{
    writePattern (patterns / "melody2.mid");
    startWithFolder (patterns.get());

    const auto buffer = panel->loadTestMidi ("melody2.mid");
    std::vector<int> onsets;
    for (const auto e : buffer)
        if (e.getMessage().isNoteOn())
            onsets.push_back (e.samplePosition);

    // Beats 0..3 at 120 BPM (0.5 s each), then 1 s each at 60 BPM; the processor runs at 48 kHz.
    const std::vector<int> expected { 0, 24000, 48000, 72000, 96000, 144000, 192000, 240000 };
    // Beat 4 falls at 2 s, sample 96000, and beat 5 a full second later at 144000. Using just the
    // first tempo would put beat 5 at 120000.
    EXPECT_EQ (onsets, expected);
    EXPECT_TRUE (readLog().contains ("[INFO] RightPanel: Loaded test MIDI: melody2.mid, events=" + juce::String (buffer.getNumEvents())));

    // A name that can't be loaded yields an empty buffer; "." names the folder itself and not a
    // file.
    for (const auto* bad : { "", "missing.mid", "." })
        EXPECT_EQ (panel->loadTestMidi (bad).getNumEvents(), 0) << bad;
}

TEST_F (RightPanelTestPatternTest, runTestPatternAddsShrinkexpandGenerationsToTheHistory)
{
    writePattern (patterns / "drums2.mid");
    startWithFolder (patterns.get());
    auto& history = processor->getGenerationManager();

    panel->runTestPattern (7);
    // The button is disabled as soon as the call returns and enabled again when the run ends, so
    // the wait below uses it as the completion signal.
    EXPECT_FALSE (panel->testButton.isEnabled()) << "no second run while one is going";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->testButton.isEnabled(); }, 30000));

    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    ASSERT_GT (history.getGenerations().size(), 0);
    for (const auto& g : history.getGenerations())
    {
        EXPECT_EQ (g.algorithmName, "shrinkexpand");
        EXPECT_EQ (g.parameters["expansionFactor"].toString(), "1.5x");
        EXPECT_FALSE (g.midi.isEmpty());
    }

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[INFO] RightPanel: Running test pattern index 7 (drums2.mid) through shrinkexpand"));
    EXPECT_TRUE (log.contains ("[INFO] RightPanel: Test pattern generated " + juce::String (history.getGenerations().size()) + " results"));

    // A result that finds the panel gone does nothing.
    const auto before = history.getGenerations().size();
    // Starts a second run and destroys the panel before the message loop gets a turn. The three
    // seconds that follow give the result time to arrive with no panel to receive it, and the
    // history must not grow.
    panel->runTestPattern (7);
    panel.reset();
    runMessageLoopFor (3000);
    EXPECT_EQ (history.getGenerations().size(), before);
}
