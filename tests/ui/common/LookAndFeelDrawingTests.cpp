// What MelvantaLookAndFeel paints, read back from images painted with no display.

#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/MelvantaLookAndFeel.h"

#include <gtest/gtest.h>

using guitest::colourNear;

namespace
{
    // Serves both as the ground handed to draw and as the ground handed to inkBounds and
    // strongestInk. The two must match: if they differed, the untouched ground would itself count
    // as ink and the measured bounds would cover the whole image.
    const juce::Colour black (0xff000000);

    // JUCE lays an alert window out against the monitors: without a display it cannot be built.
    bool hasDisplay()
    {
        // An empty list means no monitor was found. The alert window tests ask this first and skip
        // themselves, while the others paint straight into images and run anywhere.
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }

    // GoogleTest builds a new fixture for each TEST_F, so state set on the look-and-feel in one
    // test does not reach the next. The tests mostly call a draw method directly on an image and
    // then compare single pixels or the bounds of the ink. Images drawn without a ground colour
    // start transparent, which lets a test read back alpha and find untouched pixels as 0.
    struct LookAndFeelDrawing : public ::testing::Test
    {
        guitest::ScopedMelvantaDefault melvanta;
        // Must stay below melvanta: members are initialised in declaration order, and this
        // reference is bound through that object.
        MelvantaLookAndFeel& lookAndFeel = melvanta.lookAndFeel;
    };
}

//==============================================================================
TEST_F (LookAndFeelDrawing, drawButtonBackground_fillFollowsPressToggleHoverAndEnablement)
{
    const struct
    {
        const char* name;
        // The rows below fill these five flags by position. They are all bool, so a swapped pair
        // still compiles and tests a different state.
        bool toggled, enabled, parentEnabled, hovered, down;
        // ARGB with alpha in the top byte. The disabled rows expect 0x80, about half opacity, on
        // the same colour the enabled button has: 0xff2a2a2a becomes 0x802a2a2a.
        juce::uint32 fill;
    } cases[] = {
        { "normal", false, true, true, false, false, 0xff2a2a2a },
        { "hovered", false, true, true, true, false, 0xff353535 },
        { "pressed", false, true, true, true, true, 0xffff8c00 },
        { "toggled, not pressed", true, true, true, false, false, 0xffff8c00 },
        { "toggled and disabled", true, false, true, false, false, 0x80ff8c00 },
        { "normal, parent off", false, true, false, false, false, 0x802a2a2a },
    };

    for (const auto& c : cases)
    {
        // Declared before the button so that it is destroyed after it. addAndMakeVisible does not
        // take ownership of the child.
        juce::Component parent;
        juce::TextButton button ("B");
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, 40, 20);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // JUCE reports a component as disabled when its parent is. In the last row the button's
        // own flag is true and the expected fill is still the faded one.
        parent.setEnabled (c.parentEnabled);

        const auto image = guitest::draw (40, 20, [&] (juce::Graphics& g) {
            // Green is the background colour handed in by the caller. No expected fill contains
            // it, so the rows also show that the fill comes from the button's state.
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::green, c.hovered, c.down);
        });

        EXPECT_TRUE (colourNear (image, 20, 10, c.fill)) << c.name;
        // Column 0 lies on the button's left edge, at half height and away from the corners. The
        // outline is expected in the same grey for all six states, within a tolerance of 6.
        EXPECT_TRUE (colourNear (image, 0, 10, 0xff444444, 6)) << c.name << ": outline";
    }
}

// Compares ink heights with text drawn at a known font size, so no pixel height is written down
// here. Capital H has a flat top and bottom and no descender, which makes its ink height follow
// the font height directly.
TEST_F (LookAndFeelDrawing, drawButtonText_fontSizePropertySetsTheTextHeight)
{
    auto inkHeightOf = [&] (juce::TextButton& button) {
        const auto image = guitest::draw (
            200, 40, [&] (juce::Graphics& g) {
                lookAndFeel.drawButtonText (g, button, false, false);
            },
            black);
        return guitest::inkBounds (image, { 0, 0, 200, 40 }, black).getHeight();
    };

    // Draws the same four letters without the look-and-feel's button code. The plain juce::Font
    // finds its typeface through the default look-and-feel, so the fixture has to be alive for
    // both sides to use the same face.
    auto referenceHeight = [] (float fontHeight) {
        const auto image = guitest::draw (
            200, 40, [&] (juce::Graphics& g) {
                g.setColour (juce::Colours::white);
                g.setFont (juce::Font (fontHeight));
                g.drawText ("HHHH", 0, 0, 200, 40, juce::Justification::centred, false);
            },
            black);
        return guitest::inkBounds (image, { 0, 0, 200, 40 }, black).getHeight();
    };

    juce::TextButton plain ("HHHH"), sized ("HHHH");
    plain.setSize (200, 40);
    sized.setSize (200, 40);
    // The property is set on this button alone. The other one has no such property and is expected
    // to fall back to 13.
    sized.getProperties().set ("fontSize", 16);

    EXPECT_EQ (inkHeightOf (plain), referenceHeight (13.0f));
    EXPECT_EQ (inkHeightOf (sized), referenceHeight (16.0f));
    // Guards the two equalities above: they would also hold if both sizes happened to give the
    // same number of ink rows.
    EXPECT_GT (inkHeightOf (sized), inkHeightOf (plain));
}

