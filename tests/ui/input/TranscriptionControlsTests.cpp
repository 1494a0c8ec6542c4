// The transcription controls: their conversions, the range and scale choices, and on the real
// processor with the real models an imported recording whose slider change converts the kept
// posteriorgrams again.
#include "core/SettingsManager.h"
#include "tests/generator/MessageLoop.h"
#include "tests/generator/TranscriptionTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/input/TranscriptionControlValues.h"

#include <gtest/gtest.h>

namespace tc = transcriptioncontrols;

namespace
{
    // CharPointer_UTF8 marks the bytes as UTF-8, because juce::String reads a plain char pointer
    // as ASCII. The import test waits for the badge to equal this text exactly, so a changed badge
    // makes that wait time out.
    const juce::String audioBadge = juce::CharPointer_UTF8 ("\xe2\x97\x8f Audio");

    juce::File pianoRecording()
    {
        return juce::File (MELVANTA_GENERATOR_TEST_DATA).getChildFile ("c4_e4_g4.wav");
    }

    // Adds two things to the shared panel fixture: a panel whose reported problems are recorded,
    // and one list of the five controls so visibility can be checked for them together.
    class TranscriptionControlsTest : public InputPanelFixture
    {
    protected:
        LeftPanel& makeWatchedPanel()
        {
            auto& panel = makePanel();
            // Only the title is kept; the message text is dropped. Tests can thus wait for a
            // problem to arrive, compare its title, or print the titles when a wait fails.
            panel.onInputProblem = [this] (const juce::String& title, const juce::String&) { problems.add (title); };
            return panel;
        }

        std::vector<juce::Component*> controlsOf (LeftPanel& panel)
        {
            // The pointers are borrowed from the panel, so the list must not be used after that
            // panel is gone.
            return { &panel.getSensitivitySlider(), &panel.getAverageLengthSlider(), &panel.getMinimumLengthSlider(),
                     &panel.getScaleCombo(), &panel.getRangeButton() };
        }

        juce::StringArray problems;
    };
}

TEST (TranscriptionControlValues, conversionsBetweenTheSlidersAndTheTranscribersValues)
{
    struct Split
    {
        double averageBars;
        float split;
    };
    // Length and split run linearly in opposite directions: 0.05 to 1.0 bars maps onto 0.95 down
    // to 0.05. For 0.525 bars that is 0.95 - 0.475 * 0.9 / 0.95 = 0.5. The last two rows lie
    // outside the slider's range and expect the nearest end value.
    const Split splits[] = { { 0.525, 0.5f }, { 1.0, 0.05f }, { 0.05, 0.95f }, { 2.0, 0.05f }, { 0.0, 0.95f } };
    for (const auto& s : splits)
        EXPECT_NEAR (tc::splitFromAverageLength (s.averageBars), s.split, 1.0e-6) << s.averageBars;

    struct Average
    {
        double split, averageBars;
    };
    // The inverse of the table above, with splits of 0.0 and 1.0 held to the same end lengths
    // instead of being extrapolated.
    const Average averages[] = { { 0.5, 0.525 }, { 0.05, 1.0 }, { 0.95, 0.05 }, { 0.0, 1.0 }, { 1.0, 0.05 } };
    for (const auto& a : averages)
        EXPECT_NEAR (tc::averageLengthFromSplit (a.split), a.averageBars, 1.0e-9) << a.split;

    struct Ms
    {
        double bars, tempo;
        float ms;
    };
    // A bar counts as four beats, so ms = bars * 240000 / tempo: 0.25 bars at 90 BPM gives 666.67.
    // A zero or negative tempo has to give the 120 BPM result, 80 ms for 0.04 bars, and not a
    // division by zero or a negative duration.
    const Ms ms[] = { { 0.04, 120.0, 80.0f }, { 0.04, 0.0, 80.0f }, { 0.04, -5.0, 80.0f }, { 0.25, 90.0, 666.6667f }, { 0.5, 240.0, 500.0f } };
    for (const auto& m : ms)
        EXPECT_NEAR (tc::barsToMilliseconds (m.bars, m.tempo), m.ms, 1.0e-3) << m.bars << " bars at " << m.tempo;
}

