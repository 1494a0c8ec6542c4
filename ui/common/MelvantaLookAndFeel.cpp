/*
 * Styles the stock JUCE widgets with the Palette colours and the embedded typeface. The
 * constructor registers a default colour for each widget colour id, which inherited JUCE painting
 * looks up. The scroll bar, button and text editor overrides read Palette directly instead, so
 * setting a colour id on one such widget does not change what they paint. Labels and tick boxes
 * are still handed to JUCE's own drawing, which does use the ids.
 */
#include "ui/common/MelvantaLookAndFeel.h"

#include "ui/common/EmbeddedFonts.h"
#include "ui/common/Palette.h"

using namespace Palette;

namespace
{
    // Bounds moved in by half a pixel on each side, so that a 1 pixel stroke, which is centred on
    // its path, fills whole pixels and is not cut off at the edge. A 100 x 30 widget gives 0.5,
    // 0.5, 99, 29. Sizes of 0 stay 0 and do not become negative.
    juce::Rectangle<float> insetBounds (int width, int height)
    {
        return { 0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1) };
    }
}

MelvantaLookAndFeel::MelvantaLookAndFeel()
{
    // Pairs of colour id and ARGB value. These are defaults of the look-and-feel: a colour set on
    // a component itself takes precedence wherever JUCE looks the id up.
    const std::initializer_list<std::pair<int, juce::uint32>> colourIds {
        // DocumentWindow shares this id.
        { juce::ResizableWindow::backgroundColourId, argb::windowBackground },
        { juce::Label::textColourId, argb::primaryText },
        { juce::TextEditor::textColourId, argb::primaryText },
        { juce::TextEditor::backgroundColourId, argb::ground },
        { juce::TextEditor::outlineColourId, argb::outline },
        { juce::TextEditor::focusedOutlineColourId, argb::accent },
        { juce::TextButton::buttonColourId, argb::control },
        { juce::TextButton::buttonOnColourId, argb::accent },
        { juce::TextButton::textColourOffId, argb::primaryText },
        { juce::TextButton::textColourOnId, argb::primaryText },
        { juce::ComboBox::backgroundColourId, argb::control },
        { juce::ComboBox::textColourId, argb::primaryText },
        { juce::ComboBox::outlineColourId, argb::outline },
        { juce::ComboBox::arrowColourId, argb::primaryText },
        { juce::ComboBox::focusedOutlineColourId, argb::accent },
        { juce::PopupMenu::backgroundColourId, argb::ground },
        { juce::PopupMenu::textColourId, argb::primaryText },
        { juce::PopupMenu::highlightedBackgroundColourId, argb::accent },
        { juce::PopupMenu::highlightedTextColourId, argb::primaryText },
        { juce::Slider::backgroundColourId, argb::ground },
        { juce::Slider::trackColourId, argb::control },
        { juce::Slider::thumbColourId, argb::accent },
        { juce::Slider::textBoxTextColourId, argb::primaryText },
        { juce::Slider::textBoxBackgroundColourId, argb::ground },
        { juce::Slider::textBoxOutlineColourId, argb::outline },
        { juce::TableHeaderComponent::backgroundColourId, argb::tableHeader },
        { juce::TableHeaderComponent::textColourId, argb::primaryText },
        { juce::TableHeaderComponent::outlineColourId, argb::outline },
        { juce::ListBox::backgroundColourId, argb::ground },
        { juce::ListBox::outlineColourId, argb::outline },
        { juce::ListBox::textColourId, argb::primaryText },
        { juce::ScrollBar::backgroundColourId, argb::ground },
        { juce::ScrollBar::thumbColourId, argb::control },
        { juce::ScrollBar::trackColourId, argb::ground },
        { juce::TabbedButtonBar::tabOutlineColourId, argb::outline },
        { juce::TabbedButtonBar::tabTextColourId, argb::primaryText },
        { juce::TabbedButtonBar::frontOutlineColourId, argb::accent },
        { juce::TabbedButtonBar::frontTextColourId, argb::primaryText },
        { juce::AlertWindow::backgroundColourId, argb::alertTop },
        { juce::AlertWindow::textColourId, argb::primaryText },
        { juce::AlertWindow::outlineColourId, argb::outline },
        { juce::ToggleButton::textColourId, argb::primaryText },
        { juce::ToggleButton::tickColourId, argb::accent },
        { juce::ToggleButton::tickDisabledColourId, argb::disabled },
        { juce::TooltipWindow::backgroundColourId, argb::tooltip },
        { juce::TooltipWindow::textColourId, argb::primaryText },
    };

    for (const auto& [id, colour] : colourIds)
        setColour (id, juce::Colour (colour));

    // Faces cached while another look-and-feel was the default would otherwise stay in use.
    juce::Typeface::clearTypefaceCache();
}

