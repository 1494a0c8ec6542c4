#include "tests/generator/MessageLoop.h"
#include "tests/generator/SimulatedHost.h"
#include "tests/generator/TranscriptionTestSupport.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double hostRate = 44100.0;
    constexpr int blockSize = 512;

    const juce::String midiBadge = juce::CharPointer_UTF8 ("\xe2\x97\x8f MIDI");

    /** C major, then A minor: what the player plays into the generator (seconds from the take's
        start; the first chord sounds at the first recorded sample). */
    std::vector<TestNote> performance()
    {
        return { { 60, 0.0, 1.9 }, { 64, 0.0, 1.9 }, { 67, 0.0, 1.9 }, { 57, 2.0, 3.8 }, { 60, 2.0, 3.8 }, { 64, 2.0, 3.8 } };
    }

    /** Runs exactly totalSeconds of blocks, delivering the notes (seconds from the take's start)
        as host MIDI; the blocks begin fromSeconds into the take. Returns every note-on the
        generator sent, at absolute sample positions. */
    std::vector<std::pair<juce::int64, int>> play (SimulatedHost& host, const std::vector<TestNote>& notes,
                                                   double totalSeconds, double fromSeconds = 0.0)
    {
        const auto input = makeTake (notes, hostRate);
        const auto first = (juce::int64) std::llround (fromSeconds * hostRate);
        const auto end = first + (juce::int64) std::llround (totalSeconds * hostRate);
        std::vector<std::pair<juce::int64, int>> noteOns;

        for (auto done = first; done < end;)
        {
            const auto n = (int) juce::jmin<juce::int64> (blockSize, end - done);
            const auto blockStart = host.elapsedSamples;

            juce::MidiBuffer block;
            for (const auto metadata : input)
                if (metadata.samplePosition >= done && metadata.samplePosition < done + n)
                    block.addEvent (metadata.getMessage(), (int) (metadata.samplePosition - done));

            for (const auto metadata : host.run (n, block))
                if (metadata.getMessage().isNoteOn())
                    noteOns.push_back ({ blockStart + metadata.samplePosition, metadata.getMessage().getNoteNumber() });

            done += n;
        }

        return noteOns;
    }

    void pressRecord (LeftPanel& panel)
    {
        panel.recordButton.mouseDown (guitest::makeMouseEvent (panel.recordButton, { 27.0f, 27.0f }));
        panel.recordButton.mouseUp (guitest::makeMouseEvent (panel.recordButton, { 27.0f, 27.0f }));
    }

    /** Blocks of a sine with the notes (samples from the take's start) as host MIDI, for seconds. */
    void playWithAudio (SimulatedHost& host, const juce::MidiBuffer& notes, double seconds, float level = 0.2f)
    {
        for (int start = 0; start < (int) (seconds * hostRate); start += blockSize)
        {
            host.midi.clear();
            for (const auto metadata : notes)
                if (metadata.samplePosition >= start && metadata.samplePosition < start + blockSize)
                    host.midi.addEvent (metadata.getMessage(), metadata.samplePosition - start);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    host.audio.setSample (c, i, level * (float) std::sin (0.06 * (start + i)));
            host.processor.processBlock (host.audio, host.midi);
            host.advance (blockSize);
        }
    }

    double lastEventSeconds (const juce::MidiBuffer& midi)
    {
        return midi.getLastEventTime() / hostRate;
    }
}

class InputRecordingTest : public InputPanelFixture
{
protected:
    void beforeStart() override { writeConfig (R"({ "autoRecordOnPlay": false })"); }

    /** The roll is the padded take; its loop ends at the bar line after the last note. */
    void expectTakeShownAndKept (LeftPanel& panel, double paddedSeconds, double loopSeconds, double tempo)
    {
        EXPECT_EQ (processor->getRecorder().getState(), RecordState::stopped);
        EXPECT_FALSE (panel.recordButton.isRecording());

        auto& roll = panel.inputRoll;
        EXPECT_NEAR (roll.getLengthSeconds(), paddedSeconds, 1e-6);
        EXPECT_NEAR (roll.getLoopStart(), 0.0, 1e-9);
        EXPECT_NEAR (roll.getLoopEnd(), loopSeconds, 1e-4);
        EXPECT_FALSE (roll.isLiveView());
        EXPECT_EQ (roll.getNotes().size(), 6);

        ASSERT_TRUE (roll.hasChordSegments());
        EXPECT_EQ (roll.getChordSegments().front().displayName, "Cmaj");
        EXPECT_EQ (roll.getChordSegments().back().displayName, "Am");

        // Kept with the plug-in's state, and in the history.
        EXPECT_NEAR (processor->getRecordingDuration(), paddedSeconds, 1e-6);
        EXPECT_NEAR (processor->getInputLoopEnd(), loopSeconds, 1e-4);
        const auto history = SettingsManager::getInstance().getMidiHistory();
        ASSERT_EQ (history.size(), 1);
        EXPECT_EQ (history[0].source, "Recording");
        EXPECT_EQ (history[0].noteCount, 6);
        EXPECT_NEAR (history[0].tempo, tempo, 1e-9);

        // The info line's full length is the take's last event, not the padded length.
        EXPECT_NEAR (panel.getInfoLine().getFullLengthMs(), lastEventSeconds (roll.getSourceMidi()) * 1000.0, 1e-6);
        EXPECT_NEAR (panel.getInfoLine().getLoopLengthMs(), loopSeconds * 1000.0, 1e-1);
        EXPECT_TRUE (panel.playButton.isActive());
        EXPECT_EQ (panel.getSourceBadge().getText(), midiBadge);
        EXPECT_TRUE (panel.getSourceBadge().isVisible());
        EXPECT_FALSE (panel.getHintLabel().isVisible());
    }
};