TEST (TranscriptionControlValues, rangeTextsAndScaleItems)
{
    struct Range
    {
        int preset, low, high;
        const char* text;
        int expectedLow, expectedHigh;
    };
    // Octaves are named so that note 60 is C3, which makes 12 C-1 and 36 C1. Presets 0 to 2 ignore
    // the passed 40 and 50, and preset 3 uses the passed bounds. The unknown preset 5 is labelled
    // Custom but falls back to the full 12 to 120.
    const Range ranges[] = {
        { 0, 40, 50, "Bass (C-1 - B2)", 12, 59 },
        { 1, 40, 50, "Mid (C3 - B4)", 60, 83 },
        { 2, 40, 50, "Full (C-1 - C8)", 12, 120 },
        { 3, 36, 72, "Custom (C1 - C4)", 36, 72 },
        { 5, 40, 50, "Custom (C-1 - C8)", 12, 120 },
    };
    for (const auto& r : ranges)
    {
        EXPECT_EQ (tc::rangeButtonText (r.preset, r.low, r.high), r.text);
        EXPECT_EQ (tc::rangeForPreset (r.preset, r.low, r.high).low, r.expectedLow);
        EXPECT_EQ (tc::rangeForPreset (r.preset, r.low, r.high).high, r.expectedHigh);
    }

    struct Scale
    {
        int id;
        const char* text;
        int root;
        bool minor;
    };
    // Item ids start at 2 and alternate major and minor for each root, so id = 2 + 2 * root + (1
    // if minor). A# Minor is 2 + 20 + 1 = 23.
    const Scale scales[] = { { 2, "C Major", 0, false }, { 3, "C Minor", 0, true }, { 4, "C# Major", 1, false }, { 23, "A# Minor", 10, true }, { 25, "B Minor", 11, true } };
    for (const auto& s : scales)
    {
        EXPECT_EQ (tc::scaleItemText (s.id), s.text);
        EXPECT_EQ (tc::scaleKeyForItem (s.id).root, s.root);
        EXPECT_EQ (tc::scaleKeyForItem (s.id).minor, s.minor);
        // The text must lead back to the same id, so the two directions cannot drift apart.
        EXPECT_EQ (tc::scaleItemForKeyText (s.text), s.id);
    }
    EXPECT_EQ (tc::scaleItemText (1), "None");
    // Unknown key text gives 0, which differs from 1, the id of the real "None" item.
    EXPECT_EQ (tc::scaleItemForKeyText ("H Dorian"), 0);
}

TEST_F (TranscriptionControlsTest, aMidiInputHidesTheControlsAndItsScaleChangeTouchesOnlyTheSettings)
{
    giveProcessorTake (makeTake (blockChords ({ { 61, 65, 68 } }, 2.0)), 120.0, 2.0);
    auto& panel = makeWatchedPanel();

    for (auto* control : controlsOf (panel))
        EXPECT_FALSE (control->isVisible());
    EXPECT_EQ (panel.getRangeButton().getButtonText(), "Full (C-1 - C8)");
    // The tolerance accepts both 0.52 and 0.53, the two hundredths on either side of 0.525.
    EXPECT_NEAR (panel.getAverageLengthSlider().getValue(), 0.525, 0.006);
    EXPECT_EQ (panel.getSensitivitySlider().getTextFromValue (70.0), "70%");

    juce::MidiBuffer before;
    juce::int64 length = 0;
    // Copied before the scale change, so the take can be compared with its earlier state.
    processor->getRecorder().copyRecording (before, length);

    // The synchronous notification runs the change handler before the call returns, so the checks
    // below need no message loop.
    panel.getScaleCombo().setSelectedId (23, juce::sendNotificationSync);   // A# minor
    auto settings = processor->getTranscriptionSettings();
    EXPECT_TRUE (settings.scaleQuantize);
    EXPECT_EQ (settings.scaleKey, 10);
    EXPECT_TRUE (settings.scaleMinor);
    // The store keeps the combo item id, 23, while the processor gets it split into root 10 and
    // the minor flag.
    EXPECT_EQ (SettingsManager::getInstance().getTranscriptionScaleQuantize(), 23);
    EXPECT_EQ (noteOnsOf (takeOf (*processor)), noteOnsOf (before));

    panel.getScaleCombo().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (processor->getTranscriptionSettings().scaleQuantize);
    EXPECT_EQ (SettingsManager::getInstance().getTranscriptionScaleQuantize(), 1);
}

