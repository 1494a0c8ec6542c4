#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A selectable algorithm card: a rounded card with a round icon (an image, or a coloured disc
    with a letter), the short name under it, an orange outline when selected and, on selected or
    hovered cards, an edit badge in the top-right corner. A press on the badge asks to edit the
    card; any other press toggles the selection. Message thread only. */
class AlgorithmButton : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    AlgorithmButton (const juce::String& id, const juce::String& shortName, const juce::String& displayName,
                     const juce::String& description, const juce::String& iconLetter, juce::Colour iconColour);

    std::function<void (bool)> onSelectionChanged;
    std::function<void()> onEditClicked;

    /** Owners that want no edit badge clear it. */
    bool editBadgeEnabled = true;

    const juce::String& getId() const noexcept { return id; }
    const juce::String& getShortName() const noexcept { return shortName; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    const juce::String& getDescription() const noexcept { return description; }

    bool isSelected() const noexcept { return selected; }
    /** Nothing when unchanged; else stores, repaints and calls onSelectionChanged. */
    void setSelected (bool shouldBeSelected);

    void setIconImage (const juce::Image& image);

    /** Marks the card whose parameter rows are open. */
    void setParametersShown (bool shouldBeShown);
    bool areParametersShown() const noexcept { return parametersShown; }

    /** The 22 x 22 edit badge box in the card's coordinates. */
    juce::Rectangle<int> getBadgeBounds() const noexcept;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void paintBadge (juce::Graphics& g, juce::Rectangle<int> box) const;

    juce::String id, shortName, displayName, description, iconLetter;
    juce::Colour iconColour;
    juce::Image iconImage;
    bool selected = false, parametersShown = false, hovered = false, badgeHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlgorithmButton)
};