TEST_F (InputRecordingTest, toggleRecording_recordingFromTheHostMakesAPaddedTakeWithItsChordLaneAndHistoryEntry)
{
    // The notes end at 3.8 s: two bars at either tempo.
    struct Case
    {
        double bpm, takeSeconds, paddedSeconds, loopSeconds;
    };
    const Case cases[] = {
        { 120.0, 3.9, 5.0, 4.0 },                          // two-beat unit of 1 s
        { 90.0, 4.0, 5.0 + 1.0 / 3.0, 5.0 + 1.0 / 3.0 },   // unit of 1.333 s
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        restartWithFreshSettings();
        SimulatedHost host (*processor, hostRate, blockSize);
        host.head.bpm = c.bpm;
        host.run (blockSize);   // the host reports its tempo

        auto& panel = makePanel();
        pressRecord (panel);
        ASSERT_EQ (processor->getRecorder().getState(), RecordState::recording);
        ASSERT_TRUE (panel.inputRoll.isLiveView());

        play (host, performance(), c.takeSeconds);
        runMessageLoopFor (60);   // the live roll follows the take
        EXPECT_EQ (panel.inputRoll.getNotes().size(), 6);

        pressRecord (panel);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == midiBadge; }));
        expectTakeShownAndKept (panel, c.paddedSeconds, c.loopSeconds, c.bpm);
    }
}

TEST_F (InputRecordingTest, onRecorderStateChanged_withAutoRecordOnTheHostsStartAndStopMakeTheSameTake)
{
    SimulatedHost host (*processor, hostRate, blockSize);
    auto& panel = makePanel();
    auto& toggle = panel.getAutoRecordToggle();
    toggle.mouseDown (guitest::makeMouseEvent (toggle, { 5.0f, 5.0f }));
    ASSERT_TRUE (processor->isAutoRecordOnPlay());

    host.head.playing = true;
    play (host, performance(), 0.5);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.recordButton.isRecording(); }));
    EXPECT_TRUE (panel.inputRoll.isLiveView());
    EXPECT_FALSE (panel.getSourceBadge().isVisible());

    play (host, performance(), 3.4, 0.5);   // the rest of the 3.9 s take

    host.head.playing = false;
    host.run (blockSize);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == midiBadge; }));

    // The block that saw the host stop is not part of the take: 3.9 s, padded to 5, looping its two bars.
    expectTakeShownAndKept (panel, 5.0, 4.0, 120.0);

    // The next window restores the same take and region from the processor.
    auto& reopened = makePanel();
    EXPECT_NEAR (reopened.inputRoll.getLengthSeconds(), 5.0, 1e-6);
    EXPECT_NEAR (reopened.inputRoll.getLoopEnd(), 4.0, 1e-4);
    EXPECT_TRUE (reopened.inputRoll.hasChordSegments());
}

TEST_F (InputRecordingTest, onRecorderStateChanged_aTakeLoopsOverItsNotesBarsHoweverLongTheTransportRan)
{
    SimulatedHost host (*processor, hostRate, blockSize);
    auto& panel = makePanel();
    auto& toggle = panel.getAutoRecordToggle();
    toggle.mouseDown (guitest::makeMouseEvent (toggle, { 5.0f, 5.0f }));

    // Four bars of chords (the last ends at 7.8 s), and the host's transport runs on to 30 s.
    auto fourBars = performance();
    for (const auto& note : performance())
        fourBars.push_back ({ note.pitch, note.startSeconds + 4.0, note.endSeconds + 4.0 });

    host.head.playing = true;
    play (host, fourBars, 30.0);
    host.head.playing = false;
    host.run (blockSize);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == midiBadge; }));

    auto& roll = panel.inputRoll;
    EXPECT_GE (roll.getLengthSeconds(), 30.0);
    EXPECT_NEAR (roll.getLoopStart(), 0.0, 1e-9);
    EXPECT_NEAR (roll.getLoopEnd(), 8.0, 1e-4);
    EXPECT_NEAR (processor->getInputLoopEnd(), 8.0, 1e-4);
    const auto line = panel.getInfoLine().getDisplayText (0.0);
    EXPECT_TRUE (line.endsWith ("Loop: 4.0 bars")) << line;

    // The roll keeps the rest of the take: the user can still make the loop longer.
    roll.nudgeLoopHandle (false, 4.0);
    EXPECT_NEAR (roll.getLoopEnd(), 10.0, 1e-4);
    EXPECT_NEAR (processor->getInputLoopEnd(), 10.0, 1e-4);
}

