// Popup menus, combo boxes, sliders, tab bars and table headers of MelvantaLookAndFeel.

#include "ui/common/MelvantaLookAndFeel.h"

#include "ui/common/Palette.h"

using namespace Palette;

//==============================================================================
void MelvantaLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The outline is drawn after the fill and inside the menu's bounds, so it takes the outermost
    // pixel on each side. Items inset their own highlight by one pixel in drawPopupMenuItem.
    g.fillAll (juce::Colour (argb::ground));
    g.setColour (juce::Colour (argb::outline));
    g.drawRect (0, 0, width, height, 1);
}

// Paints one row in a fixed order: a separator ends the call early; otherwise come the highlight,
// the tick and the text, each over the one before. The unnamed parameters (submenu flag, shortcut
// text, icon) have no influence on the drawing.
void MelvantaLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                             bool, const juce::String& text, const juce::String&,
                                             const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // Centres a one pixel line in the row: a height of 9 gives an offset of 4, with four
        // pixels above and four below. The limits here and in the fill keep the line within the
        // row, so a row of height 0 draws nothing.
        const auto offset = juce::jmin (area.getHeight(), juce::roundToInt ((float) area.getHeight() * 0.5f - 0.5f));
        g.setColour (juce::Colour (argb::outline));
        g.fillRect (area.getX() + 5, area.getY() + offset, juce::jmax (0, area.getWidth() - 10),
                    juce::jmin (1, area.getHeight() - offset));
        return;
    }

    const auto r = area.reduced (1);
    auto colour = juce::Colour (isActive ? argb::primaryText : argb::disabled);

    // The highlight wins over a colour given by the caller, so the text keeps its contrast on the
    // accent fill. Without a highlight the caller's colour replaces the default, even the disabled
    // one.
    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (argb::accent));
        g.fillRect (r);
        colour = juce::Colour (argb::primaryText);
    }
    else if (textColour != nullptr)
    {
        colour = *textColour;
    }

    if (isTicked)
    {
        // The tick gets a column at most 20 pixels wide with a margin of 4 on each side: a row 22
        // high leaves r at 20, so the area is 12 by 12. Tiny rows clamp to 0 instead of going
        // negative.
        const auto tickArea = juce::Rectangle<float> ((float) r.getX() + 4.0f, (float) r.getY() + 4.0f,
                                                      (float) juce::jmax (0, juce::jmin (r.getWidth(), 20) - 8),
                                                      (float) juce::jmax (0, r.getHeight() - 8));
        const auto tick = getTickShape (1.0f);
        // On the accent fill an accent tick would disappear, so a highlighted row gets a white
        // one.
        g.setColour (isHighlighted ? juce::Colours::white : juce::Colour (argb::accent));
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    // The tick ends at most 16 pixels into the row, so ticked text starts at 20, clear of it.
    // Unticked text starts at 5 and does not line up with ticked text in the same menu.
    const auto indent = isTicked ? 20 : 5;
    g.setColour (colour);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (text, r.getX() + indent, r.getY(), juce::jmax (0, r.getWidth() - indent), r.getHeight(),
                      juce::Justification::centredLeft, 1);
}

//==============================================================================
void MelvantaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                        int, int, int, int, juce::ComboBox& box)
{
    // The half pixel inset centres the one pixel outline on whole pixels: at a width of 100 it
    // runs from 0.5 to 99.5 and the stroke covers 0 to 100 exactly. Without it the outline would
    // be blurred and partly clipped.
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, width - 1),
                                                (float) juce::jmax (0, height - 1));
    g.setColour (juce::Colour (isButtonDown ? argb::hovered : argb::control));
    g.fillRoundedRectangle (bounds, 4.0f);

    // Only the box's own focus: its text editor child holding it does not count.
    g.setColour (juce::Colour (box.hasKeyboardFocus (false) ? argb::accent : argb::outline));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    // The arrow is placed from the right edge, not from the button rectangle passed in. A box of
    // 120 by 24 gives midY 12 and the points (103, 10), (107, 15) and (112, 10), so a box text
    // must end before width - 17.
    const auto midY = height / 2;
    juce::Path arrow;
    arrow.addTriangle ((float) (width - 17), (float) (midY - 2), (float) (width - 13), (float) (midY + 3),
                       (float) (width - 8), (float) (midY - 2));
    g.setColour (juce::Colour (box.isEnabled() ? argb::primaryText : argb::disabled));
    g.fillPath (arrow);
}