TEST_F (LookAndFeelDrawing, drawButtonText_colourAndIndentsFollowTheButton)
{
    // Sixty wide letters at size 30 need far more than 200 pixels, so the text has to fill
    // whatever width it is given. The ink's edges then show the indents rather than the length of
    // the text.
    juce::TextButton button (juce::String::repeatedString ("W", 60));
    button.setSize (200, 40);
    button.getProperties().set ("fontSize", 30);

    // Paints again on each call, so later calls pick up the connected edges and the enabled flag
    // changed in between.
    auto paintText = [&] {
        return guitest::draw (
            200, 40, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); }, black);
    };

    // corner = 20: the text stays 20 pixels off either edge; connected edges halve that.
    auto ink = guitest::inkBounds (paintText(), { 0, 0, 200, 40 }, black);
    EXPECT_GE (ink.getX(), 20);
    EXPECT_LE (ink.getRight(), 180);
    // Edge pixels of the letters are blends with the black ground. The strongest ink is used
    // because it comes closest to the real text colour.
    EXPECT_TRUE (guitest::isNear (guitest::strongestInk (paintText(), { 0, 0, 200, 40 }, black), juce::Colour (0xffe8e8e8), 8));

    // With both sides connected the indent drops from 20 to 10, so the ink must begin at 10 or
    // later but before 20.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    ink = guitest::inkBounds (paintText(), { 0, 0, 200, 40 }, black);
    EXPECT_LT (ink.getX(), 20);
    EXPECT_GE (ink.getX(), 10);

    button.setEnabled (false);
    EXPECT_TRUE (guitest::isNear (guitest::strongestInk (paintText(), { 0, 0, 200, 40 }, black), juce::Colour (0xff5a5a5a), 8));
}

// The two search areas depend on each other: the box has to end by x 20, where the text area
// begins. If the tick box reached further right, its pixels would be taken for the start of the
// text.
TEST_F (LookAndFeelDrawing, drawToggleButton_tickBoxAtTheLeftAndTextFrom24)
{
    juce::ToggleButton toggle ("Option");
    toggle.setSize (200, 24);
    toggle.setToggleState (true, juce::dontSendNotification);

    const auto image = guitest::draw (
        200, 24, [&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, toggle, false, false); }, black);

    const auto box = guitest::inkBounds (image, { 0, 0, 22, 24 }, black);
    EXPECT_GE (box.getX(), 3);
    // getRight is exclusive, so the last column the box may use is 19.
    EXPECT_LE (box.getRight(), 20);
    EXPECT_GT (guitest::strongestInk (image, box, black).getRed(), 200) << "ticked in the accent";

    const auto text = guitest::inkBounds (image, { 20, 0, 180, 24 }, black);
    EXPECT_GE (text.getX(), 24);
    EXPECT_FALSE (text.isEmpty());
}

//==============================================================================
TEST_F (LookAndFeelDrawing, fillTextEditorBackground_lighterWhileEnabled)
{
    juce::TextEditor editor;
    editor.setSize (100, 24);

    // The editor is read at the time of painting, so the same lambda gives the enabled fill first
    // and the disabled one after setEnabled.
    auto fillOf = [&] {
        return guitest::draw (100, 24, [&] (juce::Graphics& g) { lookAndFeel.fillTextEditorBackground (g, 100, 24, editor); });
    };

    EXPECT_TRUE (colourNear (fillOf(), 50, 12, 0xff2e2e2e));
    editor.setEnabled (false);
    EXPECT_TRUE (colourNear (fillOf(), 50, 12, 0xff1a1a1a));
}

