// The round input buttons, the arrow indicator and the home badge.

#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/ArrowIndicator.h"
#include "ui/common/CreateButton.h"
#include "ui/common/HomeBadge.h"
#include "ui/common/PlayStopButton.h"
#include "ui/common/RecordButton.h"
#include "ui/common/RecordingInfoLabel.h"

#include <gtest/gtest.h>

using guitest::colourNear;

namespace
{
    // The colour tests use wide channel limits because the sampled pixels come from gradients and
    // blended edges, where an exact match would be brittle.
    bool isReddish (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 60 && c.getBlue() < 60; }
    bool isOrangeish (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 60 && c.getGreen() < 170 && c.getBlue() < 60; }
    bool isGrey (juce::Colour c) { return std::abs (c.getRed() - c.getGreen()) < 4 && std::abs (c.getGreen() - c.getBlue()) < 4; }
    // Red minus blue is 0 for any grey and grows as orange is blended in, so it reveals a faint
    // ring over a grey button.
    int warmth (juce::Colour c) { return (int) c.getRed() - (int) c.getBlue(); }
}

//==============================================================================
TEST (RecordButton, constructor_isSixtyPixelsWithItsSlowTimerRunning)
{
    RecordButton record;
    EXPECT_EQ (record.getWidth(), 60);
    EXPECT_EQ (record.getHeight(), 60);
    EXPECT_TRUE (record.isTimerRunning());
    EXPECT_EQ (record.getTimerInterval(), 125);
}

TEST (RecordButton, mouseDown_togglesOnThePressAndReportsTheNewState)
{
    RecordButton record;
    std::vector<bool> reported;
    record.onClick = [&] (bool recording) { reported.push_back (recording); };

    // This button acts on the press, unlike the play and create buttons below, which wait for a
    // release inside.
    record.mouseDown (guitest::mouseAt (record, 30, 30));
    EXPECT_TRUE (record.isPressed());
    EXPECT_EQ (reported, (std::vector<bool> { true })) << "before any release";
    record.mouseUp (guitest::mouseAt (record, 30, 30));
    EXPECT_FALSE (record.isPressed());

    // A second quick click, released outside: still a toggle.
    record.mouseDown (guitest::mouseAt (record, 30, 30));
    record.mouseUp (guitest::mouseEvent (record, { 300.0f, 30.0f }, { 30.0f, 30.0f }));
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
    EXPECT_FALSE (record.isRecording());
}

TEST (RecordButton, timerCallback_pulsesUnclampedOnlyWhileRecording)
{
    RecordButton record;
    // A tick while idle must leave the pulse alone, so the recording steps below start from 0.
    record.timerCallback();
    EXPECT_EQ (record.getPulse(), 0.0f) << "idle: no animation";

    record.setRecording (true);
    std::vector<float> pulses;
    for (int i = 0; i < 9; ++i)
    {
        record.timerCallback();
        pulses.push_back (record.getPulse());
    }

    // 0.15 a step; the direction turns once the pulse reaches 1 (at 1.05), and the value overshoots.
    const float expected[] = { 0.15f, 0.30f, 0.45f, 0.60f, 0.75f, 0.90f, 1.05f, 0.90f, 0.75f };
    // The pulse is built up by repeated float additions, so it is compared with a tolerance.
    for (size_t i = 0; i < pulses.size(); ++i)
        EXPECT_NEAR (pulses[i], expected[i], 1.0e-4f) << i;
}

