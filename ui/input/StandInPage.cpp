/*
 * Paints a placeholder page: title, description and a drawn, inactive button.
 * getGenerateButtonBounds() supplies the button's place to paint() as well as to outside callers,
 * so the two cannot drift apart.
 */
#include "ui/input/StandInPage.h"

StandInPage::StandInPage (const juce::String& t, const juce::String& d)
    : title (t), description (d)
{
}

juce::Rectangle<int> StandInPage::getGenerateButtonBounds() const
{
    const auto width = juce::jmax (0, juce::jmin (240, getWidth() - 32));
    // The button sits 8 pixels above the bottom edge, at y = 252 for a height of 300. On a very
    // short page it stops at descriptionTop and runs past the edge instead of covering the
    // controls above.
    const auto y = juce::jmax (descriptionTop, getHeight() - 8 - generateButtonHeight);
    return { 16 + (getWidth() - 32 - width) / 2, y, width, generateButtonHeight };
}

void StandInPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));

    auto area = getLocalBounds().reduced (16, 0).withTop (descriptionTop);

    g.setColour (juce::Colour (0xffe0e0e0));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (title, area.removeFromTop (24), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff8a8a8a));
    g.setFont (juce::Font (12.0f));
    const auto generate = getGenerateButtonBounds();
    g.drawFittedText (description, area.withBottom (generate.getY() - 4), juce::Justification::topLeft, 12, 1.0f);

    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp.
    const auto button = generate.toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.fillRoundedRectangle (button, 6.0f);
    g.setColour (juce::Colour (0xff5a5a5a));
    g.drawRoundedRectangle (button, 6.0f, 1.0f);
    g.setColour (juce::Colour (0xff8a8a8a));
    g.setFont (juce::Font (13.0f));
    g.drawText ("Generate (not available yet)", generate, juce::Justification::centred, true);
}