TEST_F (LookAndFeelDrawing, drawTextEditorOutline_withoutFocusIsAThinGreyLine)
{
    // This editor is not on screen and so cannot hold the keyboard focus, which selects the
    // unfocused outline.
    juce::TextEditor editor;
    editor.setSize (100, 24);

    const auto image = guitest::draw (100, 24, [&] (juce::Graphics& g) { lookAndFeel.drawTextEditorOutline (g, 100, 24, editor); });

    EXPECT_TRUE (colourNear (image, 50, 0, 0xff444444, 6));
    // The image starts transparent, so a value of 0 means nothing was painted on row 2.
    EXPECT_EQ (guitest::argbAt (image, 50, 2), 0u) << "one pixel thick";
}

//==============================================================================
TEST_F (LookAndFeelDrawing, drawComboBox_fillArrowAndDisabledArrow)
{
    juce::ComboBox box;
    box.setSize (120, 24);

    // The last four numbers are the button area, here the whole box. Only the pressed state varies
    // between calls; enablement is read from the box itself.
    auto paintBox = [&] (bool down) {
        return guitest::draw (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 120, 24, down, 0, 0, 120, 24, box); });
    };

    auto image = paintBox (false);
    EXPECT_TRUE (colourNear (image, 40, 12, 0xff2a2a2a));
    EXPECT_TRUE (colourNear (image, 40, 0, 0xff444444, 6)) << "outline without focus";
    // Column 107 is the middle of the arrow. Row 11 lies between its top corners at y 10 and its
    // tip at y 15, so the pixel is light only if the triangle is filled.
    EXPECT_TRUE (colourNear (image, 107, 11, 0xffe8e8e8)) << "arrow through (103, 10), (107, 15), (112, 10)";
    EXPECT_TRUE (colourNear (image, 107, 16, 0xff2a2a2a)) << "below the arrow's tip";

    EXPECT_TRUE (colourNear (paintBox (true), 40, 12, 0xff353535));

    box.setEnabled (false);
    EXPECT_TRUE (colourNear (paintBox (false), 107, 11, 0xff5a5a5a));
}

//==============================================================================
TEST_F (LookAndFeelDrawing, drawPopupMenuItem_highlightTextColoursAndSeparator)
{
    const juce::Rectangle<int> area (0, 0, 200, 24);
    const juce::Colour red (0xffff0000);

    // The helper takes highlighted before active, while drawPopupMenuItem expects active before
    // highlighted. The call below swaps them back, so keep the two orders apart when adding a
    // case.
    auto paintItem = [&] (bool highlighted, bool active, const juce::Colour* textColour, bool ticked = false) {
        return guitest::draw (
            200, 24, [&] (juce::Graphics& g) {
                lookAndFeel.drawPopupMenuItem (g, area, false, active, highlighted, ticked, false, "Menu item", {}, nullptr, textColour);
            },
            black);
    };

    // Passes a red text colour together with the highlight, to show which of the two wins.
    auto image = paintItem (true, true, &red);
    EXPECT_TRUE (colourNear (image, 1, 1, 0xffff8c00)) << "highlight fills the area less one pixel";
    EXPECT_TRUE (colourNear (image, 0, 0, 0xff000000));
    // The ground given here is the orange highlight, because that is what surrounds the letters.
    // The wide tolerance of 60 allows for small glyphs whose pixels are partly blended with it.
    EXPECT_TRUE (guitest::isNear (guitest::strongestInk (image, { 5, 1, 100, 22 }, juce::Colour (0xffff8c00)),
                                  juce::Colour (0xffe8e8e8), 60))
        << "highlighted text is light, not the item's red";

    image = paintItem (false, true, &red);
    const auto ink = guitest::strongestInk (image, area, black);
    EXPECT_GT (ink.getRed(), 150);
    // Light text such as 0xffe8e8e8 would pass the red check as well; the low green value is what
    // tells red text from it.
    EXPECT_LT (ink.getGreen(), 40) << "the item keeps its own colour";
    EXPECT_GE (guitest::inkBounds (image, area, black).getX(), 6) << "text indented by 5 inside the 1-pixel inset";

    image = paintItem (false, false, nullptr);
    // The limit 0x60 sits just above 0x5a, the grey that disabled text has in the button test, and
    // far below the 0xe8 of normal text.
    EXPECT_LT (guitest::strongestInk (image, area, black).getRed(), 0x60) << "inactive text is dim";

    image = paintItem (false, true, nullptr, true);
    // The area covers x 5 to 16 and y 5 to 18, left of where ticked text begins.
    EXPECT_GT (guitest::strongestInk (image, { 5, 5, 12, 14 }, black).getRed(), 200) << "orange tick";
    // The search starts at x 18 to leave the tick out. Ticked text begins at 1 + 20 = 21, the
    // inset plus the wider indent.
    EXPECT_GE (guitest::inkBounds (image, { 18, 0, 182, 24 }, black).getX(), 21) << "ticked text moves to 20";

    // Drawn without a ground, so that the rows above and below the line can be checked for 0. In a
    // height of 10 the line takes row 4 alone.
    const auto separator = guitest::draw (200, 10, [&] (juce::Graphics& g) {
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    EXPECT_TRUE (colourNear (separator, 100, 4, 0xff444444));
    EXPECT_EQ (guitest::argbAt (separator, 100, 3), 0u);
    EXPECT_EQ (guitest::argbAt (separator, 100, 5), 0u);
    EXPECT_EQ (guitest::argbAt (separator, 3, 4), 0u) << "inset by 5";
}

TEST_F (LookAndFeelDrawing, drawPopupMenuBackground_groundWithAGreyFrame)
{
    const auto image = guitest::draw (100, 60, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 100, 60); });
    EXPECT_TRUE (colourNear (image, 50, 30, 0xff1a1a1a));
    EXPECT_TRUE (colourNear (image, 0, 30, 0xff444444));
    // The last pixel of the 100 x 60 image: the frame has to reach the far corner, not stop one
    // short of it.
    EXPECT_TRUE (colourNear (image, 99, 59, 0xff444444));
}