TEST (RecordButton, paint_greyWhenIdleRedWhileRecordingWithRecText)
{
    guitest::ScopedMelvantaDefault melvanta;
    RecordButton record;

    auto image = guitest::paint (record);
    // The circle spans y 2 to 58. Row 6 is 4 / 56 of the way down, which takes 0x66 (102) to about
    // 100, or 0x64. Row 54 is 52 / 56 down and gives about 70, or 0x46.
    EXPECT_TRUE (colourNear (image, 30, 6, 0xff646464, 6)) << "top of the 0x666666 to 0x444444 gradient";
    EXPECT_TRUE (colourNear (image, 30, 54, 0xff464646, 6));
    // The corner pixel is about 41 from the centre, well outside the circle, so nothing may be
    // drawn there.
    EXPECT_EQ (guitest::argbAt (image, 1, 1), 0u) << "round, radius 28";
    EXPECT_TRUE (isGrey (image.getPixelAt (30, 3))) << "faint white rim";

    // Looks for the text only in a box around the middle and takes the button colour at (14, 30)
    // as background. The threshold of 60 keeps the slight shift of the gradient from counting as
    // ink.
    const auto text = guitest::inkBounds (image, { 12, 20, 36, 20 }, image.getPixelAt (14, 30), 60);
    EXPECT_NEAR (text.getCentreX(), 30, 2);
    EXPECT_NEAR (text.getCentreY(), 30, 2);
    EXPECT_TRUE (guitest::isNear (guitest::strongestInk (image, text, image.getPixelAt (14, 30)), juce::Colours::white, 40));

    record.mouseEnter (guitest::mouseAt (record, 30, 30));
    EXPECT_TRUE (colourNear (guitest::paint (record), 30, 6, 0xff7c7c7c, 6)) << "lighter while hovered";

    // Sets the state directly, without a press, so the image below shows the recording colours at
    // full size.
    record.setRecording (true);
    image = guitest::paint (record);
    EXPECT_TRUE (isReddish (image.getPixelAt (30, 8)));
    EXPECT_TRUE (isReddish (image.getPixelAt (30, 52)));
    EXPECT_GT (image.getPixelAt (30, 8).getRed(), image.getPixelAt (30, 52).getRed()) << "0xff0000 down to 0xbb0000";

    // The rim covers y 1..3; pressed shrinks the circle to 95 % (radius 26.6), clear of row 1.
    EXPECT_GT (image.getPixelAt (30, 1).getAlpha(), 50);
    // The press also toggles recording, but only the size matters here: the top row must become
    // nearly transparent.
    record.mouseDown (guitest::mouseAt (record, 30, 30));
    EXPECT_LT (guitest::paint (record).getPixelAt (30, 1).getAlpha(), 10);
}

//==============================================================================
TEST (PlayStopButton, mouseUp_firesOnAReleaseInsideWhileActive)
{
    PlayStopButton play;
    EXPECT_EQ (play.getTimerInterval(), 33);
    int clicks = 0;
    play.onClick = [&] { ++clicks; };

    play.mouseDown (guitest::mouseAt (play, 30, 30));
    // The press only marks the button as pressed; the click is counted on release.
    EXPECT_EQ (clicks, 0);
    EXPECT_TRUE (play.isPressed());
    play.mouseUp (guitest::mouseAt (play, 30, 30));
    EXPECT_EQ (clicks, 1);

    guitest::click (play, { 30.0f, 30.0f }, { 60.0f, 30.0f });
    EXPECT_EQ (clicks, 1) << "released outside";

    // Inactive both dims the button and blocks its clicks, and setActive (true) has to restore the
    // full alpha.
    play.setActive (false);
    EXPECT_FLOAT_EQ (play.getAlpha(), 0.4f);
    guitest::click (play);
    EXPECT_EQ (clicks, 1) << "inactive";

    play.setActive (true);
    EXPECT_FLOAT_EQ (play.getAlpha(), 1.0f);
}

TEST (PlayStopButton, timerCallback_followsIsPlayingEvenWhenInactiveAndRestartsThePulse)
{
    PlayStopButton play;
    play.setActive (false);
    bool playing = true;
    // The button asks this callback on each tick, so changing the captured variable takes effect
    // only at the next timerCallback.
    play.isPlaying = [&] { return playing; };

    // Twelve steps of 0.08 reach 0.96, the 13th would be 1.04 and is held at 1, and the 14th comes
    // down to 0.92. The record button lets its pulse overshoot instead.
    for (int i = 0; i < 14; ++i)
        play.timerCallback();

    EXPECT_TRUE (play.isShowingPlaying()) << "an inactive button still shows playback";
    EXPECT_NEAR (play.getPulse(), 0.92f, 1.0e-5f) << "clamped at 1 on the 13th step of 0.08, then down once";
    EXPECT_FLOAT_EQ (play.getPulseDirection(), -1.0f);

    playing = false;
    // One tick after playback stops, both the pulse and its direction are reset. If the direction
    // stayed at -1, the next start would step downwards instead of reaching 0.08.
    play.timerCallback();
    EXPECT_FALSE (play.isShowingPlaying());
    EXPECT_EQ (play.getPulse(), 0.0f);
    EXPECT_EQ (play.getPulseDirection(), 1.0f);

    playing = true;
    play.timerCallback();
    EXPECT_NEAR (play.getPulse(), 0.08f, 1.0e-6f) << "the next start breathes from 0";
}

