/*
 * Checks the band tab from its stored choices to finished tracks: restoring and saving, input type
 * detection, layout, the bar arithmetic, the parameters sent, routing to receivers, and remaking a
 * single track. A test calls open first, which writes a config, starts the store and builds the
 * processor, the roll's content and the panel in that order. Static rules are called directly,
 * while runs work in the background and are followed through their log lines with the message loop
 * running. One relation recurs throughout: in four-four time a loop lasts bars * 240 / tempo
 * seconds.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/SettingsFixture.h"
#include "ui/algorithms/ArrangerPanel.h"
#include "ui/algorithms/LoopChords.h"
#include "ui/generations/PianoRoll.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** Four bars at 120 BPM of one triad a bar (C, F, G, Am), at this rate. */
    juce::MidiBuffer makeChordTake (double sampleRate)
    {
        juce::MidiBuffer midi;
        const int chords[4][3] = { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 69, 72, 76 } };
        for (int bar = 0; bar < 4; ++bar)
            for (const auto pitch : chords[bar])
            {
                // A bar of four beats lasts 2 s at 120 BPM, so chord n starts at 2n seconds. Each
                // is released 0.1 s before the next one begins, and the last ends at 7.9 s, inside
                // the 8 s loop.
                midi.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), (int) (bar * 2.0 * sampleRate));
                midi.addEvent (juce::MidiMessage::noteOff (1, pitch), (int) ((bar * 2.0 + 1.9) * sampleRate));
            }
        return midi;
    }

    // The root is a pitch class, not a MIDI note: 0, 5, 7 and 9 stand for the C, F, G and A of the
    // take.
    ChordLaneSegment segment (double start, double end, int root, const char* quality)
    {
        ChordLaneSegment s;
        s.displayName = quality;
        s.startSeconds = start;
        s.endSeconds = end;
        s.confidence = 1.0f;
        s.root = root;
        s.quality = quality;
        return s;
    }

    /** The lane of makeChordTake, with a fifth chord past its end. */
    std::vector<ChordLaneSegment> laneOfTake()
    {
        return { segment (0.0, 2.0, 0, "Major"), segment (2.0, 4.0, 5, "Major"), segment (4.0, 6.0, 7, "Major"),
                 segment (6.0, 8.0, 9, "Minor"), segment (9.0, 11.0, 2, "Minor") };
    }

    int countOccurrences (const juce::String& text, const juce::String& needle)
    {
        int count = 0;
        for (auto index = text.indexOf (needle); index >= 0; index = text.indexOf (index + 1, needle))
            ++count;
        return count;
    }
}

class ArrangerPanelTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        // The store is not started here, since each test hands its own config to open, and that
        // has to be written first.
        SettingsFixture::SetUp();
    }

    void TearDown() override
    {
        // The panel goes first because it refers to the processor and the roll. The loop then runs
        // while the processor still exists, so callbacks that are still queued do not meet a
        // destroyed one.
        panel.reset();
        runMessageLoopFor (50);
        processor.reset();
        SettingsFixture::TearDown();
    }

    /** The store from this config, a processor holding the chord take, the roll showing it. */
    ArrangerPanel& open (const juce::String& config = "{}", bool withTake = true)
    {
        // The config must be on disk before the store starts, and the store must be running before
        // the panel is built, because the panel restores its choices in its constructor.
        writeConfig (config);
        start();
        // This assignment destroys the processor of an earlier call, so a test that opens more
        // than once resets its panel beforehand.
        processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
        const auto rate = processor->getPreparedSampleRate();
        if (withTake)
        {
            const auto take = makeChordTake (rate);
            processor->setRecording (take);
            roll.setMidiData (take, rate, 8.0, 120.0);
            roll.setLoopRegion (0.0, 8.0);
            roll.setChordSegments (laneOfTake());
        }
        panel = std::make_unique<ArrangerPanel> (*processor);
        panel->setInputRoll (&roll);
        panel->setSize (420, ArrangerPanel::minimumHeight);
        return *panel;
    }

    int storedInt (const char* key) const
    {
        // The fallback -99 is used by none of the configs here, so it tells a missing key from a
        // stored one.
        return SettingsManager::getInstance().getAlgorithmInt ("arranger", key, -99);
    }

    bool waitForLog (const juce::String& text, int count = 1, int timeoutMs = 30000)
    {
        return runMessageLoopUntil ([&] { return countOccurrences (readLog(), text) >= count; }, timeoutMs);
    }

    /** A band generation as a run makes it, holding the panel's parameter object. */
    Generation bandTrack (const juce::String& type, double tempo, double loopEnd)
    {
        // Needs an open panel, since the parameters are taken from it. The receiver, the play
        // selection and the favourite mark are set to values other than the defaults so that a
        // test can see whether a regeneration keeps them.
        Generation g;
        g.id = juce::Uuid().toString().removeCharacters ("-");
        g.filename = "Band_test.mid";
        g.transformationType = type;
        g.algorithmName = "arranger";
        g.parameters = panel->buildParameterObject();
        g.generationTempo = tempo;
        g.loopEndTime = loopEnd;
        // Two events are enough for a placeholder; a test can recognise a newly made line by its
        // having more.
        g.midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90), 0);
        g.midi.addEvent (juce::MidiMessage::noteOff (1, 36), 1000);
        g.targetReceiverUuid = "receiver-bass";
        g.isSelectedForPlay = true;
        g.isFavorite = true;
        return g;
    }

    std::unique_ptr<MelvantaAudioProcessor> processor;
    std::unique_ptr<ArrangerPanel> panel;
    PianoRoll roll;
};

