#include "ui/common/RecordingInfoLabel.h"

#include "generator/MelvantaAudioProcessor.h"

juce::String formatBarsText (double bpm, double milliseconds)
{
    const auto bars = milliseconds / 60000.0 * bpm * 0.25; // a bar is 4 beats
    return juce::String (bars, 1) + " bars";
}

RecordingInfoLabel::RecordingInfoLabel (MelvantaAudioProcessor& p)
    : processor (p)
{
}

RecordingInfoLabel::~RecordingInfoLabel()
{
    stopTimer();
}

bool RecordingInfoLabel::transcriptionRunning() const
{
    return isTranscriptionRunning && isTranscriptionRunning();
}

double RecordingInfoLabel::takeLengthMs() const
{
    // A copy under the recorder's lock: the take may still be closing on the audio thread.
    juce::MidiBuffer take;
    juce::int64 lengthSamples = 0;
    processor.getRecorder().copyRecording (take, lengthSamples);

    const auto sampleRate = processor.getPreparedSampleRate();

    if (take.isEmpty() || sampleRate <= 0.0)
        return -1.0;

    return (double) take.getLastEventTime() / sampleRate * 1000.0;
}

void RecordingInfoLabel::startTiming()
{
    startTimeMs = juce::Time::getMillisecondCounterHiRes();
    recording = true;
    fullLengthMs = 0.0;
    startTimer (timerIntervalMs);
}

void RecordingInfoLabel::stopTiming()
{
    recording = false;

    // A transcribed take gets its length once the transcription is done (timerCallback).
    if (! transcriptionRunning())
    {
        fullLengthMs = juce::jmax (0.0, takeLengthMs());
        stopTimer();
    }

    repaint();
}

void RecordingInfoLabel::timerCallback()
{
    tempo = processor.getHostTempo();

    if (! recording && ! transcriptionRunning())
    {
        const auto lengthMs = takeLengthMs();

        if (lengthMs >= 0.0)
            fullLengthMs = lengthMs;

        stopTimer();
    }

    repaint();
}

juce::String RecordingInfoLabel::getDisplayText (double nowMs) const
{
    const auto fullMs = recording ? nowMs - startTimeMs : fullLengthMs;
    return "Full: " + formatBarsText (tempo, fullMs) + "  |  Loop: " + formatBarsText (tempo, loopLengthMs);
}

void RecordingInfoLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffa0a0a0));
    g.setFont (juce::Font (11.0f));
    g.drawText (getDisplayText (juce::Time::getMillisecondCounterHiRes()), getLocalBounds(),
                juce::Justification::centredLeft, true);
}
