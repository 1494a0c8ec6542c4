/*
 * Checks an icon-and-label button in three parts: the layout of icon and text, the pixels it
 * paints and its pulse. The paint tests render into an in-memory image through one local helper
 * and compare single pixels, so no window or real mouse is involved. Where a test needs to know
 * where the icon sits, it asks the same layout function that is tested here against
 * hand-calculated numbers. The pulse is advanced by calling the timer callback directly, which
 * makes its phase a matter of counted ticks instead of elapsed time.
 */
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/GenerationViewColours.h"
#include "ui/generations/IconTextButton.h"

#include <gtest/gtest.h>

namespace
{
    /** A PNG of a solid white square, as the shipped icons are white shapes. */
    juce::MemoryBlock whiteSquarePng (int size = 64)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        image.clear (image.getBounds(), juce::Colours::white);

        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        // Returned by value, so the PNG bytes outlive the local stream.
        return out.getMemoryBlock();
    }

    // Calls the paint method directly with the hover and press flags, so a state can be drawn
    // without moving a pointer over the button.
    juce::Image paintButton (IconTextButton& button, bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    }

    // The 12 px font has to be the one the layout measures with, as the expected widths below are
    // compared with the layout's almost exactly.
    float textWidthOf (const juce::String& line) { return juce::Font (12.0f).getStringWidthFloat (line); }
}

TEST (IconTextButtonTest, paintButton_groundFollowsStateOnlyWhileEnabled)
{
    struct Case
    {
        bool enabled, highlighted, down;
        juce::uint32 expected;
    };
    // Press wins over hover when both are set, and a disabled button keeps its normal ground
    // whatever the flags say.
    const Case cases[] = {
        { true, false, false, GenerationViewColours::buttonNormal },
        { true, true, false, GenerationViewColours::buttonHover },
        { true, true, true, GenerationViewColours::buttonDown },
        { false, true, false, GenerationViewColours::buttonNormal },
        { false, true, true, GenerationViewColours::buttonNormal },
    };

    // No label and no icon, so the pixel read at (8, 16) can only be ground.
    IconTextButton button ({}, nullptr, 0);
    button.setSize (100, 32);
    for (const auto& c : cases)
    {
        button.setEnabled (c.enabled);
        const auto image = paintButton (button, c.highlighted, c.down);
        EXPECT_EQ (guitest::argbAt (image, 8, 16), c.expected) << c.enabled << c.highlighted << c.down;
        EXPECT_TRUE (guitest::isNear (image.getPixelAt (50, 0), juce::Colour (GenerationViewColours::buttonOutline), 40));
    }
}

TEST (IconTextButtonTest, layoutIconAndText_centresIconAndWidestLineAsOneBlock)
{
    const auto layout = layoutIconAndText ({ 0.0f, 0.0f, 100.0f, 32.0f }, "Play\nSelected");
    const auto widest = juce::jmax (textWidthOf ("Play"), textWidthOf ("Selected"));
    // The block is the 19.2 px icon (0.6 of the height 32), a 3 px gap and the widest line, with
    // the rest split evenly on both sides. For a 40 px line, x0 would be (100 - 62.2) / 2 = 18.9.
    const auto x0 = (100.0f - (19.2f + 3.0f + widest)) * 0.5f;

    EXPECT_FLOAT_EQ (layout.textWidth, widest);
    EXPECT_FLOAT_EQ (layout.iconArea.getWidth(), 19.2f);
    EXPECT_FLOAT_EQ (layout.iconArea.getHeight(), 19.2f);
    EXPECT_FLOAT_EQ (layout.iconArea.getY(), 6.4f);
    EXPECT_FLOAT_EQ (layout.iconArea.getX(), x0);
    // The text begins after icon and gap (19.2 + 3 = 22.2) and ends 2 px before the button's right
    // edge, which makes 24.2 to subtract from the width. Both values are truncated to whole
    // pixels.
    EXPECT_EQ (layout.textArea, juce::Rectangle<int> ((int) (x0 + 22.2f), 0, (int) (100.0f - x0 - 24.2f), 32));

    // A label that fits beside the icon only in a wider button: the block centred with the icon,
    // else the label centred alone in the icon's place; one wider than the button starts 2 px
    // from the left.
    const auto regenerate = textWidthOf ("Regenerate");
    const auto roomy = layoutIconAndText ({ 0.0f, 0.0f, 90.0f, 32.0f }, "Regenerate");
    EXPECT_FLOAT_EQ (roomy.iconArea.getX(), (90.0f - (22.2f + regenerate)) * 0.5f);
    const auto narrow = layoutIconAndText ({ 0.0f, 0.0f, 65.0f, 32.0f }, "Regenerate");
    // 61 is the width 65 less 2 px on each side. The guard stops the test if the font measures the
    // label so narrow that the icon would still fit, since the checks below would then test the
    // wrong case.
    ASSERT_GT (22.2f + regenerate, 61.0f) << "the label fits beside the icon";
    EXPECT_TRUE (narrow.iconArea.isEmpty());
    const auto alone = (65.0f - regenerate) * 0.5f;
    EXPECT_EQ (narrow.textArea, juce::Rectangle<int> ((int) alone, 0, (int) (65.0f - alone - 2.0f), 32));
    EXPECT_GE ((float) narrow.textArea.getWidth(), regenerate - 1.0f);

    const auto crowded = layoutIconAndText ({ 0.0f, 0.0f, 60.0f, 32.0f }, "Regenerate everything now");
    EXPECT_TRUE (crowded.iconArea.isEmpty());
    EXPECT_EQ (crowded.textArea, juce::Rectangle<int> (2, 0, 56, 32));
}