//==============================================================================
void MelvantaLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float, float,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Styles not named here are drawn as vertical, so a further horizontal style has to be added
    // to this list.
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                            || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;

    // The track takes a quarter of the space across it, up to 6 pixels: a height of 20 gives 5,
    // and 24 or more gives 6. The knob scales with it.
    const auto trackWidth = horizontal ? juce::jmin (6.0f, (float) height * 0.25f)
                                       : juce::jmin (6.0f, (float) width * 0.25f);

    // A vertical track starts at the bottom, because its values grow upwards while y grows
    // downwards. The filled part, drawn from start to thumb, then covers the range below the
    // value.
    const auto start = horizontal ? juce::Point<float> ((float) x, (float) y + (float) height * 0.5f)
                                  : juce::Point<float> ((float) x + (float) width * 0.5f, (float) (y + height));
    const auto end = horizontal ? juce::Point<float> ((float) (x + width), start.y)
                                : juce::Point<float> (start.x, (float) y);
    // sliderPos is already a pixel coordinate along the track, not a proportion, so it is used
    // without scaling.
    const auto thumb = horizontal ? juce::Point<float> (sliderPos, start.y) : juce::Point<float> (start.x, sliderPos);

    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath (start);
    track.lineTo (end);
    g.setColour (juce::Colour (argb::ground));
    g.strokePath (track, stroke);

    juce::Path value;
    value.startNewSubPath (start);
    value.lineTo (thumb);
    g.setColour (juce::Colour (argb::accent));
    g.strokePath (value, stroke);

    // Drawn last so that the knob covers the rounded end of the value line: a 6 pixel track gets a
    // 15 pixel knob.
    const auto diameter = 2.5f * trackWidth;
    const auto knob = juce::Rectangle<float> (diameter, diameter).withCentre (thumb);
    g.setColour (juce::Colour (slider.isEnabled() ? argb::primaryText : argb::disabled));
    g.fillEllipse (knob);
    g.setColour (juce::Colour (argb::outline));
    g.drawEllipse (knob, 1.0f);
}

void MelvantaLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                            juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const auto lineWidth = juce::jmin (8.0f, radius * 0.5f);
    const auto arcRadius = radius - lineWidth * 0.5f;
    // Maps the proportion linearly onto the sweep: with a range of 1.2 pi to 2.8 pi, 0.5 gives 2.0
    // pi, which is straight up. Taking off half a pi below turns this into the angle from 3
    // o'clock that cos and sin expect.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto centre = bounds.getCentre();
    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (argb::control));
    g.strokePath (background, stroke);

    // A disabled slider loses its value arc, and the knob alone still shows the position.
    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (juce::Colour (argb::accent));
        g.strokePath (valueArc, stroke);
    }

    // Angles run clockwise from 12 o'clock.
    const auto point = centre.translated (arcRadius * std::cos (angle - juce::MathConstants<float>::halfPi),
                                          arcRadius * std::sin (angle - juce::MathConstants<float>::halfPi));
    const auto diameter = 1.5f * lineWidth;
    g.setColour (juce::Colour (argb::primaryText));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (point));
}

//==============================================================================
int MelvantaLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // The division drops the remainder: a bar 400 wide with 3 tabs gives 133 each and leaves one
    // pixel over.
    auto& bar = button.getTabbedButtonBar();

    // Tabs share the bar equally, whatever their texts.
    if (bar.getNumTabs() > 0 && bar.getWidth() > 0)
        return bar.getWidth() / bar.getNumTabs();

    // Reached while the bar has no tabs or no width yet, when an equal share cannot be computed.
    // The text is rounded up and given 24 pixels of padding in total.
    return (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (button.getButtonText())) + 24;
}

// Draws nothing, so the front tab stands out solely by the fill and outline it gets in
// drawTabButton.
void MelvantaLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int)
{
}

void MelvantaLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const auto area = button.getActiveArea();
    const auto fillArea = area.toFloat();
    const auto outlineArea = fillArea.reduced (0.5f);
    const bool front = button.isFrontTab();

    if (front)
    {
        // The leading 0x40 is the alpha, about a quarter opaque, so whatever lies behind the front
        // tab tints its fill.
        g.setColour (juce::Colour (0x40ff8c00));
        g.fillRoundedRectangle (fillArea, 4.0f);
        g.setColour (juce::Colour (argb::accent));
        g.drawRoundedRectangle (outlineArea, 4.0f, 2.0f);
    }
    else
    {
        g.setColour (juce::Colour (isMouseOver ? argb::tabHovered : argb::tab));
        g.fillRoundedRectangle (fillArea, 4.0f);
        g.setColour (juce::Colour (argb::tabHovered));
        g.drawRoundedRectangle (outlineArea, 4.0f, 1.0f);
    }

    const juce::Font font (14.0f);
    const auto text = button.getButtonText();
    g.setFont (font);
    g.setColour (juce::Colour (front ? argb::accent : argb::tabText));

    // Any other kind of extra component, or none, falls through to the centred text at the end.
    if (auto* image = dynamic_cast<juce::ImageComponent*> (button.getExtraComponent()))
    {
        // The icon is drawn here, beside the text, instead of where the bar would place it.
        image->setVisible (false);

        // Icon and text are centred as one group, the 20 being a 16 pixel icon and a gap of 4. In
        // a tab at x 0, 120 wide, with text 60 wide, the icon starts at 20 and the text at 40.
        const auto textWidth = font.getStringWidth (text);
        const auto iconX = area.getX() + area.getWidth() / 2 - (textWidth + 20) / 2;
        const auto iconY = area.getY() + area.getHeight() / 2 - 8;

        g.drawImage (image->getImage(), juce::Rectangle<float> ((float) iconX, (float) iconY, 16.0f, 16.0f),
                     juce::RectanglePlacement::stretchToFit);
        // The 2 extra pixels make up for the text width being a whole number; a box cut too tight
        // would turn the end of the text into an ellipsis.
        g.drawText (text, juce::Rectangle<int> (iconX + 20, area.getY(), textWidth + 2, area.getHeight()),
                    juce::Justification::centredLeft, true);
        return;
    }

    g.drawText (text, area, juce::Justification::centred, true);
}

//==============================================================================
void MelvantaLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto w = header.getWidth();
    const auto h = header.getHeight();

    g.fillAll (juce::Colour (argb::tableHeader));
    g.setColour (juce::Colour (argb::outline));
    g.fillRect (0, h - 1, w, 1);

    // The index counts visible columns, as getColumnPosition expects, so hidden columns get no
    // divider. Each divider takes the last pixel of its column.
    for (int i = 0; i < header.getNumColumns (true); ++i)
        g.fillRect (header.getColumnPosition (i).getRight() - 1, 2, 1, h - 4);
}

void MelvantaLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                                 const juce::String& columnName, int, int width, int height,
                                                 bool isMouseOver, bool isMouseDown, int columnFlags)
{
    // Pressed is tested first because a pressed column is usually hovered too. With neither, the
    // fill from drawTableHeaderBackground stays visible.
    if (isMouseDown)
        g.fillAll (juce::Colour (argb::headerPressed));
    else if (isMouseOver)
        g.fillAll (juce::Colour (argb::hovered));

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    const bool sorted = forwards || backwards;

    g.setColour (juce::Colour (argb::primaryText));
    g.setFont (juce::Font (14.0f));
    // A sorted column gives up room on the right for its arrow: at a width of 100 the text ends at
    // 84, just where the arrow begins, while unsorted text may run to 98.
    g.drawText (columnName, 4, 2, sorted ? width - 20 : width - 6, height - 4, juce::Justification::centredLeft, true);

    if (! sorted)
        return;

    // The arrow is 12 wide and 8 high and ends 4 pixels before the column's edge. It points up for
    // a forwards sort and down for a backwards one.
    const auto x = (float) (width - 16);
    const auto y = (float) ((height - 8) / 2);
    juce::Path arrow;

    if (forwards)
        arrow.addTriangle (x + 6.0f, y, x, y + 8.0f, x + 12.0f, y + 8.0f);
    else
        arrow.addTriangle (x, y, x + 12.0f, y, x + 6.0f, y + 8.0f);

    g.setColour (juce::Colour (argb::accent));
    g.fillPath (arrow);
}