//==============================================================================
TEST_F (ArrangerPanelTest, storedChoicesAreRestoredInRangeAndWrittenBackWithoutSaving)
{
    struct Case
    {
        const char* config;
        int genre, structure, energy, chords, bass;
        const char* buttonText;
    };
    // The third config has each of its three values out of range, above or below. They show as the
    // defaults, which are index 0 except for energy, where it is 1.
    const Case cases[] = {
        { "{}", 0, 0, 1, 0, 0, "Generate Band (5 tracks)" },
        { R"({"algorithms": {"arranger": {"structure": 1, "genre": 3, "chordPattern": 2, "bassPattern": 3}}})", 3, 1, 1, 2, 3,
          "Generate Song (5 tracks)" },
        { R"({"algorithms": {"arranger": {"energy": 7, "genre": -1, "structure": 2}}})", 0, 0, 1, 0, 0,
          "Generate Band (5 tracks)" },
    };

    for (const auto& c : cases)
    {
        // Has to come before open, which replaces the processor this panel refers to.
        panel.reset();
        auto& p = open (c.config);
        SCOPED_TRACE (c.config);
        EXPECT_EQ (p.getGenreSelector().getSelectedIndex(), c.genre);
        EXPECT_EQ (p.getStructureSelector().getSelectedIndex(), c.structure);
        EXPECT_EQ (p.getEnergySelector().getSelectedIndex(), c.energy);
        EXPECT_EQ (p.getChordPatternSelector().getSelectedIndex(), c.chords);
        EXPECT_EQ (p.getBassPatternSelector().getSelectedIndex(), c.bass);
        EXPECT_EQ (p.getGenerateButton().getText(), c.buttonText);
        EXPECT_EQ (p.getStatusLabel().getText(), "Record MIDI, select genre, click Generate");
    }

    // The last case: values in range are written back, those out of range stay as stored.
    EXPECT_EQ (storedInt ("energy"), 7);
    EXPECT_EQ (storedInt ("genre"), -1);
    EXPECT_EQ (storedInt ("structure"), 2);
    // The config had no such key; the default on show was written to the store in memory.
    EXPECT_EQ (storedInt ("chordPattern"), 0);
    EXPECT_EQ (storedInt ("bassPattern"), 0);
    EXPECT_EQ (storedInt ("inputType"), -99) << "restoring never writes the input type";

    // Restoring saves nothing; a click writes the store and saves it to config.json at once.
    EXPECT_FALSE (configFile().loadFileAsString().contains ("chordPattern"));
    panel->getStructureSelector().getChip (1)->onClick();
    EXPECT_EQ (storedInt ("structure"), 1);
    EXPECT_EQ (panel->getGenerateButton().getText(), "Generate Song (5 tracks)");
    EXPECT_EQ ((int) readConfigJson()["algorithms"]["arranger"]["structure"], 1);
}

