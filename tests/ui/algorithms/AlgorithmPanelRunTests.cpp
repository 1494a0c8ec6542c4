/*
 * Runs real algorithms through the panel, from the press to the generations that come out. SetUp
 * gives the same two-bar figure to the processor and to a piano roll, then hooks the roll to the
 * panel as its input. Requests finish asynchronously, so a test runs the message loop until the
 * log shows enough "AlgorithmPanel: Received" lines, then reads the generation manager. Those
 * lines add up over a test, so an expected count is a total and not the number for the latest
 * press.
 */
#include "tests/generator/MessageLoop.h"
#include "tests/ui/algorithms/AlgorithmPanelFixture.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/PianoRoll.h"

#include <gtest/gtest.h>

namespace
{
    /** Two bars at 120 BPM of a four-note figure, at the processor's rate. */
    juce::MidiBuffer makeFigure (double sampleRate)
    {
        juce::MidiBuffer midi;
        const int pitches[] = { 60, 64, 67, 72, 71, 67, 64, 62 };
        for (int i = 0; i < 8; ++i)
        {
            // Note i falls on beat i, as a beat lasts 0.5 s at 120 BPM. The last one starts at 3.5
            // s and ends at 3.9 s, inside the 4 s loop.
            const auto start = (int) (i * 0.5 * sampleRate);
            midi.addEvent (juce::MidiMessage::noteOn (1, pitches[i], (juce::uint8) 100), start);
            midi.addEvent (juce::MidiMessage::noteOff (1, pitches[i]), start + (int) (0.4 * sampleRate));
        }
        return midi;
    }

    int countOccurrences (const juce::String& text, const juce::String& needle)
    {
        int count = 0;
        // Resumes one character after the last hit and ends when indexOf returns -1.
        for (auto index = text.indexOf (needle); index >= 0; index = text.indexOf (index + 1, needle))
            ++count;
        return count;
    }
}

// Adds a recording and an input roll to the panel fixture. The panel holds a plain pointer to the
// roll, which works out because the base TearDown destroys the panel while this member still
// exists.
class AlgorithmPanelRun : public AlgorithmPanelFixture
{
protected:
    void SetUp() override
    {
        AlgorithmPanelFixture::SetUp();
        // Event positions are sample counts, so the figure and the roll must use the same rate, or
        // the notes would fall at other times than the loop's seconds.
        const auto rate = processor->getPreparedSampleRate();
        const auto figure = makeFigure (rate);
        processor->setRecording (figure);
        roll.setMidiData (figure, rate, 4.0, 120.0);
        roll.setLoopRegion (0.0, 4.0);
        makePanel();
        // Belongs after makePanel, which replaces the panel; a test that makes another panel has
        // to set the roll again.
        panel->inputRoll = &roll;
    }

    void TearDown() override
    {
        // Let the requests finish before the processor goes.
        runMessageLoopFor (50);
        AlgorithmPanelFixture::TearDown();
    }

    // Selects the card and leaves any other selection alone, so a test that already has a selected
    // card deselects it itself, as the one on failing requests does.
    void selectOnly (const juce::String& id)
    {
        card (id).setSelected (true);
    }

    // Takes the total number of replies since the log began, and returns false if they have not
    // arrived within 30 s.
    bool waitForReceived (int expected)
    {
        return runMessageLoopUntil ([&] { return countOccurrences (readLog(), "AlgorithmPanel: Received") >= expected; },
                                    30000);
    }

    PianoRoll roll;
};

TEST_F (AlgorithmPanelRun, parameterObjectCarriesWhatTheControlsShow)
{
    selectOnly ("acidbass");
    card ("bassfromchord").setSelected (true);
    card ("chord2melody").setSelected (true);
    card ("melodyvariationmarkov").setSelected (true);
    panel->markovDensitySlider.setValue (30, juce::sendNotificationSync);
    panel->c2mDensitySlider.setValue (80, juce::sendNotificationSync);

    const auto params = panel->buildParameterObject ({ "acidbass", "bassfromchord", "chord2melody", "melodyvariationmarkov" });
    EXPECT_EQ (params["slideAmount"].toString(), "30");
    EXPECT_EQ (params["noteDensity"].toString(), "0.50");
    EXPECT_EQ (params["accentPattern"].toString(), "Classic 303");
    // Three of the listed algorithms have a density. Markov's 30 loses to chord2melody's 80
    // although it comes last in the list, so the order of the blocks in buildParameterObject
    // decides, not the order of the ids.
    EXPECT_EQ (params["density"].toString(), "80");   // the later block wins
    EXPECT_EQ (params["octave"].toString(), juce::String::fromUTF8 ("\xe2\x80\x94"));
    EXPECT_EQ (params["octaveEnabled"].toString(), "false");
    // The note range travels as integers, unlike the slider values above, which go as the text
    // shown. 48 is the C2 of the default range.
    EXPECT_TRUE (params["lowNote"].isInt());
    EXPECT_EQ ((int) params["lowNote"], 48);
    EXPECT_EQ ((int) params["variationCount"], 1);
    // Keys of algorithms left out of the list are not sent, and shrinkexpand is not in it.
    EXPECT_FALSE (params.hasProperty ("expansionFactor"));

    panel->octaveChips->setSelectedIndex (3);
    const auto second = panel->buildParameterObject ({ "bassfromchord" });
    // Chip 3 stands for octave 2; with a number chosen, octaveEnabled turns to "true" as well.
    EXPECT_EQ (second["octave"].toString(), "2");
    EXPECT_EQ (second["octaveEnabled"].toString(), "true");
}