//==============================================================================
TEST_F (LookAndFeelDrawing, drawScrollbar_thumbIsInsetAndBrightensUnderTheMouse)
{
    // True makes the bar vertical. It has no size or range of its own here, since position and
    // thumb are passed straight to drawScrollbar.
    juce::ScrollBar bar (true);

    auto paintBar = [&] (bool over) {
        return guitest::draw (12, 100, [&] (juce::Graphics& g) {
            // The thumb starts at 20 and is 30 long, so it covers y 20 to 50. Row 35 is its middle
            // and row 5 lies on the bare track.
            lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 30, over, false);
        });
    };

    auto image = paintBar (false);
    // 0x99 is 0.6 of full opacity. Over 0x1a, red gives 0.6 * 255 + 0.4 * 26 = 163 = 0xa3, and
    // green gives 0.6 * 140 + 0.4 * 26 = 94 = 0x5e.
    EXPECT_TRUE (colourNear (image, 6, 35, 0xffa35e0a, 4)) << "0x99 accent over the ground";
    EXPECT_TRUE (colourNear (image, 6, 5, 0xff1a1a1a));
    EXPECT_TRUE (colourNear (image, 1, 35, 0xff1a1a1a)) << "thumb inset by 2";
    EXPECT_TRUE (colourNear (paintBar (true), 6, 35, 0xffff8c00));
}

