/*
 * Draws a button whose icon and label form one centred block, and animates an optional outline
 * around it. setPulsing starts the timer, timerCallback moves pulsePhase back and forth between 0
 * and 1 and requests a repaint, and paintButton turns the phase into the ring's alpha. The
 * placement is worked out in free functions from bounds and text alone, so other components can
 * draw the same block.
 */
#include "ui/generations/IconTextButton.h"

#include "ui/generations/GenerationViewColours.h"

namespace
{
    namespace colours = GenerationViewColours;

    constexpr int pulseIntervalMs = 33;
    constexpr float pulseStep = 0.08f;
    constexpr float cornerSize = 4.0f;
    constexpr float iconGap = 3.0f;
    constexpr float rightMargin = 2.0f;

    juce::Font labelFont() { return juce::Font (12.0f, juce::Font::plain); }

    // Missing data gives an invalid image, which drawIconAndText skips.
    juce::Image decodeIcon (const void* data, int size)
    {
        if (data == nullptr || size <= 0)
            return {};
        return juce::ImageCache::getFromMemory (data, size);
    }
}

IconTextButton::IconTextButton (const juce::String& text, const void* iconData, int iconDataSize)
    : juce::TextButton (text),
      icon (decodeIcon (iconData, iconDataSize))
{
}

IconTextButton::~IconTextButton()
{
    // The Timer base is destroyed only after this class's members, so the callbacks that use them
    // are stopped first.
    stopTimer();
}

void IconTextButton::setPulsing (bool shouldPulse)
{
    if (shouldPulse == pulsing)
        return;

    pulsing = shouldPulse;
    if (pulsing)
    {
        startTimer (pulseIntervalMs);
    }
    else
    {
        stopTimer();
        pulsePhase = 0.0f;
        pulseDirection = 1.0f;
    }

    repaint();
}

void IconTextButton::setIconImageData (const void* data, int size)
{
    icon = decodeIcon (data, size);
    repaint();
}

float IconTextButton::getPulseAlpha() const noexcept
{
    // Phase 0 gives 0.35, 0.5 gives 0.625 and 1 gives 0.9, so the ring stays visible at its
    // dimmest.
    return juce::jlimit (0.0f, 1.0f, pulsePhase * 0.55f + 0.35f);
}

void IconTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);

    auto ground = colours::buttonNormal;
    // Pressed wins over hovered, and a disabled button keeps the normal ground whatever the mouse
    // does.
    if (isEnabled() && shouldDrawButtonAsDown)
        ground = colours::buttonDown;
    else if (isEnabled() && shouldDrawButtonAsHighlighted)
        ground = colours::buttonHover;

    g.setColour (juce::Colour (ground));
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (juce::Colour (colours::buttonOutline));
    g.drawRoundedRectangle (bounds, cornerSize, 1.0f);

    if (pulsing)
    {
        g.setColour (juce::Colour (colours::accent).withAlpha ((juce::uint8) juce::roundToInt (getPulseAlpha() * 255.0f)));
        // Inset by 1 px so that the 2 px stroke, centred on this edge, stays inside the button.
        g.drawRoundedRectangle ({ 1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) }, cornerSize, 2.0f);
    }

    drawIconAndText (g, bounds, icon, getButtonText());
}

void IconTextButton::timerCallback()
{
    // Twelve steps of 0.08 reach 0.96 and the thirteenth is clamped to 1 and turns round, so one
    // sweep takes 13 × 33 ms, about 0.43 s. Clamping keeps the overshoot out of the next sweep.
    pulsePhase += pulseDirection * pulseStep;
    if (pulsePhase >= 1.0f)
    {
        pulsePhase = 1.0f;
        pulseDirection = -1.0f;
    }
    else if (pulsePhase <= 0.0f)
    {
        pulsePhase = 0.0f;
        pulseDirection = 1.0f;
    }

    repaint();
}

IconTextLayout layoutIconAndText (juce::Rectangle<float> bounds, const juce::String& text)
{
    const auto bw = bounds.getWidth();
    const auto bh = bounds.getHeight();
    const auto font = labelFont();

    IconTextLayout layout;
    for (const auto& line : juce::StringArray::fromLines (text))
        layout.textWidth = juce::jmax (layout.textWidth, font.getStringWidthFloat (line));

    // A label that would be cut beside the icon takes the icon's place: the text is what tells
    // the buttons apart.
    const auto s = bh * 0.6f;
    // In an 80 × 30 button s is 18: a 50 px label needs 71 of the 76 px available and keeps its
    // icon, with x0 = 4.5. A 60 px label needs 81, so it loses the icon and starts at x0 = 10.
    const auto besideIcon = s + iconGap + layout.textWidth <= bw - 2.0f - rightMargin;
    const auto iconWidth = besideIcon ? s + iconGap : 0.0f;
    const auto x0 = juce::jmax ((bw - (iconWidth + layout.textWidth)) * 0.5f, 2.0f);

    if (besideIcon)
        layout.iconArea = { x0, (bh - s) * 0.5f, s, s };
    layout.textArea = { (int) (x0 + iconWidth), 0, (int) (bw - x0 - iconWidth - rightMargin), (int) bh };
    return layout;
}

void drawIconAndText (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::Image& icon, const juce::String& text)
{
    const auto layout = layoutIconAndText (bounds, text);

    if (icon.isValid() && ! layout.iconArea.isEmpty())
        g.drawImage (icon, layout.iconArea,
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);

    g.setFont (labelFont());
    g.setColour (juce::Colour (GenerationViewColours::buttonText));
    g.drawFittedText (text, layout.textArea, juce::Justification::centredLeft, 2);
}
