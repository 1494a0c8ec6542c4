#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A tab page that holds the place of a page not built yet: it paints the page's name, what the
    page will offer, and where its Generate button will sit, so that the tabs, their scrolling and
    the flow arrow that points at the Generate button already work.

    Message thread. Derived stand-ins add the few members other components already call.
*/
class StandInPage : public juce::Component
{
public:
    /** title: the page's name; description: what will be there, one item per line. */
    StandInPage (const juce::String& title, const juce::String& description);

    /** Where the page's Generate button will be, in the page's coordinates. */
    juce::Rectangle<int> getGenerateButtonBounds() const;

    void paint (juce::Graphics& g) override;

    static constexpr int generateButtonHeight = 40;

protected:
    /** Top of the area where the description is painted; derived pages put their own controls
        above it. */
    int descriptionTop = 8;

private:
    const juce::String title, description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInPage)
};
