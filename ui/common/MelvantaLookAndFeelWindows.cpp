// Alert windows of MelvantaLookAndFeel.

#include "ui/common/MelvantaLookAndFeel.h"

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

    auto iconSize = juce::jmin (130, h + 20);

    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    const juce::Rectangle<int> iconRect (iconSize / -10, iconSize / -10, iconSize, iconSize);
    const auto type = alert.getAlertType();
    auto messageArea = textArea;

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        char character = 'i';
        juce::uint32 colour = 0x66ff8c00;

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            colour = argb::accent;
            icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(),
                              (float) iconRect.getX(), (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            character = type == juce::MessageBoxIconType::QuestionIcon ? '?' : 'i';
            icon.addEllipse (iconRect.toFloat());
        }

        // The character is cut out of the shape.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconRect.getHeight() * 0.9f, juce::Font::bold),
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                              (float) iconRect.getX(), (float) iconRect.getY(),
                              (float) iconRect.getWidth(), (float) iconRect.getHeight(),
                              juce::Justification::centred, false);
        glyphs.createPath (icon);
        icon.setUsingNonZeroWinding (false);

        g.setColour (juce::Colour (colour));
        g.fillPath (icon);

        messageArea = textArea.translated (80, 0).withWidth (juce::jmax (0, textArea.getWidth() - 80));
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, messageArea.toFloat());
}
