/*
 * Paints the ground and outline from the mouse state, then either the undo word alone or the
 * inherited icon and label.
 */
#include "ui/generations/TrashButton.h"

#include "ui/generations/GenerationViewColours.h"

void TrashButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    namespace colours = GenerationViewColours;
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());

    auto ground = colours::buttonNormal;
    // Pressed is tested before hovered because both can hold at once. A disabled button keeps the
    // normal ground.
    if (isEnabled() && shouldDrawButtonAsDown)
        ground = colours::buttonDown;
    else if (isEnabled() && shouldDrawButtonAsHighlighted)
        ground = colours::buttonHover;

    g.setColour (juce::Colour (ground));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (juce::Colour (colours::buttonOutline));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    // The text itself is the mode, so the owner must set exactly undoText.
    if (getButtonText() == undoText)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.setFont (juce::Font (12.0f, juce::Font::plain));
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    drawIconAndText (g, bounds, icon, getButtonText());
}
