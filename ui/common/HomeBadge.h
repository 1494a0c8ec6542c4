#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The house icon of the input area that lights up orange while the input plays together with a
    generation. It polls isLit every 33 ms and repaints only when the answer changed; unassigned,
    it stays dim. Message thread only; whatever isLit reads must be safe to read there. */
class HomeBadge : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::Timer
{
public:
    HomeBadge();
    ~HomeBadge() override;

    std::function<bool()> isLit;

    bool isShowingLit() const noexcept { return lit; }

    void paint (juce::Graphics&) override;

    /** One poll; the timer's callback, public so that tests can step it. */
    void timerCallback() override;

    static constexpr int timerIntervalMs = 33;

private:
    bool lit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomeBadge)
};