TEST_F (TranscriptionControlsTest, slidersAndTheRangeOverlayReachTheProcessorAndTheStore)
{
    // The minimum length is set in bars but depends on tempo once it is in milliseconds, so the
    // tempo is fixed before the sliders move.
    processor->setHostTempo (120.0);
    auto& panel = makeWatchedPanel();

    panel.getAverageLengthSlider().setValue (1.0, juce::sendNotificationSync);
    panel.getMinimumLengthSlider().setValue (0.25, juce::sendNotificationSync);
    panel.getSensitivitySlider().setValue (40.0, juce::sendNotificationSync);

    auto& store = SettingsManager::getInstance();
    // The 0.0f argument differs from the expected value here and in the next check, so a getter
    // that merely echoed it would fail.
    EXPECT_NEAR (store.getTranscriptionSplitSensitivity (0.0f), 0.05f, 1.0e-6);
    EXPECT_NEAR (store.getTranscriptionMinDuration (0.0f), 0.25f, 1.0e-6);
    EXPECT_EQ (store.getTranscriptionNoteSensitivity(), 40);
    auto settings = processor->getTranscriptionSettings();
    EXPECT_NEAR (settings.splitSensitivity, 0.05f, 1.0e-6);
    // The same sensitivity has two scales: a whole percentage of 40 in the store and the fraction
    // 0.4 in the processor.
    EXPECT_NEAR (settings.noteSensitivity, 0.4f, 1.0e-6);
    EXPECT_NEAR (settings.minDurationBars, 0.25f, 1.0e-4);   // 500 ms at 120 BPM

    // The overlay is expected to become a child of the component that holds the panel, so the
    // panel needs a parent before the button is clicked.
    juce::Component window;
    window.setSize (900, 700);
    window.addAndMakeVisible (panel);
    panel.getRangeButton().triggerClick();
    // triggerClick posts the click as a message, so the overlay can only exist after the loop has
    // run.
    runMessageLoopFor (20);
    auto* overlay = panel.getNoteRangeOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &window);
    ASSERT_TRUE (overlay->onDone);
    // Calling the callback directly stands in for the user closing the overlay. The arguments are
    // low note, high note and preset, and preset 3 makes the two bounds count.
    overlay->onDone (36, 72, 3);

    EXPECT_EQ (panel.getRangeButton().getButtonText(), "Custom (C1 - C4)");
    settings = processor->getTranscriptionSettings();
    EXPECT_EQ (settings.noteRangeLow, 36);
    EXPECT_EQ (settings.noteRangeHigh, 72);
    EXPECT_EQ (store.getTranscriptionNoteRangePreset(), 3);
    EXPECT_EQ (store.getTranscriptionNoteRangeMin(), 36);
    EXPECT_EQ (store.getTranscriptionNoteRangeMax(), 72);

    // A new panel shows what was stored.
    window.removeChildComponent (&panel);
    auto& again = makeWatchedPanel();
    EXPECT_EQ (again.getRangeButton().getButtonText(), "Custom (C1 - C4)");
    // The store holds the split value 0.05, so showing 1.0 bars again depends on the inverse
    // conversion.
    EXPECT_NEAR (again.getAverageLengthSlider().getValue(), 1.0, 1.0e-9);
    EXPECT_NEAR (again.getSensitivitySlider().getValue(), 40.0, 1.0e-9);
}

TEST_F (TranscriptionControlsTest, theInstrumentBuildNeverShowsTheControlsAndAppliesNothing)
{
    // The fixture's panel goes before its processor is replaced, so no panel from the old
    // processor outlives it. The local panel below hides this member's name.
    panel.reset();
    processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::instrument);
    auto& panel = makeWatchedPanel();
    const auto before = processor->getTranscriptionSettings();

    panel.getAverageLengthSlider().setValue (1.0, juce::sendNotificationSync);
    panel.getSensitivitySlider().setValue (20.0, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (processor->getTranscriptionSettings().splitSensitivity, before.splitSensitivity);
    EXPECT_FLOAT_EQ (processor->getTranscriptionSettings().noteSensitivity, before.noteSensitivity);
    // The stored percentage is still 70 although the slider was moved to 20, so the change reached
    // neither the processor nor the settings.
    EXPECT_EQ (SettingsManager::getInstance().getTranscriptionNoteSensitivity(), 70);
    // Visibility is worked out again explicitly, so the controls must stay hidden after a refresh
    // and not just at construction.
    panel.updateTranscriptionControlsVisibility();
    for (auto* control : controlsOf (panel))
        EXPECT_FALSE (control->isVisible());
}

