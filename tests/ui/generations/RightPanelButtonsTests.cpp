/*
 * Checks the right panel's small controls one at a time, with no panel around them. Each control
 * is given a size, then either painted into an image whose pixels are examined, or sent hand-made
 * mouse events while counters record its callbacks. Pixel counts are used where text or icons may
 * shift a little, single sample points where the geometry is known. The icon test at the end also
 * covers the PNG data that the trash button is built from.
 */
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/DraggableIconTextButton.h"
#include "ui/generations/FilterFavoritesButton.h"
#include "ui/generations/PanicButton.h"
#include "ui/generations/PlayBothHomeIcon.h"
#include "ui/generations/ReceiverToggle.h"
#include "ui/generations/RightPanelIcons.h"
#include "ui/generations/TrashButton.h"

#include <gtest/gtest.h>

namespace
{
    using namespace guitest;

    // Passes on the reference from getPng. Callers fetch the data and the size in separate calls,
    // which works because repeated calls yield the same block, as the last test checks.
    const juce::MemoryBlock& trashIcon() { return RightPanelIcons::getPng (RightPanelIcons::Icon::trash); }

    // Scans the whole image, so a test can ask whether a colour occurs at all without knowing
    // where the text or icon lands.
    int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (matches (image.getPixelAt (x, y)))
                    ++n;
        return n;
    }

    // The alpha limit keeps faint, half-transparent edge pixels from counting as white.
    bool isWhite (juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240 && c.getAlpha() > 240; }
    bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; }
}