// JUCE asks here for the face behind a font. Fonts with the default sans-serif name get the
// embedded face, and a null answer from findTypefaceFor means the font names its own typeface,
// which the base class resolves.
juce::Typeface::Ptr MelvantaLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = EmbeddedFonts::findTypefaceFor (font))
        return face;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void MelvantaLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool isMouseOver, bool isMouseDown)
{
    g.fillAll (juce::Colour (argb::ground));

    // The thumb is inset by 2 pixels on each side across the bar and takes its start and length
    // along the bar from JUCE. A vertical bar 12 wide gets a thumb 8 wide.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 2, thumbStartPosition, width - 4, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + 2, thumbSize, height - 4);

    // At rest the thumb is a 60 % opaque orange (0x99 of 0xff); hovering or dragging switches to
    // the accent colour.
    g.setColour (juce::Colour (isMouseOver || isMouseDown ? argb::accent : 0x99ff8c00));
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f);
}

//==============================================================================
void MelvantaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The background colour JUCE passes in is ignored, so the fill depends only on the button's
    // state.
    auto fill = juce::Colour (argb::control);

    // Down or toggled on wins over hovering, so a button that is switched on keeps the accent
    // colour under the pointer.
    if (shouldDrawButtonAsDown || button.getToggleState())
        fill = juce::Colour (argb::accent);
    else if (shouldDrawButtonAsHighlighted)
        fill = juce::Colour (argb::hovered);

    // Applied after the state is chosen, so a disabled button that is toggled on still shows as a
    // half transparent accent. The outline keeps its full strength.
    if (! button.isEnabled())
        fill = fill.withAlpha ((juce::uint8) 0x80);

    const auto bounds = insetBounds (button.getWidth(), button.getHeight());
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (juce::Colour (argb::outline));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}

void MelvantaLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // A button can choose its text size through a "fontSize" property. A missing property yields a
    // void value, which fails the type checks below, as does a string, and the size is then 13.
    const auto& fontSizeProperty = button.getProperties()["fontSize"];
    const auto fontSize = fontSizeProperty.isDouble() || fontSizeProperty.isInt() || fontSizeProperty.isInt64()
                              ? (float) (double) fontSizeProperty
                              : 13.0f;

    g.setColour (juce::Colour (button.isEnabled() ? argb::primaryText : argb::disabled));
    g.setFont (juce::Font (fontSize));

    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto corner = juce::jmin (w, h) / 2;
    // Side indents are half the shorter side, halved again where another button is joined on, and
    // at most a quarter of the width. An 80 x 24 button standing alone gets 12 on each side and 56
    // for the text; one 24 x 24 gets 6 on each side and 12 for the text.
    const auto leftIndent = juce::jmin (button.isConnectedOnLeft() ? corner / 2 : corner, w / 4);
    const auto rightIndent = juce::jmin (button.isConnectedOnRight() ? corner / 2 : corner, w / 4);
    // Normally 4 pixels, but less on low buttons: a height of 10 gives 3, leaving 4 pixels of text
    // height.
    const auto verticalIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    const auto textWidth = w - leftIndent - rightIndent;

    // A button with no width left for text draws none.
    if (textWidth >= 1)
        g.drawFittedText (button.getButtonText(), leftIndent, verticalIndent, textWidth, h - 2 * verticalIndent,
                          juce::Justification::centred, 2);
}

void MelvantaLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    constexpr float tickSide = 14.3f;
    const auto h = button.getHeight();

    // The box starts 4 pixels from the left and is centred vertically: at height 24 its top is at
    // 4.85. It ends at 18.3, clear of the text, which starts at 24.
    drawTickBox (g, button, 4.0f, ((float) h - tickSide) * 0.5f, tickSide, tickSide,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (juce::Colour (button.isEnabled() ? argb::primaryText : argb::disabled));

    // Must come after setColour, which would replace the opacity again. The value replaces the
    // colour's alpha and does not multiply it.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.setFont (juce::Font (13.0f));
    // The text keeps 2 pixels free on the right, so a button 100 wide has 74 for it. The inner and
    // outer limits keep the width from going negative on very narrow buttons.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (24, 0, juce::jmax (0, juce::jmax (0, button.getWidth() - 24) - 2), h),
                      juce::Justification::centredLeft, 10);
}

//==============================================================================
void MelvantaLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The fill covers the full size without the half pixel inset, and its 2 pixel corners match
    // those of the outline drawn separately by drawTextEditorOutline.
    g.setColour (juce::Colour (editor.isEnabled() ? argb::textEditorFill : argb::ground));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

void MelvantaLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Focus is shown by both colour and thickness, 2 pixels against 1. A disabled editor gets the
    // plain outline even if it holds the focus.
    const auto bounds = insetBounds (width, height);

    // The caret is a child of the editor: its focus counts as the editor's.
    if (editor.isEnabled() && editor.hasKeyboardFocus (true))
    {
        g.setColour (juce::Colour (argb::accent));
        g.drawRoundedRectangle (bounds, 2.0f, 2.0f);
    }
    else
    {
        g.setColour (juce::Colour (argb::outline));
        g.drawRoundedRectangle (bounds, 2.0f, 1.0f);
    }
}

//==============================================================================
void MelvantaLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Names the V2 version explicitly, so labels use that drawing whatever lies between it and
    // this class. It looks up the label's colour ids, so the text colour registered in the
    // constructor applies unless a label sets its own.
    juce::LookAndFeel_V2::drawLabel (g, label);
}
