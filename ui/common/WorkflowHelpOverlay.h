#pragma once

#include "ui/common/MelvantaLookAndFeel.h"

/** Covers the whole editor with a three-step map of the workflow (record, configure, results),
    fitted to the left panel's actual layout. Any click, Escape or its "×" button detach it
    (dismissOverlay).

    The left panel creates it on first use, writes the two layout inputs, adds it to the editor's
    top-level component sized to cover it, and destroys it in its own destructor (which also takes
    it off the editor). Message thread only.
*/
class WorkflowHelpOverlay : public juce::Component
{
public:
    WorkflowHelpOverlay();
    ~WorkflowHelpOverlay() override;

    /** The left panel's width; 0 splits at 55 % of the overlay's width. */
    int leftPanelWidth = 0;
    /** Where the left panel's configuration area begins; 0 uses the default section heights. */
    int inputSectionBottom = 0;

    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    /** The rectangles of sections 1, 2 and 3 for the current size and layout inputs. */
    juce::Rectangle<int> getSectionBounds (int sectionIndex) const;

    void resized() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static const char* const recordTitle;
    static const char* const configureTitle;
    static const char* const resultsTitle;
    static const char* const closeHint;

private:
    MelvantaLookAndFeel lookAndFeel;
    juce::TextButton closeButton { juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkflowHelpOverlay)
};
