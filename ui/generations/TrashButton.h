#pragma once

#include "ui/generations/IconTextButton.h"

/** The right panel's two delete buttons. The owner switches the text between the delete label
    and "Undo?"; while it reads "Undo?" the button draws only that word, in red, so the offer to
    undo cannot be mistaken for another delete. Never draws the pulse ring. Message thread only.
*/
class TrashButton : public IconTextButton
{
public:
    using IconTextButton::IconTextButton;

    static constexpr const char* undoText = "Undo?";

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrashButton)
};
