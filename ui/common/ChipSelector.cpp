/*
 * Builds one chip per option and keeps exclusive selection among them. A press on a chip runs its
 * onClick, which calls setSelectedIndex() with the chip's position; that updates the highlights
 * and then notifies the owner through onChange. Code that selects by index takes the same path, so
 * both behave alike. Layout depends on columns and chipHeight, which are plain fields: changing
 * them moves nothing until resized() runs again.
 */
#include "ui/common/ChipSelector.h"

#include "ui/common/Palette.h"
#include "ui/common/WidgetCallbacks.h"

ChipSelector::ChipButton::ChipButton (const juce::String& chipText)
    : text (chipText)
{
}

void ChipSelector::ChipButton::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void ChipSelector::ChipButton::setFontSize (float size)
{
    fontSize = size;
    repaint();
}

float ChipSelector::ChipButton::getEffectiveFontSize() const
{
    if (fontSize > 0.0f)
        return fontSize;

    // Single digits and short symbols read larger than words.
    return text.length() <= 2 ? 14.0f : 11.0f;   // code points, not bytes
}

void ChipSelector::ChipButton::setAccentColour (juce::Colour colour)
{
    accentArgb = colour.getARGB();
    hasAccent = true;
    repaint();
}

// Until a colour has been set, the palette's accent is used and accentArgb is ignored.
juce::Colour ChipSelector::ChipButton::getAccentColour() const noexcept
{
    return juce::Colour (hasAccent ? accentArgb : Palette::argb::accent);
}

void ChipSelector::ChipButton::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));

    if (selected)
    {
        g.setColour (getAccentColour());
        g.fillRoundedRectangle (area, 4.0f);
    }
    else
    {
        g.setColour (juce::Colour (Palette::argb::control));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colour (Palette::argb::line));
        // A 1 pixel stroke is centred on its path, so the half pixel inset makes the outline end
        // exactly where the filled shape does. The limits at 0 keep the size from going negative
        // in a tiny chip.
        g.drawRoundedRectangle (1.5f, 1.5f, (float) juce::jmax (w - 3, 0), (float) juce::jmax (h - 3, 0), 4.0f, 1.0f);
    }

    g.setColour (juce::Colour (selected ? 0xffffffff : Palette::argb::primaryText));
    g.setFont (juce::Font (getEffectiveFontSize(), juce::Font::bold));
    g.drawText (text, area, juce::Justification::centred, true);
}

void ChipSelector::ChipButton::mouseDown (const juce::MouseEvent&)
{
    callOnClick (*this);
}

//==============================================================================
ChipSelector::ChipSelector (const juce::StringArray& options, int initialIndex, int width)
    : chipWidth (width)
{
    for (int i = 0; i < options.size(); ++i)
    {
        auto* chip = chips.add (new ChipButton (options[i]));
        // i is captured by value; it equals the chip's position because chips are added in option
        // order and not removed.
        chip->onClick = [this, i] { setSelectedIndex (i); };
        addAndMakeVisible (chip);
    }

    if (initialIndex >= 0 && initialIndex < options.size())
        setSelectedIndex (initialIndex);
}

void ChipSelector::setSelectedIndex (int index, juce::NotificationType notification)
{
    if (! juce::isPositiveAndBelow (index, chips.size()))
        return;

    // Stored before onChange is called, so a callback that asks for the selection gets the new
    // one.
    selectedIndex = index;

    // Compares with each chip's own flag, not with the previous index. After an invalid initial
    // index the selected index is 0 with no chip lit, and selecting 0 must still light it. Chips
    // already in the right state are not repainted.
    for (int i = 0; i < chips.size(); ++i)
        if (chips[i]->isSelected() != (i == index))
            chips[i]->setSelected (i == index);

    if (notification != juce::dontSendNotification && onChange)
        onChange (index, chips[index]->getText());
}

juce::String ChipSelector::getSelectedText() const
{
    if (! juce::isPositiveAndBelow (selectedIndex, chips.size()))
        return {};

    return chips[selectedIndex]->getText();
}

void ChipSelector::setFontSize (float size)
{
    fontSize = size;

    for (auto* chip : chips)
        chip->setFontSize (size);
}

void ChipSelector::setChipTooltip (int index, const juce::String& text)
{
    if (juce::isPositiveAndBelow (index, chips.size()))
        chips[index]->setTooltip (text);
}

void ChipSelector::setAccentColour (juce::Colour colour)
{
    for (auto* chip : chips)
        chip->setAccentColour (colour);
}

void ChipSelector::resized()
{
    const auto count = chips.size();
    const auto c = columns > 0 ? columns : juce::jmax (count, 1);
    int h = chipHeight;

    // A chipHeight above 0 takes precedence. With 3 columns, width 30 and no chipHeight, chips are
    // 30 high and chip 4 sits at (32, 32).
    if (h <= 0)
        h = columns <= 0 ? (getHeight() > 0 ? getHeight() : 24) : chipWidth;

    for (int i = 0; i < count; ++i)
        chips[i]->setBounds ((i % c) * (chipWidth + 2), (i / c) * (h + 2), chipWidth, h);
}

//==============================================================================
std::unique_ptr<ChipSelector> makeChipSelector (const juce::StringArray& options, int initialIndex, int chipWidth)
{
    return std::make_unique<ChipSelector> (options, initialIndex, chipWidth);
}

// Pointers to the old selector or its chips are invalid afterwards. An empty source leaves the
// target empty.
void resetChipSelector (std::unique_ptr<ChipSelector>& target, std::unique_ptr<ChipSelector> source)
{
    target = std::move (source);
}
