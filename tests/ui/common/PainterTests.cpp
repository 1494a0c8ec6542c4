// The free painters: primary button body, grip dots and the house icon.

#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/Painters.h"

#include <gtest/gtest.h>

using guitest::colourNear;

TEST (Painters, paintPrimaryButtonBackground_gradientOutlineAndTextPerState)
{
    guitest::ScopedMelvantaDefault melvanta;

    const struct
    {
        const char* name;
        // The flags overlap on purpose: the pressed row is hovered too, so pressed must win over
        // hovered, and the disabled row has both set, so disabled must win over both.
        bool enabled, hovered, pressed;
        // The three enabled states share one outline and one text colour, and only their gradients
        // differ; the disabled state changes all four.
        juce::uint32 top, bottom, outline, text;
    } cases[] = {
        { "normal", true, false, false, 0xff4a7aaa, 0xff3a6a9a, 0xff5a8aba, 0xffffffff },
        { "hovered", true, true, false, 0xff5a8aba, 0xff4a7aaa, 0xff5a8aba, 0xffffffff },
        { "pressed", true, true, true, 0xff3a5a7a, 0xff2a4a6a, 0xff5a8aba, 0xffffffff },
        { "disabled", false, true, true, 0xff3a3a3a, 0xff2a2a2a, 0xff4a4a4a, 0xff5a5a5a },
    };

    for (const auto& c : cases)
    {
        const auto image = guitest::draw (200, 40, [&] (juce::Graphics& g) {
            paintPrimaryButtonBackground (g, { 0.0f, 0.0f, 200.0f, 40.0f }, "WWWWWWWW", c.enabled, c.hovered, c.pressed);
        });

        // In all four rows the ends of the gradient lie 16 apart per channel, as from 0x4a to
        // 0x3a, so a tolerance of 8 still tells top from bottom. Column 10 is clear of the rounded
        // corners' edge and of the area searched for text.
        EXPECT_TRUE (colourNear (image, 10, 1, c.top, 8)) << c.name << ": top";
        EXPECT_TRUE (colourNear (image, 10, 38, c.bottom, 8)) << c.name << ": bottom";
        EXPECT_TRUE (colourNear (image, 0, 20, c.outline, 8)) << c.name << ": outline";

        // The gradient's middle colour, taken beside the text. The ground strays about 8 per
        // channel from it towards either end, which the wide margin of 40 in the next call keeps
        // from counting as ink.
        const auto mid = image.getPixelAt (10, 20);
        // The searched area, x 20 to 180 and y 5 to 35, leaves the outline out.
        const auto text = guitest::inkBounds (image, { 20, 5, 160, 30 }, mid, 40);
        EXPECT_GT (text.getWidth(), 60) << c.name << ": text centred";
        EXPECT_NEAR (text.getCentreX(), 100, 3) << c.name;

        // Bold 14-point text: its strongest pixel is the text colour.
        EXPECT_TRUE (guitest::isNear (guitest::strongestInk (image, text, mid), juce::Colour (c.text), 24)) << c.name;
    }
}

TEST (Painters, paintGripDots_sixDotsInTwoColumnsAndThreeRowsAroundTheCentre)
{
    const auto image = guitest::draw (30, 40, [] (juce::Graphics& g) { paintGripDots (g, { 0, 0, 30, 40 }); });

    // Centre (15, 20): dots at x 12 and 18, y 14, 20 and 26, each 4 across.
    for (auto x : { 12, 18 })
        for (auto y : { 14, 20, 26 })
        {
            // A dot 4 across centred on 12 covers the pixels 10 to 13, so x - 1 and x are the two
            // on either side of its centre, where antialiasing matters least.
            EXPECT_TRUE (colourNear (image, x - 1, y - 1, 0xffe0e0e0, 30)) << x << ", " << y;
            EXPECT_TRUE (colourNear (image, x, y, 0xffe0e0e0, 30)) << x << ", " << y;
        }

    // The columns span x 10 to 14 and 16 to 20, which leaves pixels 14 and 15 free; the rows leave
    // 16 and 17 free in the same way. Zero means fully transparent, not just dark.
    EXPECT_EQ (guitest::argbAt (image, 15, 20), 0u) << "gap between the columns";
    EXPECT_EQ (guitest::argbAt (image, 12, 17), 0u) << "gap between the rows";
    // From 12 - 2 to 18 + 2 across and from 14 - 2 to 26 + 2 down, which gives 10 by 16 starting
    // at (10, 12).
    EXPECT_EQ (guitest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0),
               juce::Rectangle<int> (10, 12, 10, 16));
}

TEST (Painters, drawHomeIcon_strokesRoofWallsAndDoorInsideTheInsetArea)
{
    const juce::uint32 orange = 0xffff8c00;
    const auto image = guitest::draw (48, 48, [&] (juce::Graphics& g) {
        drawHomeIcon (g, { 0.0f, 0.0f, 48.0f, 48.0f }, juce::Colour (orange), 2.0f);
    });

    // Inner square (4, 4, 40, 40): roof line at y 22, walls at x 8.8 and 39.2, floor at y 44,
    // door from x 18.8 to 29.2 up to y 30.4.
    EXPECT_TRUE (colourNear (image, 8, 32, orange, 90)) << "left wall";
    // With a stroke of 2 this wall covers x 38.2 to 40.2, so pixel 38 is only about four fifths
    // covered, hence the wide tolerance. The left wall covers 7.8 to 9.8 and fills pixel 8.
    EXPECT_TRUE (colourNear (image, 38, 32, orange, 90)) << "right wall";
    EXPECT_TRUE (colourNear (image, 12, 43, orange, 90)) << "floor";
    EXPECT_TRUE (colourNear (image, 24, 30, orange, 90)) << "door top";
    // The roof is slanted and crosses pixels in part, so ink is counted over a 5 by 5 area and no
    // single pixel is relied on.
    EXPECT_GT (guitest::countInk (image, { 12, 10, 5, 5 }, juce::Colours::transparentBlack), 3) << "roof";
    // This point is inside the door, the next one between the left wall and the door.
    EXPECT_EQ (guitest::argbAt (image, 24, 38), 0u) << "nothing is filled";
    EXPECT_EQ (guitest::argbAt (image, 13, 32), 0u) << "nothing is filled";

    const auto ink = guitest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0);
    // The stroke reaches past the inner square's 4 and 44 by half its width, and more at pointed
    // joins; 2 pixels are allowed on either side.
    EXPECT_GE (ink.getY(), 2);
    EXPECT_LE (ink.getBottom(), 46);

    // An inset of 4 on both sides leaves nothing of 8 pixels, so the shape has no size and no
    // stray dot may appear.
    const auto tiny = guitest::draw (8, 8, [&] (juce::Graphics& g) {
        drawHomeIcon (g, { 0.0f, 0.0f, 8.0f, 8.0f }, juce::Colour (orange), 1.4f);
    });
    EXPECT_EQ (guitest::countInk (tiny, tiny.getBounds(), juce::Colours::transparentBlack, 0), 0) << "degenerates to a point";
}