TEST_F (AlgorithmPanelRun, aVaryFlagWithThreeVariationsMakesThreeRequests)
{
    selectOnly ("melodyvariationmarkov");   // its Variation row is explored from the start
    panel->countSelector.setCount (3);
    const auto before = processor->getGenerationManager().getNumGenerations();

    panel->generate();
    // The button is locked before generate returns, with the requests still under way; it comes
    // back once the replies are in.
    EXPECT_FALSE (panel->generateButton.isEnabled());
    EXPECT_EQ (panel->generateButton.getText(), "Generating...");

    ASSERT_TRUE (waitForReceived (3));
    // Goes on a little after the third reply, so that a surplus request would show up in the exact
    // count below.
    runMessageLoopFor (100);
    const auto log = readLog();
    EXPECT_EQ (countOccurrences (log, "AlgorithmPanel: Received"), 3);
    EXPECT_TRUE (log.contains ("AlgorithmPanel: Starting generation with 1 algorithms, variationCount=3"));
    EXPECT_TRUE (log.contains ("AlgorithmPanel: Generating 3 variations for melodyvariationmarkov with parameter exploration"));
    EXPECT_TRUE (panel->generateButton.isEnabled());
    EXPECT_EQ (panel->generateButton.getText(), "Generate");
    EXPECT_EQ (processor->getGenerationManager().getNumGenerations(), before + 3);
}

TEST_F (AlgorithmPanelRun, generateWithShrinkExpandAddsGenerationsAndArmsTheFirst)
{
    selectOnly ("shrinkexpand");
    panel->factorVaryToggle.onToggle (false);   // one request for all variations
    panel->countSelector.setCount (2);

    panel->generate();
    ASSERT_TRUE (waitForReceived (1));
    runMessageLoopFor (100);

    const auto log = readLog();
    // Two variations were asked for, but without an explored row they travel in a single request.
    EXPECT_EQ (countOccurrences (log, "AlgorithmPanel: Received"), 1);
    EXPECT_FALSE (log.contains ("with parameter exploration"));
    const auto& generations = processor->getGenerationManager().getGenerations();
    ASSERT_FALSE (generations.isEmpty());
    // Of the generations added by the press, the first in the manager's list is the one armed for
    // playing.
    EXPECT_EQ (processor->copyArmedGenerationId(), generations.getFirst().id);
    for (const auto& generation : generations)
        EXPECT_EQ (generation.parameters["expansionFactor"].toString(), "1.25x");
}

TEST_F (AlgorithmPanelRun, aPressWhoseRequestsAllFailShowsOneMessageWithTheAlgorithmsReason)
{
    // Declared before the redirect, whose callback writes to it, so it is destroyed after the
    // redirect. The callback returns at once and no message window holds up the test.
    std::vector<MessageOverlay::Message> messages;
    MessageOverlay::ScopedRedirect redirect ([&] (const MessageOverlay::Message& m) {
        messages.push_back (m);
        return 1;
    });

    // Two bars cannot be shuffled; with its rows explored, four variations are several requests.
    selectOnly ("chordmelodyshuffle");
    panel->countSelector.setCount (4);
    panel->generate();
    ASSERT_TRUE (waitForReceived (2));
    runMessageLoopFor (300);
    // How many requests an explored run is split into is left open, so the total is counted once
    // the loop has settled and serves as the base for the second press.
    const auto requests = countOccurrences (readLog(), "AlgorithmPanel: Received");
    ASSERT_GT (requests, 1);

    ASSERT_EQ (messages.size(), 1u) << "one message for the press, not one per request";
    EXPECT_EQ (messages[0].title, "Generation Failed");
    EXPECT_EQ (messages[0].text, "No variations were generated.\nNot enough sections to shuffle");
    EXPECT_EQ (messages[0].icon, juce::MessageBoxIconType::WarningIcon);

    // A press that makes something shows nothing.
    messages.clear();
    // The count is still 4 and the shuffle card is still selected at this point; deselecting it
    // next leaves shrinkexpand as the sole algorithm of the second press.
    selectOnly ("shrinkexpand");
    card ("chordmelodyshuffle").setSelected (false);
    panel->generate();
    ASSERT_TRUE (waitForReceived (requests + 1));
    runMessageLoopFor (300);
    EXPECT_TRUE (messages.empty());
}

