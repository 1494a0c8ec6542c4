#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The round "REC" button of the input area. It toggles on mouse-down (not on release) and
    calls onClick with the state after the click; while recording it glows red and pulses.

    Default size 60 x 60. Its 125 ms timer runs for its whole life and repaints only while
    recording. Message thread only.
*/
class RecordButton : public juce::Component,
                     public juce::SettableTooltipClient,
                     public juce::Timer
{
public:
    RecordButton();
    ~RecordButton() override;

    /** Called with the recording state after the click. */
    std::function<void (bool)> onClick;

    /** For recordings started or stopped by other means (auto-record, a new input); repaints. */
    void setRecording (bool isRecordingNow);
    bool isRecording() const noexcept { return recording; }

    bool isPressed() const noexcept { return pressed; }
    float getPulse() const noexcept { return pulse; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** One animation step; the timer's callback, public so that tests can step it. */
    void timerCallback() override;

    static constexpr int timerIntervalMs = 125;

private:
    bool recording = false;
    bool hovered = false;
    bool pressed = false;
    float pulse = 0.0f;
    float pulseDirection = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordButton)
};
