#include "tests/ui/input/GuiTestSupport.h"
#include "ui/input/ChordFitIconButton.h"
#include "ui/input/ClickableDropZone.h"
#include "ui/input/GenerationCountSelector.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
    const juce::Colour orange (0xffff8c00), grey (0xff3a3a3a);

    bool near (juce::Colour a, juce::Colour b, int tolerance = 40)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() > 100;
    }

    /** Pixels of a colour in a rectangle of an image. */
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return n;
    }

    /** Opaque-ish pixels in a rectangle, whatever their colour. */
    int countInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 100 && image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return n;
    }

    /** How many runs of outline pixels the top edge (row 1) shows between x = 8 and width - 8. */
    int dashesAlongTop (const juce::Image& image, juce::Colour colour)
    {
        int runs = 0;
        bool inRun = false;
        for (int x = 8; x < image.getWidth() - 8; ++x)
        {
            const bool on = near (image.getPixelAt (x, 1), colour, 60);
            runs += on && ! inRun ? 1 : 0;
            inRun = on;
        }
        return runs;
    }
}

TEST (ClickableDropZone, paint_emptyZoneIsDashedGreyAndTurnsOrangeAndThickerWhileAFileIsDraggedOver)
{
    ClickableDropZone zone;
    zone.setSize (200, 26);

    const auto idle = guitest::paint (zone);
    EXPECT_GE (dashesAlongTop (idle, grey), 10) << "the outline is not dashed (4 on, 4 off)";
    EXPECT_EQ (countPixels (idle, idle.getBounds(), orange, 30), 0);
    // "Drop MIDI file" in light grey in the middle.
    EXPECT_GT (countPixels (idle, { 60, 6, 80, 14 }, juce::Colour (0xffe0e0e0), 60), 5);

    zone.dragHighlight = true;
    const auto dragged = guitest::paint (zone);
    EXPECT_GE (dashesAlongTop (dragged, orange), 10);
    // Two pixels wide: the stroke centred on y = 1 covers rows 0 and 1 fully; one pixel covers each half.
    auto solidColumns = [] (const juce::Image& image) {
        int n = 0;
        for (int x = 8; x < image.getWidth() - 8; ++x)
            n += image.getPixelAt (x, 0).getAlpha() > 200 && image.getPixelAt (x, 1).getAlpha() > 200 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (solidColumns (idle), 0);
    const auto thick = solidColumns (dragged);
    EXPECT_GT (thick, 20) << "the highlighted outline is not 2 px wide";
    EXPECT_GT (countPixels (dragged, { 60, 6, 80, 14 }, orange, 60), 5) << "the text is not orange";

    zone.dragHighlight = false;
    const auto left = guitest::paint (zone);
    EXPECT_EQ (countPixels (left, left.getBounds(), orange, 30), 0) << "leaving did not restore the grey look";

    // Hover alone colours the dashes, not the text.
    zone.mouseEnter (guitest::makeMouseEvent (zone, { 10.0f, 10.0f }));
    const auto hovered = guitest::paint (zone);
    EXPECT_GE (dashesAlongTop (hovered, orange), 10);
    EXPECT_EQ (countPixels (hovered, { 60, 6, 80, 14 }, orange, 30), 0);
}

TEST (ClickableDropZone, clear_onlyALoadedZoneClearsAndOnlyFromTheCrossStrip)
{
    ClickableDropZone zone;
    zone.setSize (200, 26);
    int clears = 0;
    zone.onClear = [&] { ++clears; };

    struct Case
    {
        bool loaded;
        float x;
        int expectedClears;
    };
    const Case cases[] = {
        { false, 190.0f, 0 },   // empty: the cross area does nothing
        { true, 190.0f, 1 },    // loaded: inside the 24 px strip
        { true, 177.0f, 1 },    // the strip's first pixel (x > width - 24)
        { true, 176.0f, 0 },    // its edge is not part of it
        { true, 40.0f, 0 },     // on the text
    };

    for (const auto& c : cases)
    {
        clears = 0;
        if (c.loaded)
            zone.setText ("chords.mid");
        else
            zone.clearText();
        zone.mouseDown (guitest::makeMouseEvent (zone, { c.x, 13.0f }));
        EXPECT_EQ (clears, c.expectedClears) << "loaded=" << c.loaded << " x=" << c.x;
    }
}

TEST (ClickableDropZone, paint_aLongNameEndsInAnEllipsisAndNeverRunsUnderTheCross)
{
    ClickableDropZone zone;
    zone.setSize (160, 26);

    // The text box ends 36 px before the inner edge; the cross sits in the last 24 px.
    EXPECT_EQ (zone.getTextArea(), juce::Rectangle<int> (9, 1, 160 - 2 - 16 - 20, 24));
    EXPECT_EQ (zone.getClearArea(), juce::Rectangle<int> (158 + 1 - 24 + 4, 5, 16, 16));
    EXPECT_LT (zone.getTextArea().getRight(), zone.getClearArea().getX());

    zone.setText ("a very long file name that cannot fit in a narrow drop zone.mid");
    const auto image = guitest::paint (zone);

    // Between the text box and the cross only the fill is painted.
    const juce::Rectangle<int> gap (zone.getTextArea().getRight() + 1, 4, zone.getClearArea().getX() - zone.getTextArea().getRight() - 2, 18);
    EXPECT_EQ (countInk (image, gap), 0) << "the name runs under the cross";
    EXPECT_GT (countInk (image, zone.getClearArea()), 3) << "no cross drawn";
    // The text fills its box up to its end: shortened with an ellipsis, not cut at a word.
    EXPECT_GT (countInk (image, zone.getTextArea().removeFromRight (12)), 0);

    // A loaded zone has a filled box, lighter while hovered.
    EXPECT_TRUE (near (image.getPixelAt (100, 20), juce::Colour (0xff2a2a2a), 4));
    zone.mouseEnter (guitest::makeMouseEvent (zone, { 10.0f, 10.0f }));
    EXPECT_TRUE (near (guitest::paint (zone).getPixelAt (100, 20), juce::Colour (0xff353535), 4));
}

TEST (ClickableDropZone, getTooltip_showsWhatIsLoadedWholeOnlyWhenTheZoneShortensIt)
{
    // 58 wide: the zone's width beside "Use Recording" in the first start's window.
    for (const auto& [width, text, tip] : { std::tuple { 58, "Recording", "Recording" }, std::tuple { 160, "Recording", "" },
                                            std::tuple { 160, "melody_take_with_a_long_name.mid", "melody_take_with_a_long_name.mid" } })
    {
        ClickableDropZone zone;
        zone.setSize (width, 26);
        zone.setText (text);
        EXPECT_EQ (zone.getTooltip(), juce::String (tip)) << width << " " << text;
    }
    ClickableDropZone empty;
    empty.setSize (58, 26);
    EXPECT_EQ (empty.getTooltip(), "");
}

TEST (GenerationCountSelector, setCount_clampsToOneToFourAndSelectsExactlyOneChip)
{
    GenerationCountSelector selector;

    struct Case
    {
        int requested, expected;
    };
    const Case cases[] = { { 7, 4 }, { 0, 1 }, { -3, 1 }, { 3, 3 }, { 4, 4 }, { 1, 1 }, { 2, 2 } };

    EXPECT_EQ (selector.getCount(), 1);
    EXPECT_TRUE (selector.getChip (0).isSelected());

    for (const auto& c : cases)
    {
        selector.setCount (c.requested);
        EXPECT_EQ (selector.getCount(), c.expected) << c.requested;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (selector.getChip (i).isSelected(), i + 1 == c.expected) << c.requested << " chip " << i;
    }

    // A chip press selects its value; pressing the selected chip again changes nothing.
    selector.getChip (2).mouseDown (guitest::makeMouseEvent (selector.getChip (2), { 5.0f, 5.0f }));
    EXPECT_EQ (selector.getCount(), 3);
    selector.getChip (2).mouseDown (guitest::makeMouseEvent (selector.getChip (2), { 5.0f, 5.0f }));
    EXPECT_EQ (selector.getCount(), 3);
    EXPECT_TRUE (selector.getChip (2).isSelected());
}

TEST (GenerationCountSelector, resized_andPaint_labelOverFourChipsSelectedInBlue)
{
    GenerationCountSelector selector;
    selector.setSize (110, 36);

    EXPECT_EQ (selector.getLabel().getText(), "Variations");
    EXPECT_EQ (selector.getLabel().getBounds(), juce::Rectangle<int> (0, 0, 110, 14));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (selector.getChip (i).getBounds(), juce::Rectangle<int> (26 * i, 14, 24, 24)) << i;

    selector.setCount (2);
    const auto image = guitest::paint (selector);
    const auto blue = juce::Colour (0xff3d85c6);
    EXPECT_GT (countPixels (image, selector.getChip (1).getBounds(), blue, 6), 200) << "the selected chip is not blue";
    EXPECT_EQ (countPixels (image, selector.getChip (0).getBounds(), blue, 6), 0);
    EXPECT_TRUE (near (image.getPixelAt (26 * 2 + 4, 14 + 20), juce::Colour (0xff2a2a2a), 4));
    // Each chip shows its number: white ink on the selected one.
    EXPECT_GT (countPixels (image, selector.getChip (1).getBounds().reduced (6), juce::Colours::white, 30), 4);
}

TEST (ChordFitIconButton, mouseDownFiresAndPaintFitsTheIconInsideTheBox)
{
    ChordFitIconButton button;
    button.setSize (26, 26);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.mouseDown (guitest::makeMouseEvent (button, { 13.0f, 13.0f }));
    EXPECT_EQ (clicks, 1);

    juce::Image icon (juce::Image::ARGB, 64, 64, true);
    icon.clear (icon.getBounds(), juce::Colours::red);
    button.icon = icon;
    const auto image = guitest::paint (button);
    EXPECT_GT (countPixels (image, { 5, 5, 16, 16 }, juce::Colours::red, 20), 200);
    EXPECT_EQ (countPixels (image, { 0, 0, 26, 3 }, juce::Colours::red, 20), 0) << "the icon spills over the box";
    EXPECT_TRUE (near (image.getPixelAt (2, 13), juce::Colour (0xff2a2a2a), 6));
}