//==============================================================================
TEST_F (LookAndFeelDrawing, drawLinearSlider_valuePartTrackAndThumb)
{
    juce::Slider slider;

    auto horizontal = guitest::draw (200, 20, [&] (juce::Graphics& g) {
        // 100 is the thumb's position in pixels, not a value, so x 50 lies in the value part and x
        // 150 in the rest. The two zeros are the end positions that JUCE passes for sliders with
        // two or three values.
        lookAndFeel.drawLinearSlider (g, 0, 0, 200, 20, 100.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    });
    EXPECT_TRUE (colourNear (horizontal, 50, 10, 0xffff8c00));
    EXPECT_TRUE (colourNear (horizontal, 150, 10, 0xff1a1a1a));
    // The thumb is 12.5 pixels across and centred on 100, so it covers about 94 to 106 and hides
    // the track at x 99.
    EXPECT_TRUE (colourNear (horizontal, 99, 10, 0xffe8e8e8)) << "thumb of diameter 2.5 x 5";
    // A 5-pixel track centred on y 10 runs from 7.5 to 12.5, so row 4 stays transparent.
    EXPECT_EQ (guitest::argbAt (horizontal, 150, 4), 0u) << "track 5 pixels wide";

    auto vertical = guitest::draw (20, 200, [&] (juce::Graphics& g) {
        // Image rows count downwards. With the thumb at 150, row 180 is between it and the bottom
        // and belongs to the value, while row 50 is on the empty side.
        lookAndFeel.drawLinearSlider (g, 0, 0, 20, 200, 150.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
    });
    EXPECT_TRUE (colourNear (vertical, 10, 180, 0xffff8c00)) << "the value grows from the bottom";
    EXPECT_TRUE (colourNear (vertical, 10, 50, 0xff1a1a1a));
}

TEST_F (LookAndFeelDrawing, drawRotarySlider_valueArcAndKnobFromTwelveOClock)
{
    juce::Slider slider;
    // Radians measured clockwise from 12 o'clock. At the proportion 0.5 the angle is -2.35 + 0.5 *
    // 4.7 = 0, straight up.
    const auto start = -2.35f, end = 2.35f;

    auto paintKnob = [&] {
        return guitest::draw (100, 100, [&] (juce::Graphics& g) {
            lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, start, end, slider);
        });
    };

    // Radius 40, line 8, arc radius 36; the middle value sits at 12 o'clock.
    auto image = paintKnob();
    // The arc's top is at 50 - 36 = 14, so this pixel lies on the knob at the value's position.
    EXPECT_TRUE (colourNear (image, 49, 13, 0xffe8e8e8, 6));
    // Measured from the centre (50, 50), the middle of this pixel is 33.5 left and 13.5 up, a
    // distance of about 36, which is the arc radius. The pixel at x 83 is its mirror image on the
    // other side of the value.
    EXPECT_TRUE (colourNear (image, 16, 36, 0xffff8c00, 6)) << "value arc left of the knob";
    EXPECT_TRUE (colourNear (image, 83, 36, 0xff2a2a2a, 6)) << "rest of the arc";

    slider.setEnabled (false);
    // The same pixel that showed the accent now shows the colour of the remaining arc.
    EXPECT_TRUE (colourNear (paintKnob(), 16, 36, 0xff2a2a2a, 6)) << "no value arc while disabled";
}

//==============================================================================
TEST_F (LookAndFeelDrawing, getTabButtonBestWidth_tabsShareTheBarEquallyAndTheFrontTabIsOrange)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setBounds (0, 0, 500, 30);

    // An index of -1 appends, so the tabs keep the order of this list. The names differ widely in
    // length, which would give unequal widths if the text had a say.
    for (auto* name : { "Easy", "Pro", "AI", "ChordFit", "A much longer band name" })
        bar.addTab (name, juce::Colours::grey, -1);

    bar.setCurrentTabIndex (0, false);
    // Lays the tabs out again, now that all five are present and the bar has its final width.
    bar.resized();

    for (int i = 0; i < 5; ++i)
    {
        // 500 pixels shared by five tabs gives 100 each.
        EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (*bar.getTabButton (i), 30), 100) << i;
        EXPECT_EQ (bar.getTabButton (i)->getWidth(), bar.getTabButton (0)->getWidth()) << "whatever the text: " << i;
    }

    // Has no bounds, so sharing its width would give 0. The expected width is the text at 14
    // points rounded up, plus 24.
    juce::TabbedButtonBar empty (juce::TabbedButtonBar::TabsAtTop);
    empty.addTab ("Easy", juce::Colours::grey, -1);
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (*empty.getTabButton (0), 30),
               (int) std::ceil (juce::Font (14.0f).getStringWidthFloat ("Easy")) + 24)
        << "a bar of no width fits the text";

    const auto image = guitest::paint (bar, black);
    // 0x40 is about a quarter of full opacity. Over black, red becomes 64 = 0x40 and green 140 *
    // 64 / 255 = 35 = 0x23.
    EXPECT_TRUE (colourNear (image, 5, 15, 0xff402300, 4)) << "0x40 accent over black";
    EXPECT_TRUE (colourNear (image, 105, 15, 0xff4a4a4a));

    // The ground is the tinted front tab, not the black behind the bar; with black the tint itself
    // would count as ink. The low blue limit below rules out the light text colour, whose blue is
    // 0xe8.
    const auto frontText = guitest::strongestInk (image, { 20, 5, 60, 20 }, juce::Colour (0xff402300));
    EXPECT_GT (frontText.getRed(), 180);
    EXPECT_LT (frontText.getBlue(), 60) << "front text in the accent";

    // The bar does not own the look-and-feel, so it lets go of it while both still exist.
    bar.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawing, drawTabButton_imageExtraComponentIsDrawnBesideTheText)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setBounds (0, 0, 200, 30);
    bar.addTab ("Pro", juce::Colours::grey, -1);
    bar.addTab ("Easy", juce::Colours::grey, -1);
    // Makes the second tab the front one. The icon's tab then has the plain 0xff4a4a4a ground that
    // the last check expects.
    bar.setCurrentTabIndex (1, false);

    juce::Image icon (juce::Image::ARGB, 8, 8, true);
    icon.clear (icon.getBounds(), juce::Colours::white);
    auto* image = new juce::ImageComponent();
    image->setImage (icon);
    // The tab button takes ownership of the component, so the raw pointer from new must not be
    // deleted here. It stays valid for the visibility check because the bar is still alive.
    bar.getTabButton (0)->setExtraComponent (image, juce::TabBarButton::beforeText);
    bar.resized();

    const auto painted = guitest::paint (bar, black);
    auto* button = bar.getTabButton (0);
    const auto textWidth = juce::Font (14.0f).getStringWidth ("Pro");
    // Icon and text are centred as one group, 20 pixels wider than the text. With text 24 wide the
    // group is 44, so the icon starts 22 left of the centre.
    const auto iconX = button->getActiveArea().getCentreX() - (textWidth + 20) / 2;

    // The component itself stays hidden, so the white pixels found below come from the tab's own
    // drawing and not from a child painting itself.
    EXPECT_FALSE (image->isVisible());
    EXPECT_TRUE (colourNear (painted, iconX + 8, 15, 0xffffffff)) << "icon stretched to 16 x 16 at the text's left";
    // In a height of 30 a 16-pixel icon starts at (30 - 16) / 2 = 7, so row 6 is the last one
    // above it.
    EXPECT_TRUE (colourNear (painted, iconX + 8, 6, 0xff4a4a4a)) << "the icon is 16 high, centred";

    bar.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (LookAndFeelDrawing, drawTableHeader_groundLinesAndSortArrows)
{
    juce::TableHeaderComponent header;
    header.setLookAndFeel (&lookAndFeel);
    header.addColumn ("Name", 1, 100);
    header.addColumn ("Date", 2, 80);
    header.setBounds (0, 0, 300, 24);
    // Column 2 spans x 100 to 180, and true means sorted forwards.
    header.setSortColumnId (2, true);

    auto image = guitest::paint (header, black);
    EXPECT_TRUE (colourNear (image, 90, 6, 0xff282828));
    EXPECT_TRUE (colourNear (image, 50, 23, 0xff444444)) << "bottom line";
    EXPECT_TRUE (colourNear (image, 99, 12, 0xff444444)) << "column edge minus 1";
    EXPECT_TRUE (colourNear (image, 99, 1, 0xff282828)) << "edge lines leave 2 pixels top and bottom";

    // The sorted column's arrow: a 12 x 8 box at (100 + 80 - 16, 8).
    EXPECT_TRUE (colourNear (image, 170, 14, 0xffff8c00)) << "forwards points up";
    // The top left corner of the arrow's box. An upward triangle is narrow there and leaves the
    // ground visible, while a downward one would nearly reach it.
    EXPECT_TRUE (colourNear (image, 165, 9, 0xff282828));

    header.setSortColumnId (2, false);
    // The first image is a snapshot, so the header has to be painted again after the sort
    // direction changes.
    image = guitest::paint (header, black);
    EXPECT_TRUE (colourNear (image, 167, 9, 0xffff8c00)) << "backwards points down";
    EXPECT_TRUE (colourNear (image, 165, 15, 0xff282828));

    header.setLookAndFeel (nullptr);
}