TEST_F (InputRecordingTest, onRecorderStateChanged_aTakeWithoutNotesLeavesTheInputAsItWas)
{
    SimulatedHost host (*processor, hostRate, blockSize);
    auto& panel = makePanel();
    std::vector<juce::String> notices;
    panel.onStatusNotice = [&] (const juce::String& text) { notices.push_back (text); };
    auto& toggle = panel.getAutoRecordToggle();
    toggle.mouseDown (guitest::makeMouseEvent (toggle, { 5.0f, 5.0f }));

    host.head.playing = true;
    play (host, performance(), 3.9);
    host.head.playing = false;
    play (host, {}, 0.5);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == midiBadge; }));
    const auto take = eventsOf (processor->getRecorder().getRecorded());
    const auto length = panel.inputRoll.getLengthSeconds();
    const auto loopEnd = panel.inputRoll.getLoopEnd();
    EXPECT_TRUE (notices.empty());

    // The host plays on past the region, by automatic recording and then by hand: nothing arrives.
    for (const bool byHand : { false, true })
    {
        SCOPED_TRACE (byHand ? "by hand" : "automatic");
        notices.clear();
        panel.getSourceBadge().setText ({}, juce::dontSendNotification);
        host.head.playing = ! byHand;
        if (byHand)
            pressRecord (panel);
        play (host, {}, 6.0);
        ASSERT_EQ (processor->getRecorder().getState(), RecordState::recording);
        if (byHand)
            pressRecord (panel);
        host.head.playing = false;
        play (host, {}, 0.5);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == midiBadge; }));
        runMessageLoopFor (50);

        EXPECT_EQ (eventsOf (processor->getRecorder().getRecorded()), take);
        EXPECT_EQ (panel.inputRoll.getNotes().size(), 6);
        EXPECT_NEAR (panel.inputRoll.getLengthSeconds(), length, 1e-6);
        EXPECT_NEAR (panel.inputRoll.getLoopEnd(), loopEnd, 1e-6);
        EXPECT_NEAR (processor->getInputLoopEnd(), loopEnd, 1e-6);
        EXPECT_NEAR (processor->getRecordingDuration(), length, 1e-6);
        EXPECT_FALSE (panel.recordButton.isRecording());
        EXPECT_TRUE (panel.playButton.isActive());
        ASSERT_FALSE (notices.empty());
        EXPECT_EQ (notices.back(), LeftPanel::emptyTakeNotice);
        EXPECT_EQ (SettingsManager::getInstance().getMidiHistory().size(), 1);
    }
}

TEST_F (InputRecordingTest, getInfoLine_whileRecordingFollowsTheHostsTempo)
{
    SimulatedHost host (*processor, hostRate, blockSize);
    host.head.bpm = 120.0;
    host.run (blockSize);
    auto& panel = makePanel();
    pressRecord (panel);
    ASSERT_TRUE (panel.getInfoLine().isTimerRunning());

    // The host changes tempo mid-take: the line's next tick counts in the new one.
    host.head.bpm = 90.0;
    play (host, performance(), 1.0);
    panel.getInfoLine().timerCallback();
    EXPECT_DOUBLE_EQ (panel.getInfoLine().getTempo(), 90.0);
    const auto line = panel.getInfoLine().getDisplayText (panel.getInfoLine().getStartTimeMs() + 8000.0);
    EXPECT_TRUE (line.startsWith ("Full: 3.0 bars")) << line << " (8 s at 90 BPM)";
}