TEST (PlayStopButton, paint_triangleWhenIdleStopSquareAndOrangeRingWhilePlaying)
{
    PlayStopButton play;
    bool playing = false;
    play.isPlaying = [&] { return playing; };

    // r = 28, s = 16.8: the square spans 21.6..38.4, the triangle's left edge is x 24.96.
    auto image = guitest::paint (play);
    EXPECT_TRUE (colourNear (image, 30, 30, 0xffffffff, 4)) << "play triangle";
    // Pixel (22, 22) lies inside the stop square but left of the triangle's edge, so it tells the
    // two icons apart. The same pixel must turn white once playback shows.
    EXPECT_FALSE (guitest::isNear (image.getPixelAt (22, 22), juce::Colours::white, 60)) << "no square corner";
    // Row 10 is 8 / 56 down the circle, so the grey is 61 - 23 / 7, about 58, or 0x3a.
    EXPECT_TRUE (colourNear (image, 30, 10, 0xff3a3a3a, 6)) << "grey 42 brightened (61) at the top, darkened (38) below";
    EXPECT_TRUE (isGrey (image.getPixelAt (30, 3)));

    playing = true;
    // The tick picks up the new playing state and moves the pulse to 0.08; the ring must already
    // be visible at that low value.
    play.timerCallback();
    image = guitest::paint (play);
    EXPECT_TRUE (colourNear (image, 22, 22, 0xffffffff, 4)) << "stop square";
    EXPECT_TRUE (colourNear (image, 37, 37, 0xffffffff, 4));
    EXPECT_GT (warmth (image.getPixelAt (30, 2)), 40) << "orange pulse ring on the rim";
}

//==============================================================================
TEST (CreateButton, mouseUp_alwaysFiresOnAReleaseInside)
{
    CreateButton create;
    EXPECT_EQ (create.getWidth(), 60);
    EXPECT_EQ (create.getTimerInterval(), 33);
    int clicks = 0;
    create.onClick = [&] { ++clicks; };

    create.mouseDown (guitest::mouseAt (create, 30, 30));
    EXPECT_EQ (clicks, 0);
    create.mouseUp (guitest::mouseAt (create, 30, 30));
    // Released two pixels above the button, so the count stays at 1.
    guitest::click (create, { 30.0f, 30.0f }, { 30.0f, -2.0f });
    EXPECT_EQ (clicks, 1);
}

TEST (CreateButton, overlayOpen_turnsTheSparkleOrangeAndBreathesUntilClosed)
{
    CreateButton create;

    auto image = guitest::paint (create);
    EXPECT_TRUE (colourNear (image, 30, 30, 0xffffffff, 4)) << "white sparkle";
    EXPECT_TRUE (colourNear (image, 30, 26, 0xffffffff, 40)) << "its upper point";
    EXPECT_LT (std::abs (warmth (image.getPixelAt (30, 2))), 6) << "no ring while closed";
    // A point on the diagonal, between two tips of the star, where a round or square shape would
    // be white.
    EXPECT_FALSE (guitest::isNear (image.getPixelAt (25, 25), juce::Colours::white, 60)) << "a four-pointed star, not a blob";

    // Ticks are ignored while the overlay is closed, so opening it starts the pulse from 0 and
    // three steps of 0.08 give 0.24.
    create.timerCallback();
    EXPECT_EQ (create.getPulse(), 0.0f) << "closed: no animation";

    create.setOverlayOpen (true);
    for (int i = 0; i < 3; ++i)
        create.timerCallback();
    EXPECT_NEAR (create.getPulse(), 0.24f, 1.0e-6f);

    image = guitest::paint (create);
    EXPECT_TRUE (colourNear (image, 30, 30, 0xffff8c00, 4)) << "orange sparkle";
    EXPECT_GT (warmth (image.getPixelAt (30, 2)), 40) << "pulse ring";

    // Closing resets the pulse and its direction at once, without waiting for a tick, and the
    // sparkle is white in the next paint.
    create.setOverlayOpen (false);
    EXPECT_EQ (create.getPulse(), 0.0f);
    EXPECT_EQ (create.getPulseDirection(), 1.0f);
    EXPECT_TRUE (colourNear (guitest::paint (create), 30, 30, 0xffffffff, 4));
}