TEST_F (ArrangerPanelTest, eachChoiceIsSavedAtOnceAndComesBackInTheNextPanel)
{
    // The selector is held as a pointer to a member function because the panel is rebuilt in each
    // round, and again within it.
    struct Case
    {
        const char* key;
        ChipSelector& (ArrangerPanel::*selector)();
        int choice;
    };
    const Case cases[] = {
        { "inputType", &ArrangerPanel::getInputTypeSelector, 1 },
        { "genre", &ArrangerPanel::getGenreSelector, 3 },
        { "structure", &ArrangerPanel::getStructureSelector, 1 },
        { "energy", &ArrangerPanel::getEnergySelector, 2 },
        { "chordPattern", &ArrangerPanel::getChordPatternSelector, 2 },
        { "bassPattern", &ArrangerPanel::getBassPatternSelector, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        panel.reset();
        auto& p = open();
        // If the panel showed the choice from the start, finding it in the next panel would prove
        // nothing about saving.
        ASSERT_NE ((p.*c.selector)().getSelectedIndex(), c.choice);

        (p.*c.selector)().getChip (c.choice)->onClick();
        EXPECT_EQ ((int) readConfigJson()["algorithms"]["arranger"][c.key], c.choice) << "not in config.json at once";

        // A new panel over the store as the file holds it, as after a host crash.
        panel.reset();
        start();
        // This panel gets no roll, so there is no chord lane to sway the input type and the choice
        // has to come from the store.
        panel = std::make_unique<ArrangerPanel> (*processor);
        EXPECT_EQ ((panel.get()->*c.selector)().getSelectedIndex(), c.choice) << "the next panel does not show the choice";
    }
}

TEST_F (ArrangerPanelTest, inputTypeFollowsTheChordLaneUntilTheUserClicksAChip)
{
    auto& p = open (R"({"algorithms": {"arranger": {"inputType": 1}}})");
    EXPECT_TRUE (p.isMelodyInput()) << "the stored type shows first";
    // Index 1 is melody and 0 is chords. The roll's lane holds chords, so detection overrides the
    // stored melody on screen without touching the store.
    p.autoDetectInputType();
    EXPECT_FALSE (p.isMelodyInput()) << "the lane has chords";
    EXPECT_EQ (storedInt ("inputType"), 1) << "detection writes nothing";

    // A click on the chip already selected is the user's choice too.
    p.getInputTypeSelector().getChip (0)->onClick();
    EXPECT_TRUE (p.isInputTypeChosenByUser());
    EXPECT_EQ (storedInt ("inputType"), 0);

    p.getInputTypeSelector().getChip (1)->onClick();
    // Sets a lane full of chords again, which would switch an untouched panel to chords; after the
    // clicks, detection has to leave melody in place.
    roll.setChordSegments (laneOfTake());
    p.autoDetectInputType();
    EXPECT_TRUE (p.isMelodyInput());
    EXPECT_EQ (p.getAutoDetectedLabel().getText(), "auto-detected");
}

TEST_F (ArrangerPanelTest, theHelpCoversTheTabAndComesBackAfterItCloses)
{
    auto& p = open();
    p.resized();
    p.getHelpButton().triggerClick();
    // triggerClick posts a message and returns, so the overlay appears only once the message loop
    // has run.
    runMessageLoopFor (20);
    auto& overlay = p.getHelpOverlay();
    EXPECT_EQ (overlay.getParentComponent(), &p);
    EXPECT_EQ (overlay.getBounds(), p.getLocalBounds());
    EXPECT_EQ (overlay.getHelpText(), ArrangerPanel::helpText());
    EXPECT_TRUE (overlay.getHelpText().startsWith ("Band mode generates a 5-track arrangement from your input.\n\n1. "));
    EXPECT_TRUE (overlay.getHelpText().contains ("\n   - Drums\n\nStructure:\n"));
    EXPECT_TRUE (overlay.getHelpText().endsWith ("multi-track playback."));

    overlay.getCloseButton().triggerClick();
    runMessageLoopFor (20);
    // Closing takes the overlay out of the panel but does not destroy it, so the same reference is
    // still good when the help opens again.
    EXPECT_EQ (overlay.getParentComponent(), nullptr);
    p.getHelpButton().triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (overlay.getParentComponent(), &p);
}

TEST_F (ArrangerPanelTest, layoutCentresEachRowAndPutsGenerateAtTheFoot)
{
    auto& p = open();
    p.setSize (420, ArrangerPanel::minimumHeight);
    // W = 388: the top group in W - 24, the others in W.
    EXPECT_EQ (p.getHelpButton().getBounds(), juce::Rectangle<int> (380, 8, 24, 36));
    // The group is 314 wide in a space of 388 - 24 = 364, which leaves 25 on each side; with the
    // margin of 16 and the chips 76 into the group, x is 117.
    EXPECT_EQ (p.getInputTypeSelector().getBounds(), juce::Rectangle<int> (16 + (388 - 24 - 314) / 2 + 76, 8, 164, 36));
    // Here the group spans the full width: (388 - 374) / 2 = 7, so the chips start at 16 + 7 + 76
    // = 99.
    EXPECT_EQ (p.getGenreSelector().getBounds(), juce::Rectangle<int> (16 + (388 - 374) / 2 + 76, 52, 298, 36));
    EXPECT_EQ (p.getStructureSelector().getBounds().getY(), 105);
    // The two pattern rows must line up with each other, wherever centring puts them.
    EXPECT_EQ (p.getBassPatternSelector().getBounds().getX(), p.getChordPatternSelector().getBounds().getX());
    EXPECT_EQ (p.getStatusLabel().getBounds(), juce::Rectangle<int> (16, 290, 388, 24));
    EXPECT_EQ (p.getGenerateButtonBounds(), juce::Rectangle<int> (16 + (388 - 240) / 2, 322, 240, 40));
}

//==============================================================================
TEST_F (ArrangerPanelTest, barRuleRoundsHalvesToEvenAndNeverGivesLessThanOneBar)
{
    struct Case
    {
        double seconds, tempo;
        int bars;
    };
    // The unrounded value is seconds * tempo / 240. So 5 s give 2.5 and round to 2, 7 s give 3.5
    // and round to 4, and 9 s give 4.5 and round to 4. A loop of 0.2 s gives 0.1 and is raised to
    // one bar, as is the 0 that comes from a tempo of 0.
    const Case cases[] = {
        { 1.9, 120.0, 1 },
        { 0.2, 120.0, 1 },
        { 8.0, 120.0, 4 },
        { 5.0, 120.0, 2 },
        { 7.0, 120.0, 4 },
        { 9.0, 120.0, 4 },
        { 9.6, 100.0, 4 },
        { 8.0, 0.0, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ArrangerPanel::barsForLoop (c.seconds, c.tempo), c.bars) << c.seconds << " s at " << c.tempo;

    // A tempo of 0 or below counts as 120.
    struct EndCase
    {
        int bars;
        double tempo, loopEnd;
    };
    const EndCase ends[] = { { 4, 120.0, 8.0 }, { 40, 120.0, 80.0 }, { 4, 100.0, 9.6 }, { 4, 0.0, 8.0 }, { 2, -60.0, 4.0 } };
    for (const auto& e : ends)
        EXPECT_DOUBLE_EQ (ArrangerPanel::loopEndForBars (e.bars, e.tempo), e.loopEnd) << e.bars << " bars at " << e.tempo;
}

TEST_F (ArrangerPanelTest, parameterObjectHoldsTheTenKeysInOrder)
{
    auto& p = open();
    processor->setRecordingTempo (120.0);
    p.getGenreSelector().setSelectedIndex (3);
    p.getEnergySelector().setSelectedIndex (2);
    p.getChordPatternSelector().setSelectedIndex (3);
    p.getBassPatternSelector().setSelectedIndex (2);
    p.autoDetectInputType();

    const auto params = p.buildParameterObject();
    juce::StringArray keys;
    for (const auto& property : params.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    // A dynamic object lists its properties in the order they were set, so this one comparison
    // covers the names, their number and their order.
    EXPECT_EQ (keys.joinIntoString (","), "inputType,genre,chordTempo,numBars,structure,loopDurationSeconds,energy,"
                                          "chordPattern,bassPattern,precomputedChords");

    EXPECT_EQ (params["inputType"].toString(), "Chords");
    EXPECT_EQ (params["genre"].toString(), "Trap");
    EXPECT_TRUE (params["chordTempo"].isDouble());
    EXPECT_DOUBLE_EQ ((double) params["chordTempo"], 120.0);
    EXPECT_TRUE (params["numBars"].isInt());
    // The loop of 8 s at 120 BPM is 8 * 120 / 240 = 4 bars. The number type is checked as well as
    // the value, as a var keeps int and double apart.
    EXPECT_EQ ((int) params["numBars"], 4);
    EXPECT_EQ (params["structure"].toString(), "Loop");
    EXPECT_DOUBLE_EQ ((double) params["loopDurationSeconds"], 8.0);
    EXPECT_EQ (params["energy"].toString(), "High");
    EXPECT_EQ (params["chordPattern"].toString(), "Stabs");
    EXPECT_EQ (params["bassPattern"].toString(), "Rolling");
    EXPECT_EQ (params["precomputedChords"].size(), 4) << "the chord past the loop's end is not sent";

    // A song: ten times the loop, the bars as they are; no chords: no key at all, and Melody.
    p.getStructureSelector().setSelectedIndex (1);
    // An empty lane has two effects: detection falls to melody, and the chord key is left out
    // instead of being sent as an empty list.
    roll.setChordSegments ({});
    p.autoDetectInputType();
    const auto song = p.buildParameterObject();
    EXPECT_EQ (song["structure"].toString(), "Song");
    // The bar count still describes the recorded loop; the tenfold length of a song shows in
    // loopDurationSeconds alone, 10 * 8 = 80.
    EXPECT_EQ ((int) song["numBars"], 4);
    EXPECT_DOUBLE_EQ ((double) song["loopDurationSeconds"], 80.0);
    EXPECT_EQ (song["inputType"].toString(), "Melody");
    EXPECT_FALSE (song.hasProperty ("precomputedChords"));
}

TEST_F (ArrangerPanelTest, chordsAreClippedAndReBasedToALoopThatStartsAtBarTwo)
{
    // Bars of 2 s at 120 BPM: the loop [2, 8] starts at bar 2.
    auto& p = open();
    roll.setLoopRegion (2.0, 8.0);
    const auto params = p.buildParameterObject();
    const auto* chords = params["precomputedChords"].getArray();
    ASSERT_NE (chords, nullptr);

    struct Expected
    {
        int root;
        const char* type;
        double start, end;
    };
    // Times are shifted by the loop start: F at 2 to 4 s becomes 0 to 2. The C chord ends just
    // where the loop begins and the fifth chord starts after its end, so neither is sent.
    const Expected expected[] = { { 5, "Major", 0.0, 2.0 }, { 7, "Major", 2.0, 4.0 }, { 9, "Minor", 4.0, 6.0 } };
    ASSERT_EQ (chords->size(), 3) << juce::JSON::toString (params);
    for (int i = 0; i < 3; ++i)
    {
        const auto& chord = chords->getReference (i);
        EXPECT_EQ ((int) chord["root"], expected[i].root) << i;
        EXPECT_EQ (chord["type"].toString(), expected[i].type) << i;
        EXPECT_DOUBLE_EQ ((double) chord["startTime"], expected[i].start) << i;
        EXPECT_DOUBLE_EQ ((double) chord["endTime"], expected[i].end) << i;
    }
    EXPECT_EQ ((int) params["numBars"], 3);
    EXPECT_DOUBLE_EQ ((double) params["loopDurationSeconds"], 6.0);

    // Cut at both ends, and a sliver at the start is dropped.
    const auto cut = clipChordsToLoop ({ segment (1.0, 6.0, 0, "Major"), segment (1.0, 2.00005, 4, "Minor") },
                                       2.0, 4.0);
    // The first chord, 1 to 6 s, is cut to 2 to 4 s and shifted to 0 to 2. The second has 0.00005
    // s left inside the loop, too little to keep.
    ASSERT_EQ (cut.size(), 1);
    EXPECT_DOUBLE_EQ ((double) cut[0]["startTime"], 0.0);
    EXPECT_DOUBLE_EQ ((double) cut[0]["endTime"], 2.0);
}

TEST_F (ArrangerPanelTest, roleWordsRouteTracksToReceiversByName)
{
    struct Case
    {
        const char* track;
        const char* receiver;
        bool fits;
    };
    // Names match whatever their case, and a role word may be just a part of the name. "Perc Lead"
    // suits drums through its first word, while "Lead" serves both melody and motif.
    const Case cases[] = {
        { "Band: Bass", "bass 1", true },
        { "Band: Drums", "DRUMS", true },
        { "Band: Drums", "Perc Lead", true },
        { "Band: Chords", "Keys & Pads", true },
        { "Band: Chords", "PADS", true },
        { "Band: Melody", "Lead", true },
        { "Band: Melody", "Synth", true },
        { "Band: Motif", "Lead", true },
        { "Band: Motif", "motif", true },
        { "Band: Bass", "Keys & Pads", false },
        { "Band: Melody", "Keys & Pads", false },
        { "Band: Motif", "Strings", false },
        { "Band: Drums", "bass 1", false },
        { "Band: Chords", "Strings", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ArrangerPanel::trackFitsReceiver (c.track, c.receiver), c.fits) << c.track << " -> " << c.receiver;

    auto& p = open();
    // Plays the receivers' side. The panel is not handed this object, yet autoRouteTracks finds
    // the slots registered through it.
    SharedRegistry receiverSide;
    ASSERT_GE (receiverSide.registerSlot ("Strings", "receiver-strings", false), 0);
    ASSERT_GE (receiverSide.registerSlot ("bass 1", "receiver-bass", false), 0);
    ASSERT_GE (receiverSide.registerSlot ("DRUMS", "receiver-drums", false), 0);
    ASSERT_GE (receiverSide.registerSlot ("Keys & Pads", "receiver-keys", false), 0);

    juce::Array<Generation> tracks;
    for (const auto* name : { "Original", "Chords", "Melody", "Bass", "Motif", "Drums" })
    {
        Generation g;
        g.transformationType = juce::String ("Band: ") + name;
        // Marks a target set beforehand: a track that finds no fitting receiver has to keep it and
        // not be emptied.
        g.targetReceiverUuid = "kept";
        tracks.add (g);
    }
    // With the word chords in its name this track would fit "Keys & Pads", so the test shows that
    // the original is excluded and not merely unmatched.
    tracks.getReference (0).transformationType = "Band: Original chords";   // the original is never routed

    p.autoRouteTracks (tracks);
    // None of the four receivers has a word for melody or motif, so those two keep their old
    // target.
    const char* const expected[] = { "kept", "receiver-keys", "kept", "receiver-bass", "kept", "receiver-drums" };
    for (int i = 0; i < tracks.size(); ++i)
        EXPECT_EQ (tracks[i].targetReceiverUuid, expected[i]) << tracks[i].transformationType;
}

//==============================================================================
TEST_F (ArrangerPanelTest, generateMakesFiveSelectedTracksRoutesThemAndArmsTheFirst)
{
    auto& p = open();
    SharedRegistry receiverSide;
    ASSERT_GE (receiverSide.registerSlot ("Bass 1", "receiver-bass", false), 0);
    ASSERT_GE (receiverSide.registerSlot ("Drums", "receiver-drums", false), 0);
    ASSERT_GE (receiverSide.registerSlot ("Keys", "receiver-keys", false), 0);

    // An earlier generation that was selected for play is not afterwards.
    Generation earlier;
    earlier.id = "0123456789abcdef0123456789abcdef";
    earlier.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    earlier.isSelectedForPlay = true;
    // Added before the run, so it takes index 0 and the new tracks follow from index 1.
    processor->getGenerationManager().addGeneration (earlier);

    p.generate();
    // Checked before the message loop runs: the lock, the text and the status have to be set by
    // the time generate returns.
    EXPECT_FALSE (p.getGenerateButton().isEnabled());
    EXPECT_EQ (p.getGenerateButton().getText(), "Generating...");
    EXPECT_EQ (p.getStatusLabel().getText(), "Generating 4-bar arrangement...");

    ASSERT_TRUE (waitForLog ("ArrangerPanel: Received")) << readLog();
    EXPECT_TRUE (p.getGenerateButton().isEnabled());
    EXPECT_EQ (p.getGenerateButton().getText(), "Generate Band (5 tracks)");

    const auto& all = processor->getGenerationManager().getGenerations();
    // The earlier generation and five new tracks: a run adds to the list and does not replace what
    // is there.
    ASSERT_EQ (all.size(), 6) << readLog();
    EXPECT_FALSE (all[0].isSelectedForPlay);

    std::map<juce::String, juce::String> targets;
    for (int i = 1; i < all.size(); ++i)
    {
        const auto& track = all.getReference (i);
        EXPECT_TRUE (track.transformationType.startsWith ("Band: ")) << track.transformationType;
        EXPECT_EQ (track.algorithmName, "arranger");
        EXPECT_TRUE (track.isSelectedForPlay);
        // Four bars at the tempo the tracks were made for; using the first track's tempo for the
        // whole band also checks that they loop together.
        EXPECT_DOUBLE_EQ (track.loopEndTime, 4 * 240.0 / all[1].generationTempo);
        targets[track.transformationType] = track.targetReceiverUuid;
    }
    EXPECT_EQ (targets["Band: Bass"], "receiver-bass");
    EXPECT_EQ (targets["Band: Drums"], "receiver-drums");
    EXPECT_EQ (targets["Band: Melody"], "") << "no receiver name fits a melody";
    EXPECT_EQ (targets["Band: Original"], "");

    // Index 1 is the first track of this run; the earlier generation at index 0 must not be armed
    // in its place.
    EXPECT_EQ (processor->copyLastArmedGenerationId(), all[1].id);
    EXPECT_TRUE (p.getStatusLabel().getText().endsWith (juce::String::fromUTF8 (" tracks generated \xe2\x80\x94 click Play Selected to preview")));
    EXPECT_TRUE (readLog().contains ("ArrangerPanel: 5 tracks, 4 bars, loopEnd="));
}

TEST_F (ArrangerPanelTest, aSongOfAFourBarLoopIsFortyBarsLong)
{
    auto& p = open (R"({"algorithms": {"arranger": {"structure": 1}}})");
    EXPECT_EQ (p.getGenerateButton().getText(), "Generate Song (5 tracks)");

    p.generate();
    // Ten sub-phases, each as long as the 4-bar loop, make 40 bars.
    EXPECT_EQ (p.getStatusLabel().getText(), "Generating 40-bar arrangement (10 sub-phases)...");
    ASSERT_TRUE (waitForLog ("ArrangerPanel: Received")) << readLog();
    EXPECT_EQ (p.getGenerateButton().getText(), "Generate Song (5 tracks)");

    const auto& tracks = processor->getGenerationManager().getGenerations();
    ASSERT_EQ (tracks.size(), 5) << readLog();
    for (const auto& track : tracks)
    {
        // The loop end covers the whole song of 40 bars, while the parameters keep the 4 bars of
        // the source loop next to its tenfold duration of 80 s.
        EXPECT_DOUBLE_EQ (track.loopEndTime, 40 * 240.0 / tracks[0].generationTempo) << track.transformationType;
        EXPECT_DOUBLE_EQ ((double) track.parameters["loopDurationSeconds"], 80.0);
        EXPECT_EQ ((int) track.parameters["numBars"], 4);
    }
}

TEST_F (ArrangerPanelTest, tracksWithoutATempoLoopAsAtOneHundredTwenty)
{
    auto& p = open();
    processor->setRecordingTempo (120.0);

    juce::Array<Generation> tracks;
    for (const auto* name : { "Original", "Bass" })
    {
        Generation g;
        g.id = juce::Uuid().toString().removeCharacters ("-");
        g.transformationType = juce::String ("Band: ") + name;
        // Dividing by this tempo would give an endless loop, so the loop end has to be worked out
        // as at 120 BPM.
        g.generationTempo = 0.0;
        tracks.add (g);
    }
    // Hands the tracks straight to the step that follows a run, so there is no job to wait for.
    p.handleResults (tracks);

    const auto& all = processor->getGenerationManager().getGenerations();
    ASSERT_EQ (all.size(), 2);
    for (const auto& track : all)
    {
        // The roll's loop is 4 bars at the recording tempo of 120, so the result is 4 * 240 / 120
        // = 8 s.
        EXPECT_DOUBLE_EQ (track.loopEndTime, 8.0);
        EXPECT_TRUE (std::isfinite (track.loopEndTime));
    }
    // Both tracks are in the manager, yet the status counts 0; neither holds any MIDI events.
    EXPECT_EQ (p.getStatusLabel().getText(), juce::String::fromUTF8 ("0 tracks generated \xe2\x80\x94 click Play Selected to preview"));
}

//==============================================================================
TEST_F (ArrangerPanelTest, regenerateTrackRefusesWhatItCannotMake)
{
    // The prefix is recognised in either case and the rest is trimmed of spaces. Without the
    // prefix the name is empty, which regenerateTrack treats as an unknown track.
    EXPECT_EQ (ArrangerPanel::trackNameOf ("band: Bass"), "Bass");
    EXPECT_EQ (ArrangerPanel::trackNameOf ("Band:   Drums  "), "Drums");
    EXPECT_EQ (ArrangerPanel::trackNameOf ("Chords"), "");

    auto& p = open();
    auto& manager = processor->getGenerationManager();
    const auto original = bandTrack ("Band: Original", 120.0, 8.0);
    const auto plain = bandTrack ("Chords", 120.0, 8.0);
    manager.addGeneration (original);
    manager.addGeneration (plain);

    p.regenerateTrack ("ffffffffffffffffffffffffffffffff");
    p.regenerateTrack (original.id);
    p.regenerateTrack (plain.id);
    const auto log = readLog();
    EXPECT_TRUE (log.contains ("ArrangerPanel::regenerateTrack: generation not found: ffffffff"));
    // Two refusals for two reasons: one track is the original, the other lacks the prefix. The id
    // that was not found has its own message and is not counted here.
    EXPECT_EQ (countOccurrences (log, "ArrangerPanel::regenerateTrack: cannot regen Original or unknown track type"), 2);

    // Emptied after the calls above, so that their refusals cannot be put down to a missing
    // recording. The bass track made next is a valid one and leaves the recording as the reason.
    processor->setRecording ({});
    const auto bass = bandTrack ("Band: Bass", 120.0, 8.0);
    manager.addGeneration (bass);
    p.regenerateTrack (bass.id);
    EXPECT_TRUE (readLog().contains ("ArrangerPanel::regenerateTrack: no recorded MIDI available"));
}

TEST_F (ArrangerPanelTest, regenerateTrackReplacesOnlyTheMidiAndKeepsTheLoopInBeats)
{
    auto& p = open();
    auto& manager = processor->getGenerationManager();
    // The lower-case prefix is deliberate: such a track must be accepted and keep its type as it
    // was written.
    const auto bass = bandTrack ("band: Bass", 120.0, 8.0);
    manager.addGeneration (bass);
    // Differs from the track's own tempo of 120, so that the new MIDI is made for 100 BPM and the
    // loop end has to be rescaled.
    processor->setHostTempo (100.0);

    p.regenerateTrack (bass.id);
    ASSERT_TRUE (waitForLog ("ArrangerPanel::regenerateTrack: updated " + bass.id.substring (0, 8))) << readLog();

    const auto* after = manager.findGeneration (bass.id);
    ASSERT_NE (after, nullptr);
    EXPECT_GT (after->midi.getNumEvents(), 2) << "the bass line was not replaced";
    EXPECT_DOUBLE_EQ (after->generationTempo, 100.0);
    // The loop of 8 s at 120 BPM is 16 beats; at 100 BPM these last 8 * 120 / 100 = 9.6 s.
    EXPECT_NEAR (after->loopEndTime, 9.6, 1e-9);
    EXPECT_EQ (after->transformationType, "band: Bass");
    EXPECT_EQ (after->filename, bass.filename);
    EXPECT_EQ (after->targetReceiverUuid, "receiver-bass");
    EXPECT_TRUE (after->isSelectedForPlay);
    EXPECT_TRUE (after->isFavorite);
    EXPECT_EQ (after->parameters["genre"].toString(), "House");
    EXPECT_TRUE (readLog().contains ("Arranger: Single-track regen 'Bass' OK"));
}

TEST_F (ArrangerPanelTest, aGenerationDeletedWhileItsTrackIsMadeIsNotReportedAsUpdated)
{
    auto& p = open();
    auto& manager = processor->getGenerationManager();
    auto drums = bandTrack ("Band: Drums", 120.0, 8.0);
    // bandTrack marks its generations as favourites; this one is unmarked before it is added and
    // then deleted.
    drums.isFavorite = false;
    manager.addGeneration (drums);

    p.regenerateTrack (drums.id);
    // The message loop has not run since the request, so the entry disappears before the finished
    // track can be put into it.
    manager.deleteGeneration (drums.id);

    ASSERT_TRUE (waitForLog ("ArrangerPanel::regenerateTrack: generation gone, nothing updated: " + drums.id.substring (0, 8)))
        << readLog();
    EXPECT_FALSE (readLog().contains ("ArrangerPanel::regenerateTrack: updated"));
    EXPECT_EQ (manager.findGeneration (drums.id), nullptr);
}

TEST_F (ArrangerPanelTest, closingTheTabWhileATrackIsMadeDropsTheUpdate)
{
    auto& p = open();
    auto& manager = processor->getGenerationManager();
    const auto motif = bandTrack ("Band: Motif", 120.0, 8.0);
    manager.addGeneration (motif);
    // Read from the manager's entry, which is the one an update would change.
    const auto before = manager.findGeneration (motif.id)->midi.getNumEvents();

    p.regenerateTrack (motif.id);
    panel.reset();   // waits for the job; its update finds no tab
    // Gives a late update the chance to run; without this the checks below would pass simply
    // because it was still queued.
    runMessageLoopFor (100);

    EXPECT_FALSE (readLog().contains ("ArrangerPanel::regenerateTrack: updated"));
    EXPECT_EQ (manager.findGeneration (motif.id)->midi.getNumEvents(), before);
}