TEST_F (InputRecordingTest, playInput_theInputsLoopPlaysInTimeWithTheHost)
{
    SimulatedHost host (*processor, hostRate, blockSize);
    host.run (blockSize);
    auto& panel = makePanel();
    bool stoppedCallback = false;
    panel.onInputPlaybackStopped = [&] { stoppedCallback = true; };

    pressRecord (panel);
    guitest::click (panel.playButton);   // ignored while recording
    EXPECT_FALSE (processor->isRecStartPending());
    play (host, performance(), 3.9);
    pressRecord (panel);
    runMessageLoopFor (50);

    // The host plays from the middle of a bar; the loop waits for the next bar line.
    host.head.ppq = 3.0;
    host.head.playing = true;
    guitest::click (panel.playButton);
    EXPECT_TRUE (processor->isRecStartPending());
    EXPECT_TRUE (panel.playButton.isShowingPlaying());

    const auto startSample = host.elapsedSamples;
    const auto noteOns = play (host, {}, 12.0);

    std::vector<juce::int64> cOnsets;
    for (const auto& [sample, pitch] : noteOns)
        if (pitch == 67)   // only in the first chord
            cOnsets.push_back (sample - startSample);

    ASSERT_GE (cOnsets.size(), 2u);
    const auto samplesPerQuarter = hostRate * 60.0 / 120.0;
    const auto firstPpq = 3.0 + (double) cOnsets[0] / samplesPerQuarter;
    EXPECT_GE (firstPpq, 4.0);
    EXPECT_LT (firstPpq, 4.15);   // inside the bar window of the next bar

    // Every pass is the take's loop, its two bars: 4 s at the host's tempo.
    for (size_t i = 1; i < cOnsets.size(); ++i)
        EXPECT_NEAR ((double) (cOnsets[i] - cOnsets[i - 1]), 4.0 * hostRate, 1.0);

    guitest::click (panel.playButton);
    host.run (blockSize);
    EXPECT_FALSE (processor->getRecMidiEngine().playing.load());
    EXPECT_FALSE (processor->isRecStartPending());
    EXPECT_TRUE (stoppedCallback);
}

TEST_F (InputRecordingTest, toggleRecording_aTakeWithAudioShowsItsMidiThenTheTranscribedNotesAsAudio)
{
    auto script = std::make_shared<FakeTranscriptionScript>();
    processor->setTranscriptionBackendFactory (fakeBackendFactory (script));
    SimulatedHost host (*processor, hostRate, blockSize);
    host.run (blockSize);
    auto& panel = makePanel();

    const auto take = makeTake (performance(), hostRate);
    const auto recordFirstChord = [&] (float level) {
        pressRecord (panel);
        playWithAudio (host, take, 1.95, level);
        pressRecord (panel);
    };

    script->setGate (false);
    recordFirstChord (0.2f);

    // Until the notes arrive the played MIDI is the input.
    EXPECT_TRUE (processor->isTranscriptionRunning());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == midiBadge; }));
    EXPECT_EQ (panel.inputRoll.getNotes().size(), 3);
    script->setGate (true);

    const juce::String audioBadge = juce::CharPointer_UTF8 ("\xe2\x97\x8f Audio");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == audioBadge; }));
    EXPECT_TRUE (processor->isInputTranscribedAudio());
    ASSERT_EQ (panel.inputRoll.getNotes().size(), 1);
    EXPECT_EQ (panel.inputRoll.getNotes().getFirst().pitch, 60);
    EXPECT_FALSE (panel.inputRoll.hasChordSegments());
    EXPECT_TRUE (panel.getSensitivitySlider().isVisible());
    EXPECT_TRUE (panel.getRangeButton().isVisible());

    // A MIDI take after it (silence on the audio input) takes the transcription controls away.
    recordFirstChord (0.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getSourceBadge().getText() == midiBadge; }));
    runMessageLoopFor (200);
    EXPECT_FALSE (processor->isInputTranscribedAudio());
    EXPECT_EQ (panel.inputRoll.getNotes().size(), 3);
    for (auto* control : std::initializer_list<juce::Component*> { &panel.getSensitivitySlider(), &panel.getAverageLengthSlider(),
                                                                   &panel.getMinimumLengthSlider(), &panel.getScaleCombo(),
                                                                   &panel.getRangeButton() })
        EXPECT_FALSE (control->isVisible());
}

TEST_F (InputRecordingTest, toggleRecording_aTakeWhoseAudioRanPastSixtySecondsSaysItWasCut)
{
    auto script = std::make_shared<FakeTranscriptionScript>();
    processor->setTranscriptionBackendFactory (fakeBackendFactory (script));
    SimulatedHost host (*processor, hostRate, blockSize);
    host.run (blockSize);
    auto& panel = makePanel();
    std::vector<juce::String> notices;
    panel.onStatusNotice = [&] (const juce::String& text) { notices.push_back (text); };

    for (const double seconds : { 59.0, 61.0 })
    {
        SCOPED_TRACE (seconds);
        notices.clear();
        pressRecord (panel);
        playWithAudio (host, makeTake ({ { 60, 0.0, 1.0 } }, hostRate), seconds);
        pressRecord (panel);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->isInputTranscribedAudio() && ! processor->isTranscriptionRunning(); }));
        runMessageLoopFor (50);

        const auto cut = std::find (notices.begin(), notices.end(), LeftPanel::cutTakeNotice) != notices.end();
        EXPECT_EQ (cut, seconds > 60.0);
    }
}
