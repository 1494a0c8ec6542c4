/*
 * Shows lengths as bars and runs its timer only while a value is still open. startTiming stamps
 * the start and starts the timer; stopTiming takes the length at once or, during a transcription,
 * leaves the timer running so that timerCallback can take it later.
 */
#include "ui/common/RecordingInfoLabel.h"

juce::String formatBarsText (double bpm, double milliseconds)
{
    // For example, 8000 ms at 120 bpm are 16 beats, which gives "4.0 bars".
    const auto bars = milliseconds / 60000.0 * bpm * 0.25;   // a bar is 4 beats
    return juce::String (bars, 1) + " bars";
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
    // Negative means no take: stopTiming turns it into 0, while timerCallback keeps the length it
    // has.
    return readTakeLengthMs ? readTakeLengthMs() : -1.0;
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
    // The host tempo is followed only while the timer runs; after that, setTempo is what changes
    // it.
    if (readHostTempo)
        tempo = readHostTempo();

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
    // nowMs must come from the same high-resolution counter as startTimeMs.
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
