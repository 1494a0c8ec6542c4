/*
 * Draws one selectable card and turns mouse events into state changes and callbacks. Hover,
 * selection and open-parameters flags are stored by the handlers and setters, which request a
 * repaint, and painting derives the whole look from them. The badge rectangle is computed in one
 * place and used for drawing, hover and presses, so what is seen and what reacts stay aligned.
 */
#include "ui/algorithms/AlgorithmButton.h"

AlgorithmButton::AlgorithmButton (const juce::String& idToUse, const juce::String& shortNameToUse,
                                  const juce::String& displayNameToUse, const juce::String& descriptionToUse,
                                  const juce::String& letter, juce::Colour colour)
    : id (idToUse), shortName (shortNameToUse), displayName (displayNameToUse), description (descriptionToUse),
      iconLetter (letter), iconColour (colour)
{
}

void AlgorithmButton::setSelected (bool shouldBeSelected)
{
    // Stops a repeated value from calling onSelectionChanged again. The flag is stored before the
    // callback runs, so a listener that asks isSelected() gets the new state.
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
    if (onSelectionChanged)
        onSelectionChanged (selected);
}

void AlgorithmButton::setIconImage (const juce::Image& image)
{
    iconImage = image;
    repaint();
}

void AlgorithmButton::setParametersShown (bool shouldBeShown)
{
    if (parametersShown == shouldBeShown)
        return;

    parametersShown = shouldBeShown;
    repaint();
}

juce::Rectangle<int> AlgorithmButton::getBadgeBounds() const noexcept
{
    // For a card 80 wide: 76 + 2 - 22 - 2 = 54, so the box spans 54 to 76 and ends 4 pixels from
    // the right edge.
    const auto bx = juce::jmax (getWidth() - 4, 0) + 2 - 22 - 2;
    return { bx, 4, 22, 22 };
}

void AlgorithmButton::paint (juce::Graphics& g)
{
    const auto cw = juce::jmax (getWidth() - 2, 0);
    const auto ch = juce::jmax (getHeight() - 2, 0);
    const auto card = juce::Rectangle<int> (1, 1, cw, ch).toFloat();

    g.setColour (juce::Colour (selected ? 0xff3d3d3du : hovered ? 0xff353535u
                                                                : 0xff2a2a2au));
    g.fillRoundedRectangle (card, 6.0f);

    if (parametersShown)
    {
        g.setColour (juce::Colour (0x1fff8c00u));
        g.fillRoundedRectangle (card, 6.0f);
    }

    if (selected)
    {
        g.setColour (juce::Colour (0xffff8c00u));
        g.drawRoundedRectangle (card, 6.0f, parametersShown ? 2.5f : 1.5f);
    }

    // The label strip is placed first, from the bottom, and the icon gets what is above it. For an
    // 80 x 90 card: ch = 88, ly = 72, iw = 72 and ih = 66, so the icon is 66 square at (7, 4).
    const auto ly = ch + 1 - 14 - 3;
    g.setColour (juce::Colour (0xffe8e8e8u));
    g.setFont (juce::Font (11.0f));
    g.drawText (shortName, juce::Rectangle<int> (1, ly, cw, 14), juce::Justification::centredTop, true);

    const auto iw = juce::jmax (cw - 6, 0);
    const auto ih = ly - 6;
    // The side is capped at 72, and the clamp to 0 covers a card too low for its label, where ih
    // turns negative.
    const auto side = juce::jmax (0, juce::jmin (72, iw, ih));
    const auto icon = juce::Rectangle<int> (iw / 2 + 4 - side / 2, (ih - side) / 2 + 4, side, side);

    if (iconImage.isValid())
    {
        g.drawImage (iconImage, icon.toFloat(), juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour (iconColour);
        g.fillEllipse (icon.toFloat());
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ((float) side * 0.5f, juce::Font::bold));
        g.drawText (iconLetter, icon, juce::Justification::centred, false);
    }

    // mouseDown tests the same condition, so an undrawn badge takes no presses; change both
    // together.
    if ((selected || hovered) && editBadgeEnabled)
        paintBadge (g, getBadgeBounds());
}

void AlgorithmButton::paintBadge (juce::Graphics& g, juce::Rectangle<int> box) const
{
    const auto circle = juce::Rectangle<float> ((float) box.getX() + 1.0f, (float) box.getY() + 1.0f, 20.0f, 20.0f);
    g.setColour (juce::Colour (parametersShown ? 0xff3d85c6u : selected ? 0x66ff8c00u
                                                                        : 0x8cff8c00u));
    g.fillEllipse (circle);

    auto outline = juce::Colour (parametersShown ? 0xff639dd1u : 0xb2ff8c00u);
    if (badgeHovered)
    {
        // Moves each channel towards 255 and leaves alpha alone: 140 becomes 255 - 115 / 1.3, cut
        // to 166, while 255 stays 255.
        const auto brighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) / 1.3); };
        outline = juce::Colour (brighten (outline.getRed()), brighten (outline.getGreen()),
                                brighten (outline.getBlue()), outline.getAlpha());
    }
    g.setColour (outline);
    g.drawEllipse (circle, badgeHovered ? 1.5f : 1.0f);

    constexpr float r = 10.0f;
    juce::Path body;
    body.startNewSubPath (0.0f, 1.3f * r);
    body.lineTo (-0.25f * r, r);
    body.lineTo (-0.25f * r, 0.0f);
    body.lineTo (-0.15f * r, -0.15f * r);
    body.lineTo (0.15f * r, -0.15f * r);
    body.lineTo (0.25f * r, 0.0f);
    body.lineTo (0.25f * r, r);
    body.closeSubPath();

    juce::Path line;
    line.startNewSubPath (-0.25f * r, 0.1f * r);
    line.lineTo (0.25f * r, 0.1f * r);

    // The centre is taken before the body is transformed, and the line uses the same transform.
    // Centring each shape on its own bounds would move the line to the middle of the body.
    const auto centre = body.getBounds().getCentre();
    const auto transform = juce::AffineTransform::translation (-centre.x, -centre.y)
                               .rotated (juce::MathConstants<float>::pi * 0.25f)
                               .translated (circle.getCentre());
    body.applyTransform (transform);
    line.applyTransform (transform);

    g.setColour (juce::Colours::white);
    g.fillPath (body);
    g.setColour (juce::Colour (0x66ffffffu));
    g.strokePath (line, juce::PathStrokeType (1.0f));
}

void AlgorithmButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void AlgorithmButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    // No mouseMove follows once the pointer has left, so the badge highlight has to be dropped
    // here as well.
    badgeHovered = false;
    repaint();
}

void AlgorithmButton::mouseMove (const juce::MouseEvent& e)
{
    const auto onBadge = hovered && getBadgeBounds().contains (e.getPosition());
    if (onBadge != badgeHovered)
    {
        badgeHovered = onBadge;
        repaint();
    }
}

void AlgorithmButton::mouseDown (const juce::MouseEvent& e)
{
    // A badge press returns before the toggle, so editing never deselects the card. With no
    // onEditClicked set, the press falls through and toggles like any other.
    if ((selected || hovered) && editBadgeEnabled && getBadgeBounds().contains (e.getPosition()) && onEditClicked)
    {
        onEditClicked();
        return;
    }

    setSelected (! selected);
}