TEST_F (AlgorithmPanelRun, bypassAddsTheLoopRegionUnchangedAndScalesItsLoop)
{
    processor->getRecorder().setTakeFormat (processor->getPreparedSampleRate(), 120.0);
    const auto before = processor->getGenerationManager().getNumGenerations();
    panel->generateBypass();

    // Bypass runs no algorithm, so its generation is there as soon as the call returns and no
    // waiting is needed.
    const auto& generations = processor->getGenerationManager().getGenerations();
    ASSERT_EQ (generations.size(), before + 1);
    const auto& bypass = generations.getLast();
    EXPECT_EQ (bypass.transformationType, "Bypass (Test)");
    EXPECT_TRUE (bypass.filename.startsWith ("bypass_") && bypass.filename.endsWith (".mid"));
    EXPECT_EQ (bypass.id.length(), 32);
    EXPECT_EQ (bypass.midi.getNumEvents(), roll.getLoopRegionMidi().getNumEvents());
    EXPECT_TRUE (bypass.targetReceiverUuid.isEmpty());
    const auto hostTempo = processor->getHostTempo();
    // The loop keeps its length in beats: 4 s at 120 BPM are 8 beats, which at a host tempo of 100
    // would last 4.8 s. Without a host tempo the 4 s stay as they are.
    EXPECT_NEAR (bypass.loopEndTime, hostTempo > 0.0 ? 4.0 * 120.0 / hostTempo : 4.0, 1e-9);
    EXPECT_TRUE (readLog().contains ("AlgorithmPanel: Created bypass generation (no algorithm processing)"));
}

TEST_F (AlgorithmPanelRun, regenerateInPlaceReplacesTheMidiAndKeepsTheRow)
{
    selectOnly ("shrinkexpand");
    panel->factorVaryToggle.onToggle (false);
    panel->generate();
    ASSERT_TRUE (waitForReceived (1));

    auto& manager = processor->getGenerationManager();
    ASSERT_FALSE (manager.getGenerations().isEmpty());
    // A copy on purpose: the run changes the entry inside the manager, and a reference would show
    // the new values on both sides of the comparisons.
    const auto original = manager.getGenerations().getFirst();
    const auto count = manager.getNumGenerations();

    roll.setLoopRegion (0.0, 2.0);   // the run takes the present loop
    panel->regenerateInPlace ("shrinkexpand", original.id);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return readLog().contains ("Regen complete: updated " + original.id.substring (0, 8)); },
                                      30000));
    EXPECT_EQ (manager.getNumGenerations(), count);
    const auto* updated = manager.findGeneration (original.id);
    ASSERT_NE (updated, nullptr);
    EXPECT_EQ (updated->transformationType, original.transformationType);
    // The stored parameters still describe the first run, although the new MIDI was made from a
    // loop of 2 s.
    EXPECT_EQ (updated->parameters["loopDurationSeconds"].toString(), original.parameters["loopDurationSeconds"].toString());
    EXPECT_LT (updated->midi.getNumEvents(), original.midi.getNumEvents());   // half the input
}

TEST_F (AlgorithmPanelRun, regenerateWithoutInputOrForAMissingIdDoesNothing)
{
    // The id has the right form but belongs to no generation. The second call also lacks the input
    // roll, so both ways out are covered.
    panel->regenerateInPlace ("shrinkexpand", "0123456789abcdef0123456789abcdef");
    panel->inputRoll = nullptr;
    panel->regenerateInPlace ("shrinkexpand", "0123456789abcdef0123456789abcdef");
    runMessageLoopFor (50);
    // The line that announces a regeneration is missing, so both calls returned before starting
    // any work.
    EXPECT_FALSE (readLog().contains ("Regenerate in-place"));
}