//==============================================================================
TEST (ArrowIndicator, paint_smallGreyArrowPointingDown)
{
    ArrowIndicator arrow;
    arrow.setBounds (0, 0, 20, 30);
    EXPECT_EQ (arrow.getTooltip(), "First record notes (upper part), then configure generation (lower part) and click "
                                   "'Generate' to create variations (in right panel)");

    // Shaft (9, 7, 2, 8); head (4, 15), (16, 15), (10, 23).
    const auto image = guitest::paint (arrow);
    EXPECT_TRUE (colourNear (image, 9, 8, 0xff808080, 0));
    EXPECT_TRUE (colourNear (image, 10, 14, 0xff808080, 0));
    // One pixel left of the shaft, which covers only columns 9 and 10.
    EXPECT_EQ (guitest::argbAt (image, 8, 10), 0u);
    EXPECT_TRUE (colourNear (image, 10, 17, 0xff808080, 0)) << "head";
    EXPECT_TRUE (colourNear (image, 6, 15, 0xff808080, 30)) << "head is wider than the shaft";
    // The drawn area runs from the shaft's top at y 7 to the tip at y 23, and from x 4 to 16
    // across the head, with nothing outside it.
    EXPECT_EQ (guitest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0),
               juce::Rectangle<int> (4, 7, 12, 16));
}

TEST (HomeBadge, timerCallback_litFollowsIsLitAndStaysDimWithoutIt)
{
    HomeBadge badge;
    badge.setBounds (0, 0, 24, 24);
    EXPECT_TRUE (badge.getTooltip().startsWith ("Master Panel.\nThis is the Master (left panel)."));
    EXPECT_EQ (badge.getTimerInterval(), 33);

    // No isLit callback is set yet, so this tick also checks that the badge copes without one and
    // stays dim.
    badge.timerCallback();
    EXPECT_FALSE (badge.isShowingLit());
    // Edge pixels are blended and fainter, so the most opaque pixel stands for the fill colour.
    // The lower bound of 0x38 allows for a little of that loss.
    const auto dim = guitest::mostOpaque (guitest::paint (badge));
    EXPECT_LE (dim.getAlpha(), 0x40) << "0x40e8e8e8";
    EXPECT_GE (dim.getAlpha(), 0x38);
    EXPECT_TRUE (isGrey (dim));

    bool lit = true;
    badge.isLit = [&] { return lit; };
    // The lit state is read on the tick, so the badge has to be ticked before it is painted.
    badge.timerCallback();
    EXPECT_TRUE (badge.isShowingLit());
    const auto bright = guitest::mostOpaque (guitest::paint (badge));
    EXPECT_TRUE (isOrangeish (bright));
    EXPECT_GT (bright.getAlpha(), 0xc0);
}

//==============================================================================
TEST (RecordingInfoLabel, formatBarsText_barsWithOneDecimal)
{
    // Bars are minutes times BPM divided by four beats. At 90 BPM, 10400 ms is 15.6 beats, or 3.9
    // bars; at 140 BPM, 1234 ms is about 2.88 beats, and 0.72 is shown as 0.7. The word stays
    // plural even for 1.0.
    const struct
    {
        double bpm, ms;
        const char* expected;
    } cases[] = {
        { 120.0, 60000.0, "30.0 bars" },
        { 120.0, 2000.0, "1.0 bars" },
        { 120.0, 0.0, "0.0 bars" },
        { 90.0, 10400.0, "3.9 bars" },
        { 140.0, 1234.0, "0.7 bars" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatBarsText (c.bpm, c.ms), c.expected) << c.bpm << " BPM, " << c.ms << " ms";
}
