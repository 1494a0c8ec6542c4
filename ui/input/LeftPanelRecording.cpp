#include "ui/input/LeftPanel.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "ui/input/InputAnalysis.h"

namespace
{
    constexpr int recordingTimerMs = 33;
}

juce::MidiBuffer LeftPanel::copyTake (juce::int64* lengthSamples) const
{
    juce::MidiBuffer take;
    juce::int64 length = 0;
    processor.getRecorder().copyRecording (take, length);

    if (lengthSamples != nullptr)
        *lengthSamples = length;

    return take;
}

double LeftPanel::takeSecondsOrNone() const
{
    const auto& recorder = processor.getRecorder();
    const auto rate = processor.getPreparedSampleRate();

    if (recorder.getState() == RecordState::idle || ! (rate > 0.0))
        return -1.0;

    return (double) recorder.getLengthSamples() / rate;
}

double LeftPanel::takeLastEventMs() const
{
    // A copy under the recorder's lock: the take may still be closing on the audio thread.
    const auto take = copyTake();
    const auto sampleRate = processor.getPreparedSampleRate();

    if (take.isEmpty() || sampleRate <= 0.0)
        return -1.0;

    return (double) take.getLastEventTime() / sampleRate * 1000.0;
}

double LeftPanel::loopSeconds() const
{
    return inputRoll.getLoopEnd() - inputRoll.getLoopStart();
}

void LeftPanel::showTakeInRoll (double lengthSeconds)
{
    inputRoll.setMidiData (copyTake(), processor.getPreparedSampleRate(), lengthSeconds, processor.getRecorder().getTempo());
    inputRoll.stopRecording();

    // The loop covers the bars of the notes, not the silence the transport ran on; the rest of
    // the roll stays there for a longer loop.
    const auto& recorder = processor.getRecorder();
    const auto takeLoopSeconds = (double) recorder.getTakeLoopSamples() / recorder.getSampleRate();
    if (lengthSeconds > 0.0)
        inputRoll.setLoopRegion (0.0, juce::jmin (lengthSeconds, takeLoopSeconds));

    if (processor.wasTakeAudioCut() && onStatusNotice)
        onStatusNotice (cutTakeNotice);

    infoLine.stopTiming();
    stopTimer();
    infoLine.setLoopLengthMs (loopSeconds() * 1000.0);

    // Kept with the plug-in's state, so that the next window shows the same take and loop.
    processor.setRecordingDuration (lengthSeconds);
    processor.setInputLoopRegion (inputRoll.getLoopStart(), inputRoll.getLoopEnd());
}

bool LeftPanel::keepInputAfterEmptyTake()
{
    // A take in which no note arrived left the input as it was: show that input again.
    if (! processor.wasInputKeptOverEmptyTake())
        return false;

    recordButton.setRecording (false);
    stopTimer();
    inputRoll.stopRecording();
    infoLine.stopTiming();
    restoreRecordedInput();

    const auto transcribed = processor.isInputTranscribedAudio();
    if (transcribed)
        inputRoll.clearChordSegments();
    showSourceBadge (transcribed);

    if (onStatusNotice)
        onStatusNotice (emptyTakeNotice);
    return true;
}

void LeftPanel::addTakeToHistory()
{
    SettingsManager::getInstance().addMidiHistoryEntry (copyTake(), processor.getPreparedSampleRate(),
                                                        processor.getRecorder().getTempo(), "Recording", "Recording",
                                                        0.0, 0.0);
}

void LeftPanel::showSourceBadge (bool transcribedAudio)
{
    sourceBadge.setText (juce::CharPointer_UTF8 (transcribedAudio ? "\xe2\x97\x8f Audio" : "\xe2\x97\x8f MIDI"),
                         juce::dontSendNotification);
    sourceBadge.setColour (juce::Label::textColourId, juce::Colour (transcribedAudio ? 0xffff8c00 : 0xff4da6ff));
    sourceBadge.setVisible (true);
    hintLabel.setVisible (false);
}

