#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The round play/stop button of the input playback. It polls isPlaying every 33 ms, shows a
    stop square and a breathing orange ring while playing and a play triangle otherwise, and fires
    onClick on a release inside while active. An inactive button is drawn at 40 % opacity and
    ignores clicks but still shows what isPlaying reports.

    Default size 60 x 60; the timer runs for the button's whole life. Message thread only; whatever
    isPlaying reads must be safe to read there.
*/
class PlayStopButton : public juce::Component,
                       public juce::SettableTooltipClient,
                       public juce::Timer
{
public:
    PlayStopButton();
    ~PlayStopButton() override;

    std::function<void()> onClick;
    std::function<bool()> isPlaying;

    /** Opacity 1.0 when active, 0.4 when not; repaints. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    bool isShowingPlaying() const noexcept { return playing; }
    bool isPressed() const noexcept { return pressed; }
    float getPulse() const noexcept { return pulse; }
    float getPulseDirection() const noexcept { return pulseDirection; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** One poll and animation step; the timer's callback, public so that tests can step it. */
    void timerCallback() override;

    static constexpr int timerIntervalMs = 33;

private:
    bool active = true;
    bool playing = false;
    bool hovered = false;
    bool pressed = false;
    float pulse = 0.0f;
    float pulseDirection = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayStopButton)
};
