#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** One chip of the chord-fit tab's variation selector: a rounded square with its number, blue
    while selected. Fires on mouse-down. Message thread only. */
class CountChipButton : public juce::Component
{
public:
    explicit CountChipButton (int value);

    std::function<void()> onClick;

    int getValue() const noexcept { return value; }
    bool isSelected() const noexcept { return selected; }
    /** Repaints only when the state changes. */
    void setSelected (bool shouldBeSelected);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

private:
    const int value;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CountChipButton)
};

/** How many variations a chord-fit run makes: a "Variations" label over four chips 1 to 4, of
    which exactly one is selected. Message thread only. */
class GenerationCountSelector : public juce::Component
{
public:
    GenerationCountSelector();

    static constexpr int minimumCount = 1, maximumCount = 4;

    /** Clamps n to 1 … 4 and selects the matching chip. */
    void setCount (int n);
    int getCount() const noexcept { return count; }

    CountChipButton& getChip (int index) noexcept { return *chips[(size_t) index]; }
    juce::Label& getLabel() noexcept { return label; }

    void resized() override;

private:
    juce::Label label;
    std::array<std::unique_ptr<CountChipButton>, maximumCount> chips;
    int count = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenerationCountSelector)
};