TEST_F (TranscriptionControlsTest, anImportedRecordingIsTranscribedAndASliderChangeConvertsTheKeptPosteriorgrams)
{
    // The factory captures the shared pointer by value, so the test and the backends it creates
    // use the same counters, whichever is destroyed first.
    auto calls = std::make_shared<ModelCalls>();
    processor->setTranscriptionBackendFactory ([calls] { return std::make_unique<CountingModelBackend> (calls); });
    processor->setHostTempo (120.0);
    // The starting take uses 48, 52 and 55, which share no pitch with the recording, so leftover
    // notes cannot pass for a transcription.
    giveProcessorTake (makeTake (blockChords ({ { 48, 52, 55 } }, 2.0)), 120.0, 2.0);
    auto& panel = makeWatchedPanel();
    runMessageLoopFor (50);   // the panel's first hand-over

    // What the roll does with a dropped audio file.
    panel.inputRoll.setTranscribing (true);
    processor->importAudioFile (pianoRecording().getFullPathName());
    // The badge text is the signal that the result has reached the panel. The limit is 60 seconds
    // because real models run, and a timeout prints the recorded problem titles.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == audioBadge; }, 60000))
        << problems.joinIntoString (", ");
    EXPECT_FALSE (panel.inputRoll.isTranscribing());
    EXPECT_EQ (calls->transcribes.load(), 1);

    const std::vector<int> pianoLine { 60, 64, 67 };
    // Reads the roll afresh on each call, so the same check serves after the import and after the
    // second conversion. The comparison is sensitive to note order and to extra notes.
    const auto pitchesInRoll = [&panel] {
        std::vector<int> pitches;
        for (const auto& note : panel.inputRoll.getNotes())
            pitches.push_back (note.pitch);
        return pitches;
    };
    EXPECT_EQ (pitchesInRoll(), pianoLine);
    for (auto* control : controlsOf (panel))
        EXPECT_TRUE (control->isVisible());
    EXPECT_TRUE (panel.playButton.isActive());

    // They stack in the right column of a 400-pixel panel (x 216, 144 wide) below its buttons.
    EXPECT_EQ (panel.getScaleCombo().getBounds(), juce::Rectangle<int> (275, 32, 85, 22));
    EXPECT_EQ (panel.getSensitivitySlider().getBounds(), juce::Rectangle<int> (275, 56, 85, 18));
    EXPECT_EQ (panel.getAverageLengthSlider().getBounds(), juce::Rectangle<int> (275, 76, 85, 18));
    EXPECT_EQ (panel.getMinimumLengthSlider().getBounds(), juce::Rectangle<int> (275, 96, 85, 18));
    EXPECT_EQ (panel.getRangeButton().getBounds(), juce::Rectangle<int> (275, 116, 85, 22));

    const auto history = SettingsManager::getInstance().getMidiHistory();
    ASSERT_FALSE (history.isEmpty());
    EXPECT_EQ (history[0].source, "Audio Import");
    EXPECT_EQ (history[0].name, "c4_e4_g4");

    // A new sensitivity converts the kept posteriorgrams again; the models do not run.
    panel.getSensitivitySlider().setValue (60.0, juce::sendNotificationSync);
    // Both conditions are needed, since the counter alone does not show that the run has ended.
    // The short loop afterwards lets the result reach the panel before the roll is read.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return calls->reconverts.load() == 1 && ! processor->isTranscriptionRunning(); },
                                      60000));
    runMessageLoopFor (50);
    EXPECT_EQ (calls->transcribes.load(), 1);
    EXPECT_NEAR (processor->getTranscriptionSettings().noteSensitivity, 0.6f, 1.0e-6);
    EXPECT_EQ (pitchesInRoll(), pianoLine);
    EXPECT_EQ (panel.getSourceBadge().getText(), audioBadge);
    // Flushed first so that lines still queued by the processor are in the log when it is read.
    processor->flushAudioThreadLog();
    EXPECT_TRUE (readLog().contains ("retranscribeAudio: cached path"));

    // A MIDI input afterwards hides the controls again.
    panel.loadGenerationAsInput (makeTake ({ { 72, 0.0, 1.0 } }), 44100.0, 120.0, 2.0);
    for (auto* control : controlsOf (panel))
        EXPECT_FALSE (control->isVisible());
    EXPECT_TRUE (problems.isEmpty());
}

TEST_F (TranscriptionControlsTest, anAudioFileOverSixtySecondsIsRefusedAndTheInputStays)
{
    const auto longFile = getProductFolder().getChildFile ("long.wav");
    // 61 * 8000 samples at 8000 Hz last 61 seconds, just over the limit, and the low rate keeps
    // the file small.
    ASSERT_TRUE (writeTestWav (longFile, 8000.0, (juce::int64) (61 * 8000), { 0.1f }, true));
    giveProcessorTake (makeTake (blockChords ({ { 48, 52, 55 } }, 2.0)), 120.0, 2.0);
    const auto before = noteOnsOf (takeOf (*processor));
    auto& panel = makeWatchedPanel();

    // Set as if a file had been dropped on the roll, so the later check proves that a refusal also
    // clears the busy state.
    panel.inputRoll.setTranscribing (true);
    processor->importAudioFile (longFile.getFullPathName());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! problems.isEmpty(); }));

    EXPECT_EQ (problems, juce::StringArray ("Audio Import Failed"));
    EXPECT_FALSE (panel.inputRoll.isTranscribing());
    // A refusal must leave no trace: the earlier take keeps its notes, the history gains no entry
    // and the input is not marked as transcribed audio.
    EXPECT_EQ (noteOnsOf (takeOf (*processor)), before);
    EXPECT_TRUE (SettingsManager::getInstance().getMidiHistory().isEmpty());
    EXPECT_FALSE (processor->isInputTranscribedAudio());
}