TEST (IconTextButtonTest, paintButton_drawsTheIconInItsSquareAndTheLabelBesideIt)
{
    const auto png = whiteSquarePng();
    IconTextButton button ("Play\nSelected", png.getData(), (int) png.getSize());
    button.setSize (100, 32);
    ASSERT_TRUE (button.getIcon().isValid());

    const auto layout = layoutIconAndText (button.getLocalBounds().toFloat(), button.getButtonText());
    const auto image = paintButton (button, false, false);
    const auto iconCentre = layout.iconArea.getCentre().toInt();

    EXPECT_EQ (guitest::argbAt (image, iconCentre.x, iconCentre.y), 0xffffffff);
    // Row 3 lies above the icon, whose top is at 6.4, and the next check reads 2 px left of it.
    // Together with the white centre they bound the icon to its square.
    EXPECT_EQ (guitest::argbAt (image, iconCentre.x, 3), GenerationViewColours::buttonNormal);
    EXPECT_EQ (guitest::argbAt (image, (int) layout.iconArea.getX() - 2, 16), GenerationViewColours::buttonNormal);

    int labelPixels = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = layout.textArea.getX(); x < layout.textArea.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                ++labelPixels;
    EXPECT_GT (labelPixels, 20);

    // Too narrow for the icon and the label side by side, the button draws the label alone.
    button.setSize (60, 32);
    const auto narrow = paintButton (button, false, false);
    // A 19.2 px white square would add well over 300 pure white pixels. The limit of 10 leaves
    // room for a few in the label's glyphs.
    int whitePixels = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 60; ++x)
            if (guitest::argbAt (narrow, x, y) == 0xffffffff)
                ++whitePixels;
    EXPECT_LT (whitePixels, 10) << "the icon is drawn under the label";
    button.setSize (100, 32);

    // Without a decodable icon only the label is drawn, still right of the icon's place.
    IconTextButton plain ("Play\nSelected", "not an image", 12);
    plain.setSize (100, 32);
    EXPECT_FALSE (plain.getIcon().isValid());
    // The centre found for the first button holds here too, because size and label are the same.
    EXPECT_EQ (guitest::argbAt (paintButton (plain, false, false), iconCentre.x, iconCentre.y), GenerationViewColours::buttonNormal);
}

TEST (IconTextButtonTest, setIconImageData_sharesOneDecodedImagePerData)
{
    const auto png = whiteSquarePng (32);
    IconTextButton a ("A", png.getData(), (int) png.getSize());
    IconTextButton b ("B", nullptr, 0);
    EXPECT_FALSE (b.getIcon().isValid());

    b.setIconImageData (png.getData(), (int) png.getSize());
    EXPECT_TRUE (b.getIcon().isValid());
    // Image equality in JUCE compares the shared pixel data, not the colours, so two separate
    // decodes of the same PNG would fail here.
    EXPECT_TRUE (a.getIcon() == b.getIcon());
}

TEST (IconTextButtonTest, setPulsing_startsOnceAndRestartsDimAfterAStop)
{
    IconTextButton button ("Play", nullptr, 0);
    button.setSize (100, 32);

    button.setPulsing (true);
    EXPECT_TRUE (button.isTimerRunning());
    for (int i = 0; i < 3; ++i)
        button.timerCallback();
    // Each tick moves the phase by 0.08.
    EXPECT_NEAR (button.getPulsePhase(), 0.24f, 1.0e-6);

    button.setPulsing (true);   // already pulsing: the phase runs on
    EXPECT_NEAR (button.getPulsePhase(), 0.24f, 1.0e-6);

    // 0 → 1 in 13 ticks, then back down.
    for (int i = 0; i < 10; ++i)
        button.timerCallback();
    // Tick 13 would reach 13 x 0.08 = 1.04. The phase is held at exactly 1 and the direction turns
    // in that same tick, so the next one gives 0.92.
    EXPECT_FLOAT_EQ (button.getPulsePhase(), 1.0f);
    EXPECT_FLOAT_EQ (button.getPulseDirection(), -1.0f);
    EXPECT_FLOAT_EQ (button.getPulseAlpha(), 0.9f);
    button.timerCallback();
    EXPECT_NEAR (button.getPulsePhase(), 0.92f, 1.0e-6);

    button.setPulsing (false);
    EXPECT_FALSE (button.isTimerRunning());
    EXPECT_EQ (button.getPulsePhase(), 0.0f);
    EXPECT_EQ (button.getPulseDirection(), 1.0f);
    // The alpha runs from 0.35 at phase 0 to 0.9 at phase 1, so a stopped button is back at the
    // dim end.
    EXPECT_FLOAT_EQ (button.getPulseAlpha(), 0.35f);
}

TEST (IconTextButtonTest, paintButton_pulseDrawsAnOrangeRingInsideTheOutline)
{
    IconTextButton button ({}, nullptr, 0);
    button.setSize (100, 32);
    const auto still = paintButton (button, false, false).getPixelAt (50, 1);

    button.setPulsing (true);
    const auto pulsing = paintButton (button, false, false).getPixelAt (50, 1);
    // No tick has run, so the ring is at its dimmest here and must still shift the pixel towards
    // orange by more than 40 levels of red over blue.
    EXPECT_GT (pulsing.getRed() - pulsing.getBlue(), still.getRed() - still.getBlue() + 40);
    button.setPulsing (false);
}