TEST (RightPanelButtonsTest, receiverToggle_pressesFlipOnlyWhileAvailableAndDoubleClickAlwaysCalls)
{
    struct Case
    {
        const char* what;
        bool available;
        bool stateAfterDoubleClick;
        int toggleCalls;
    };
    // Two flips cancel out, so the final state alone can't tell them from no flip at all; the
    // expected call count of 2 or 0 does.
    const Case cases[] = {
        { "available: each press of the double click flips", true, false, 2 },
        { "no receivers: only the double click runs", false, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReceiverToggle toggle;
        toggle.setSize (36, 18);
        toggle.setReceiversAvailable (c.available);
        int toggles = 0, doubleClicks = 0;
        toggle.onToggle = [&] (bool) { ++toggles; };
        toggle.onDoubleClick = [&] { ++doubleClicks; };

        // A double click reaches a JUCE component as two presses plus mouseDoubleClick, which is
        // why both mouseDown calls come along with it.
        const auto e = mouseEvent (toggle, { 5.0f, 5.0f });
        toggle.mouseDown (e);
        toggle.mouseDown (e);
        toggle.mouseDoubleClick (e);

        EXPECT_EQ (toggle.getState(), c.stateAfterDoubleClick);
        EXPECT_EQ (toggles, c.toggleCalls);
        EXPECT_EQ (doubleClicks, 1);
        EXPECT_EQ (toggle.getTooltip(), c.available ? ReceiverToggle::routingTooltip : ReceiverToggle::noReceiversTooltip);
    }
}

TEST (RightPanelButtonsTest, receiverToggle_paintsTrackAndKnobByState)
{
    struct Case
    {
        const char* what;
        bool available, on;
        juce::uint32 knobColour;
        juce::uint32 track, knob;
    };
    // A knobColour of 0 selects the built-in white knob. The unavailable row expects a grey knob
    // and a darker track than plain off.
    const Case cases[] = {
        { "unavailable", false, false, 0, 0xff3a3a3a, 0xff888888 },
        { "available, off", true, false, 0, 0xff5a5a5a, 0xffffffff },
        { "on, default knob", true, true, 0, 0xffff8c00, 0xffffffff },
        { "on, live-mode knob", true, true, 0xff3d85c6, 0xffff8c00, 0xff3d85c6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReceiverToggle toggle;
        toggle.setSize (40, 20);
        toggle.setReceiversAvailable (c.available);
        toggle.knobColour = c.knobColour;
        toggle.setState (c.on);
        const auto image = paintToImage (toggle);

        // Knob diameter 12, at x = 24 when on (tw = 36) and at 4 when off; the track's far end.
        const int knobCentreX = c.on ? 30 : 10;
        // The track is sampled on the side away from the knob: x = 8 is left of a knob spanning 24
        // to 36, x = 30 is right of one spanning 4 to 16. The row y = 10 is the middle of the 20
        // px height.
        const int trackX = c.on ? 8 : 30;
        EXPECT_TRUE (isNear (image.getPixelAt (knobCentreX, 10), juce::Colour (c.knob)));
        EXPECT_TRUE (isNear (image.getPixelAt (trackX, 10), juce::Colour (c.track)));
    }
}

TEST (RightPanelButtonsTest, trashButton_undoTextIsDrawnAloneInRed)
{
    TrashButton button ("Delete\nSelected", trashIcon().getData(), (int) trashIcon().getSize());
    button.setSize (100, 32);

    const auto idle = paintToImage (button);
    EXPECT_GT (countPixels (idle, isWhite), 10);   // the trash icon
    EXPECT_EQ (countPixels (idle, isRed), 0);

    // Changing the text is all it takes to switch the look; no separate undo flag is set.
    button.setButtonText ("Undo?");
    const auto undo = paintToImage (button);
    EXPECT_EQ (countPixels (undo, isWhite), 0);
    EXPECT_GT (countPixels (undo, isRed), 10);
    EXPECT_TRUE (isNear (undo.getPixelAt (4, 16), juce::Colour (0xff2a2a2a)));
}

TEST (RightPanelButtonsTest, draggableButton_startsOneDragBeyondFivePixels)
{
    struct Case
    {
        const char* what;
        // An initializer_list only refers to its points, so a Case must not outlive the array it
        // is built in.
        std::initializer_list<juce::Point<float>> path;
        int drags;
    };
    // Distances count from the press at (10, 10): x = 15 is exactly 5 px and not enough, x = 16 is
    // 6 px and starts the drag. The two later points must not start another one.
    const Case cases[] = {
        { "five pixels is still a press", { { 15.0f, 10.0f } }, 0 },
        { "six pixels start the drag once", { { 16.0f, 10.0f }, { 30.0f, 10.0f }, { 40.0f, 12.0f } }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DraggableIconTextButton button ("Export\nSelected", nullptr, 0);
        button.setSize (100, 32);
        int drags = 0;
        button.onDragStart = [&] { ++drags; };
        juce::Component& asComponent = button;   // Button's own mouse handlers are protected

        // The last argument is the press position. The drag events below repeat it, so the
        // distance is measured from where the button went down and not from the previous point.
        asComponent.mouseDown (mouseEvent (button, { 10.0f, 10.0f }, leftButton(), { 10.0f, 10.0f }));
        for (const auto& p : c.path)
            asComponent.mouseDrag (mouseEvent (button, p, leftButton(), { 10.0f, 10.0f }));
        EXPECT_EQ (drags, c.drags);
        EXPECT_EQ (button.isDragging(), c.drags > 0);

        // The release must end the drag and also return the button to its normal state, or it
        // would stay drawn as pressed.
        asComponent.mouseUp (mouseEvent (button, { 12.0f, 10.0f }, leftButton(), { 10.0f, 10.0f }));
        EXPECT_FALSE (button.isDragging());
        EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
    }
}

TEST (RightPanelButtonsTest, filterFavoritesButton_starColoursFollowTheFlag)
{
    FilterFavoritesButton button;
    button.setSize (32, 32);

    auto image = paintToImage (button);
    // (16, 16) lies inside the star and (4, 28) in a corner outside it, so the pair shows star and
    // background swapping: gold on dark when off, black on gold when on.
    EXPECT_TRUE (isNear (image.getPixelAt (16, 16), juce::Colour (0xffffd700)));
    EXPECT_TRUE (isNear (image.getPixelAt (4, 28), juce::Colour (0xff2a2a2a)));

    button.on = true;
    image = paintToImage (button);
    EXPECT_TRUE (isNear (image.getPixelAt (16, 16), juce::Colour (0xff000000)));
    EXPECT_TRUE (isNear (image.getPixelAt (4, 28), juce::Colour (0xffffd700)));
}

TEST (RightPanelButtonsTest, panicButton_iconStaysAtTwoWhenTheLabelIsTooWide)
{
    PanicButton button ("Stop\nAll");
    button.setSize (200, 32);
    EXPECT_GT (button.getIconStartX(), 2.0f);

    // Centring content wider than 30 px would push the icon to the left of 2, so its start is held
    // at that limit.
    button.setSize (30, 32);
    EXPECT_FLOAT_EQ (button.getIconStartX(), 2.0f);
}

TEST (RightPanelButtonsTest, playBothHomeIcon_asksIsOnAtEveryPaint)
{
    PlayBothHomeIcon icon;
    icon.setSize (18, 18);
    bool on = false;
    const auto orange = [] (juce::Colour c) { return isOrangeish (c) && c.getAlpha() > 200; };

    EXPECT_EQ (countPixels (paintToImage (icon), orange), 0);   // unassigned: inactive
    // The lambda reads the local flag by reference. Changing the flag later without touching the
    // icon shows that the state is asked for again and not remembered.
    icon.isOn = [&] { return on; };
    EXPECT_EQ (countPixels (paintToImage (icon), orange), 0);
    on = true;
    EXPECT_GT (countPixels (paintToImage (icon), orange), 5);
}

TEST (RightPanelButtonsTest, rightPanelIcons_areStablePngData)
{
    using RightPanelIcons::Icon;
    for (auto icon : { Icon::play, Icon::stop, Icon::trash, Icon::selectAll, Icon::deselectAll, Icon::exportFiles })
    {
        const auto& png = RightPanelIcons::getPng (icon);
        // Compares addresses, not contents: the same block must come back on each call.
        EXPECT_EQ (&png, &RightPanelIcons::getPng (icon));
        const auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
        ASSERT_TRUE (image.isValid());
        // Decoding alone would accept a blank picture; more than 20 white pixels show that
        // something is drawn.
        EXPECT_GT (countPixels (image, isWhite), 20);
    }
}