//==============================================================================
void LeftPanel::toggleRecording (bool start)
{
    if (start)
    {
        recording.startRecording();
        inputRoll.startRecording();
        infoLine.startTiming();
        startTimer (recordingTimerMs);
        return;
    }

    // Measured before the stop, which closes held notes at the take's end.
    const auto takeSeconds = takeSecondsOrNone();
    const auto padded = inputanalysis::paddedTakeSeconds (takeSeconds, processor.getRecorder().getTempo());
    auto& log = PluginLogger::getInstance();
    log.debug ("Recording: " + juce::String (takeSeconds, 2) + "s -> padded: " + juce::String (padded, 2) + "s");

    recording.stopRecording();
    if (keepInputAfterEmptyTake())
        return;

    showTakeInRoll (padded);

    playButton.setActive (processor.getRecorder().getState() == RecordState::stopped);
    updateInputInfo();

    if (! recording.isImportedAudio())
        analyzeInput();

    const auto numEvents = copyTake().getNumEvents();
    log.debug ("Recording stopped, checking MIDI buffer: " + juce::String (numEvents) + " events");
    if (numEvents > 0)
        addTakeToHistory();
}

void LeftPanel::onRecorderStateChanged (int state)
{
    if (state == (int) RecordState::recording)
    {
        recordButton.setRecording (true);
        inputRoll.startRecording();
        infoLine.startTiming();
        sourceBadge.setVisible (false);
        hintLabel.setVisible (false);
        startTimer (recordingTimerMs);
        return;
    }

    if (state != (int) RecordState::stopped || keepInputAfterEmptyTake())
        return;

    const auto padded = inputanalysis::paddedTakeSeconds (takeSecondsOrNone(), processor.getRecorder().getTempo());
    recordButton.setRecording (false);

    // A take the host's stop ended must be kept with the state just like one ended by hand.
    showTakeInRoll (padded);
    playButton.setActive (true);
    updateInputInfo();

    auto& log = PluginLogger::getInstance();
    const auto numEvents = copyTake().getNumEvents();
    log.debug ("Auto-record stopped, checking MIDI buffer: " + juce::String (numEvents) + " events");
    if (numEvents > 0)
    {
        // After a stop by hand this repeats the entry just written; the history skips repeats.
        log.debug ("Adding MIDI history entry (auto-record)...");
        addTakeToHistory();
    }

    if (recording.hasTranscribedAudio())
    {
        inputRoll.clearChordSegments();
        showSourceBadge (true);
    }
    else
    {
        showSourceBadge (false);
        analyzeInput();
    }

    // The layout shows the transcription controls for either kind of take, so a MIDI take after an
    // audio one takes them away.
    resized();
}

void LeftPanel::timerCallback()
{
    const auto state = processor.getRecorder().getState();

    if (state == RecordState::recording)
    {
        juce::int64 lengthSamples = 0;
        const auto take = copyTake (&lengthSamples);
        const auto rate = processor.getPreparedSampleRate();
        inputRoll.setMidiData (take, rate, (double) lengthSamples / rate, processor.getRecorder().getTempo());
    }

    playButton.setActive (state == RecordState::stopped && ! recordButton.isRecording());
}

void LeftPanel::playInput()
{
    if (processor.getRecMidiEngine().playing.load() || processor.isRecStartPending())
    {
        processor.resetRecMidiPlayback();
        playButton.timerCallback();   // show the stop at once, not at the next poll

        if (onInputPlaybackStopped)
            onInputPlaybackStopped();
        return;
    }

    if (processor.getRecorder().getState() != RecordState::stopped || recordButton.isRecording())
        return;

    const auto tempo = processor.getRecorder().getTempo();
    const auto barSeconds = 60.0 / (tempo > 0.0 ? tempo : 120.0) * 4.0;
    const auto loop = loopSeconds();
    PluginLogger::getInstance().debug ("PLAY: " + juce::String (loop / barSeconds, 2) + " bars, tempo="
                                       + juce::String (tempo, 1));

    // Armed: the audio thread starts it on the host's next bar.
    processor.setRecMidiSource (inputRoll.getLoopRegionMidi(), 0.0, loop);
    playButton.timerCallback();
}

void LeftPanel::onLoopRegionChanged()
{
    const auto start = inputRoll.getLoopStart();
    const auto end = inputRoll.getLoopEnd();
    infoLine.setLoopLengthMs ((end - start) * 1000.0);

    auto& engine = processor.getRecMidiEngine();
    if (engine.playing.load())
    {
        // Continue from the same point inside the new region instead of jumping to its start.
        const auto position = engine.positionSamples.load();
        engine.playWithLoopRegion (copyTake(), start, end, processor.getRecorder().getTempo(), processor.getHostTempo());
        engine.seekToSample (position);
    }

    processor.setInputLoopRegion (start, end);
    SettingsManager::getInstance().setLatestHistoryLoop (start, end);

    if (! recordButton.isRecording() && ! recording.isImportedAudio())
        analyzeInput();

    infoLine.repaint();
}
