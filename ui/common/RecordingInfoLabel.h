#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A length in bars as text with one decimal and " bars": ms / 60000 * bpm / 4. */
juce::String formatBarsText (double bpm, double milliseconds);

/** The input's info line: "Full: <bars>  |  Loop: <bars>" in grey. While a recording runs the
    full length counts up from startTiming; afterwards it shows the take's length, read from the
    processor once no transcription is running.

    The left panel writes the tempo, the lengths and the name, and reads the processor for it
    (readHostTempo, readTakeLengthMs). The 33 ms timer runs from startTiming until the take's
    length is known. Message thread only.
*/
class RecordingInfoLabel : public juce::Component,
                           public juce::Timer
{
public:
    RecordingInfoLabel() = default;
    ~RecordingInfoLabel() override;

    /** The processor's values, read when the label needs them (its owner knows the processor).
        Unassigned, the tempo stays as set and there is no take. */
    std::function<double()> readHostTempo;
    /** The recorded take's length in ms, negative while there is none. */
    std::function<double()> readTakeLengthMs;

    /** Says whether an audio transcription is running; unassigned means none is. The length of a
        transcribed take is known only when it is done. */
    std::function<bool()> isTranscriptionRunning;

    /** A recording started: counts up from now. */
    void startTiming();

    /** The recording ended: takes the take's length now, or once the transcription is done. */
    void stopTiming();

    void setTempo (double bpm)
    {
        tempo = bpm;
        repaint();
    }
    double getTempo() const noexcept { return tempo; }
    void setFullLengthMs (double ms)
    {
        fullLengthMs = ms;
        repaint();
    }
    double getFullLengthMs() const noexcept { return fullLengthMs; }
    void setLoopLengthMs (double ms)
    {
        loopLengthMs = ms;
        repaint();
    }
    double getLoopLengthMs() const noexcept { return loopLengthMs; }
    const juce::String& getFileName() const noexcept { return fileName; }
    bool isRecording() const noexcept { return recording; }
    double getStartTimeMs() const noexcept { return startTimeMs; }

    /** The text paint draws, at the high-resolution time nowMs. */
    juce::String getDisplayText (double nowMs) const;

    void paint (juce::Graphics&) override;

    /** Follows the host tempo and finishes the length; the timer's callback, public so that tests can step it. */
    void timerCallback() override;

    static constexpr int timerIntervalMs = 33;

private:
    bool transcriptionRunning() const;
    double takeLengthMs() const;

    double startTimeMs = 0.0;
    double fullLengthMs = 0.0;
    double loopLengthMs = 0.0;
    bool recording = false;
    double tempo = 120.0;
    juce::String fileName { "recording_01.mid" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingInfoLabel)
};