// Draws single cells without a header behind them. Column 90 is near the right edge, clear of the
// short name at the left.
TEST_F (LookAndFeelDrawing, drawTableHeaderColumn_pressedAndHoveredCells)
{
    juce::TableHeaderComponent header;

    auto paintCell = [&] (bool over, bool down) {
        return guitest::draw (100, 24, [&] (juce::Graphics& g) {
            lookAndFeel.drawTableHeaderColumn (g, header, "Name", 1, 100, 24, over, down, 0);
        });
    };

    // Both flags are set here, so the pressed colour has to win over the hover colour.
    EXPECT_TRUE (colourNear (paintCell (true, true), 90, 12, 0xffd47400));
    EXPECT_TRUE (colourNear (paintCell (true, false), 90, 12, 0xff353535));
    // An idle cell paints no ground of its own, so the header's background can show through.
    EXPECT_EQ (guitest::argbAt (paintCell (false, false), 90, 12), 0u);
}

//==============================================================================
TEST_F (LookAndFeelDrawing, createAlertWindow_growsTheBaseWindowAndMovesItsButtons)
{
    if (! hasDisplay())
        GTEST_SKIP() << "alert windows need a display (run under xvfb-run)";

    // The base layout, made under this look-and-feel.
    juce::LookAndFeel_V2 base;
    std::unique_ptr<juce::AlertWindow> reference (base.createAlertWindow ("Title", "Message", "OK", "Cancel", {},
                                                                          juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
    // Gives both windows the same look-and-feel, so that the comparison is about layout alone.
    reference->setLookAndFeel (&lookAndFeel);
    std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow ("Title", "Message", "OK", "Cancel", {},
                                                                              juce::MessageBoxIconType::QuestionIcon, 2, nullptr));

    // expanded (25) moves all four sides out: the window grows by 50 in both directions and its
    // origin moves up and left by 25.
    EXPECT_EQ (window->getBounds(), reference->getBounds().expanded (25));
    EXPECT_EQ (&window->getLookAndFeel(), &lookAndFeel);

    std::vector<juce::Point<int>> referenceButtons, buttons;
    for (auto* child : reference->getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            referenceButtons.push_back (child->getPosition());
    // Children are compared by their order in the window. The cast picks out the buttons and
    // passes over other children.
    for (auto* child : window->getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            buttons.push_back (child->getPosition());

    // Both sizes are asserted first because the loop below indexes the two vectors together.
    ASSERT_EQ (buttons.size(), 2u);
    ASSERT_EQ (referenceButtons.size(), 2u);
    // Positions are relative to the window, whose origin moved by -25 in both directions. On
    // screen a button therefore keeps its x and ends up 40 - 25 = 15 lower.
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ (buttons[i], referenceButtons[i] + juce::Point<int> (25, 40));

    window->setLookAndFeel (nullptr);
    reference->setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawing, drawAlertBox_theIconStaysInsideTheBoxAndClearOfTheTextAtEveryMessageLength)
{
    if (! hasDisplay())
        GTEST_SKIP() << "alert windows need a display (run under xvfb-run)";

    // Runs from no text at all, through one short word and explicit line breaks, to text long
    // enough to wrap, since the height of the message affects where the icon may go.
    const juce::String messages[] = {
        "",
        "or",
        "or the file holds no notes.",
        "No variations were generated.\nNot enough sections to shuffle\nNo chords found",
        juce::String::repeatedString ("The file holds no notes the generator can read. ", 10),
    };

    for (const auto& message : messages)
        for (const auto buttons : { 1, 3 })
        {
            // Adds the start of the message and the number of buttons to any failure, as the
            // checks inside the loops look the same for all ten cases.
            SCOPED_TRACE (message.substring (0, 30) + " / " + juce::String (buttons));
            std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow (
                "Failed to Load", message, "OK", "Cancel", "Help", juce::MessageBoxIconType::WarningIcon, buttons, nullptr));
            auto image = guitest::paint (*window);
            // Button labels are light as well. Their areas are collected so that those pixels are
            // not mistaken for message text.
            juce::RectangleList<int> buttonAreas;
            for (auto* child : window->getChildren())
                if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                    buttonAreas.add (child->getBounds());

            juce::Rectangle<int> icon;
            std::vector<juce::Point<int>> text;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    // Sorts pixels by colour. The accent, with red 255 and blue 0, passes this
                    // test, while greys have equal channels and fail it; light greys such as 0xe8
                    // count as text below. Dim ground and most blended edges fall into neither
                    // group.
                    if (c.getRed() > c.getBlue() + 80 && c.getRed() > 120)
                        icon = icon.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : icon.getUnion ({ x, y, 1, 1 });
                    else if (c.getRed() > 170 && c.getBlue() > 170 && ! buttonAreas.containsPoint ({ x, y }))
                        text.push_back ({ x, y });
                }

            ASSERT_FALSE (icon.isEmpty()) << "no icon drawn";
            // Asks for at least 2 pixels between the icon and the edge of the window.
            EXPECT_TRUE (image.getBounds().reduced (2).contains (icon)) << icon.toString() << " in " << image.getBounds().toString();
            ASSERT_FALSE (text.empty());
            // Stops at the first overlap, so a bad layout gives one failure per case instead of
            // one per pixel.
            for (const auto point : text)
                if (icon.contains (point))
                {
                    ADD_FAILURE() << "text at " << point.toString() << " inside the icon " << icon.toString();
                    break;
                }
            window->setLookAndFeel (nullptr);
        }
}

TEST_F (LookAndFeelDrawing, drawAlertBox_iconsCutTheirCharacterAndStandLeftOfTheMessage)
{
    if (! hasDisplay())
        GTEST_SKIP() << "alert windows need a display (run under xvfb-run)";

    auto paintAlert = [&] (juce::MessageBoxIconType type, int numButtons) {
        std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow ("Title", "Message", "A", "B", "C",
                                                                                  type, numButtons, nullptr));
        // Overrides the size the window chose for itself. The fixed 400 x 200 makes the
        // coordinates below independent of font and message.
        window->setSize (400, 200);

        juce::AttributedString message ("Message text");
        message.setColour (juce::Colours::white);
        message.setFont (juce::Font (16.0f));
        juce::TextLayout layout;
        layout.createLayout (message, 300.0f);

        auto image = guitest::draw (400, 200, [&] (juce::Graphics& g) {
            // The text area starts at x 20 and is passed by hand, so shifts of the message can be
            // measured from a known place.
            lookAndFeel.drawAlertBox (g, *window, { 20, 120, 300, 30 }, layout);
        });
        window->setLookAndFeel (nullptr);
        return image;
    };

    // A warning of one button: a 64-pixel triangle left of the message, (24, 120) to (88, 184),
    // orange, with "!" cut out.
    auto warning = paintAlert (juce::MessageBoxIconType::WarningIcon, 1);
    EXPECT_TRUE (colourNear (warning, 40, 178, 0xffff8c00));
    EXPECT_TRUE (colourNear (warning, 200, 2, 0xff242424, 4)) << "gradient top";
    EXPECT_TRUE (colourNear (warning, 200, 197, 0xff1a1a1a, 4)) << "gradient bottom";

    int holes = 0;
    // Column 56 is the middle of the triangle, (24 + 88) / 2. The loop counts the pixels in it
    // that are not orange; a solid triangle would give none.
    for (int y = 140; y < 182; ++y)
        holes += guitest::isNear (warning.getPixelAt (56, y), juce::Colour (0xffff8c00), 40) ? 0 : 1;
    EXPECT_GT (holes, 10) << "the exclamation mark shows as a hole";

    // The area begins at 90, just past the icon's right edge at 88. The text starts at 20 + 80 =
    // 100, and the ground colour is read from the same band, to the right of the short text.
    EXPECT_GE (guitest::inkBounds (warning, { 90, 120, 310, 30 }, warning.getPixelAt (390, 135)).getX(), 100)
        << "message moved right by 80";
    EXPECT_FALSE (guitest::isNear (warning.getPixelAt (92, 178), juce::Colour (0xffff8c00), 60)) << "the icon ends left of it";
    EXPECT_FALSE (guitest::isNear (warning.getPixelAt (10, 178), juce::Colour (0xffff8c00), 60)) << "and inside the box";

    // Three buttons: the same icon, still left of the message.
    auto threeButtons = paintAlert (juce::MessageBoxIconType::WarningIcon, 3);
    EXPECT_TRUE (colourNear (threeButtons, 40, 178, 0xffff8c00));

    auto question = paintAlert (juce::MessageBoxIconType::QuestionIcon, 1);
    // 0x66 is 0.4 of full opacity: over a ground near 0x20, red gives 102 + 19 = 121, close to
    // 0x7a. The ground is a gradient, hence the tolerance of 8. Row 152 is halfway down the icon,
    // and x 30 is near its left rim, clear of the character.
    EXPECT_TRUE (colourNear (question, 30, 152, 0xff7a4c14, 8)) << "0x66 accent circle over the ground";

    auto plain = paintAlert (juce::MessageBoxIconType::NoIcon, 1);
    const auto messageInk = guitest::inkBounds (plain, { 0, 120, 400, 30 }, plain.getPixelAt (390, 135));
    // Without an icon the text stays at its area's left edge, x 20, instead of moving to 100.
    EXPECT_LT (messageInk.getX(), 30) << "no icon, no shift";
    // The gradient runs from top to bottom, so two pixels of one row match unless something was
    // drawn over one of them.
    EXPECT_TRUE (colourNear (plain, 30, 60, plain.getPixelAt (300, 60).getARGB(), 2)) << "no icon drawn";
}
