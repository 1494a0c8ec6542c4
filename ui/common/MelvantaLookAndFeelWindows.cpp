// Alert windows of MelvantaLookAndFeel.

#include "ui/common/MelvantaLookAndFeel.h"

#include "ui/common/MessageOverlay.h"
#include "ui/common/Palette.h"

using namespace Palette;

juce::AlertWindow* MelvantaLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                           const juce::String& button1, const juce::String& button2,
                                                           const juce::String& button3,
                                                           juce::MessageBoxIconType iconType, int numButtons,
                                                           juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                            iconType, numButtons, associatedComponent);

    // Set first: a new look-and-feel lays the window out afresh, which would undo what follows.
    window->setLookAndFeel (this);

    // Room for the icon that reaches past the corner and for the buttons below the text.
    window->setBounds (window->getBounds().expanded (25));

    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setTopLeftPosition (button->getX() + 25, button->getY() + 40);

    return window;
}

void MelvantaLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                        const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto w = alert.getWidth();
    const auto h = alert.getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (argb::alertTop), 0.0f, 0.0f,
                                             juce::Colour (argb::ground), 0.0f, (float) h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 6.0f);
    g.setColour (juce::Colour (argb::outline));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1), 6.0f, 1.0f);

    const auto type = alert.getAlertType();
    auto messageArea = textArea;

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        messageArea = textArea.translated (80, 0).withWidth (juce::jmax (0, textArea.getWidth() - 80));

        // The icon stands in the room the window keeps left of the message, wholly inside the
        // box: it can neither cover the first words nor reach past the edge.
        auto iconSize = juce::jlimit (0, 64, juce::jmin (messageArea.getX() - 20, h - 20));
        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);
        const auto top = juce::jlimit (10, juce::jmax (10, h - 10 - iconSize), textArea.getY());
        paintAlertIcon (g, type, juce::Rectangle<int> (messageArea.getX() - 12 - iconSize, top, iconSize, iconSize).toFloat());
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, messageArea.toFloat());
}
