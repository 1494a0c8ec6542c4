#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The favourites-only filter of the right panel: a star, gold on dark while off and black on
    gold while on. The owner sets `on` and repaints. Message thread only.
*/
class FilterFavoritesButton : public juce::TextButton
{
public:
    FilterFavoritesButton() = default;

    bool on = false;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterFavoritesButton)
};
