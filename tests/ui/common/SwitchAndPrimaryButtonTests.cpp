// The primary button and the switch family: mouse behaviour and look.

#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/AutoRecordToggle.h"
#include "ui/common/PrimaryButton.h"
#include "ui/common/SettingsToggle.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/common/WidgetCallbacks.h"

#include <gtest/gtest.h>

using guitest::colourNear;

// The press only arms the button; the click is decided at the release, by its position and by
// whether the button is enabled. The handlers are called directly with made-up events, so no
// window or real mouse is involved.
TEST (PrimaryButton, mouseUp_firesOnlyOnAReleaseInsideWhileEnabled)
{
    juce::Component parent;
    PrimaryButton button ("Generate");
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 120, 30);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    button.mouseDown (guitest::mouseAt (button, 10, 10));
    EXPECT_EQ (clicks, 0) << "nothing on the press";
    EXPECT_TRUE (button.isDown());
    // The first point is the release and the second the press. They differ here on purpose: a
    // release counts anywhere inside, not just where the press was.
    button.mouseUp (guitest::mouseEvent (button, { 60.0f, 15.0f }, { 10.0f, 10.0f }));
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.isDown());

    // Each release is one pixel past an edge. A 120 by 30 button covers x 0 to 119 and y 0 to 29,
    // so 120 and 30 are already outside, as is -1. The count must stay at the 1 left by the click
    // above.
    const struct
    {
        const char* name;
        juce::Point<float> release;
    } outside[] = {
        { "left of it", { -1.0f, 10.0f } },
        { "at the width", { 120.0f, 10.0f } },
        { "above it", { 10.0f, -1.0f } },
        { "at the height", { 10.0f, 30.0f } },
    };
    for (const auto& c : outside)
    {
        guitest::click (button, { 10.0f, 10.0f }, c.release);
        EXPECT_EQ (clicks, 1) << c.name;
    }

    guitest::click (button, { 119.0f, 29.0f }, { 119.0f, 29.0f });
    EXPECT_EQ (clicks, 2) << "the last pixel is inside";

    // In JUCE a component counts as enabled only while its parents are too, so the button's own
    // flag is left alone here.
    parent.setEnabled (false);
    guitest::click (button);
    EXPECT_EQ (clicks, 2) << "a disabled parent disables the button";
}

// Each step builds on the mouse state the earlier ones left, so the order matters. Every check
// samples the pixel (5, 1), near the top left corner and away from the centre, with a tolerance of
// 8.
TEST (PrimaryButton, paint_usesThePrimaryPainterWithItsHoverAndDownState)
{
    PrimaryButton button ("Generate");
    button.setBounds (0, 0, 120, 30);

    EXPECT_TRUE (colourNear (guitest::paint (button), 5, 1, 0xff4a7aaa, 8));
    button.mouseEnter (guitest::mouseAt (button, 5, 5));
    EXPECT_TRUE (colourNear (guitest::paint (button), 5, 1, 0xff5a8aba, 8));
    button.mouseDown (guitest::mouseAt (button, 5, 5));
    EXPECT_TRUE (colourNear (guitest::paint (button), 5, 1, 0xff3a5a7a, 8)) << "pressed wins over hovered";
    // The release and the exit end the pressed and hovered states first, so that the colour
    // checked next comes from the disabled state alone.
    button.mouseUp (guitest::mouseAt (button, 5, 5));
    button.mouseExit (guitest::mouseAt (button, 500, 5));
    button.setEnabled (false);
    EXPECT_TRUE (colourNear (guitest::paint (button), 5, 1, 0xff3a3a3a, 8));

    button.setText ("Generate 4");
    EXPECT_EQ (button.getText(), "Generate 4");
}

TEST (PrimaryButton, setEnabled_redrawsTheButtonInItsNewState)
{
    // Stands in for the window's drawing: records each time the button asks to be drawn again.
    struct RedrawRecorder : public juce::CachedComponentImage
    {
        // A reference, because the button owns the recorder while the count belongs to the test.
        int& redraws;
        explicit RedrawRecorder (int& count) : redraws (count) {}
        void paint (juce::Graphics&) override {}
        // The count is above 0 after the increment, so this returns true as well as counting. JUCE
        // drops the rest of a repaint when a cached image answers false.
        bool invalidateAll() override { return ++redraws > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++redraws > 0; }
        void releaseResources() override {}
    };

    // A component that is not visible ignores repaint requests, so the button is made visible in a
    // parent before anything is counted.
    juce::Component parent;
    PrimaryButton button ("GENERATE");
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 120, 30);
    int redraws = 0;
    // The button takes ownership of the recorder. It is installed after the bounds are set, so the
    // redraws of the set-up are not counted.
    button.setCachedComponentImage (new RedrawRecorder (redraws));

    // The parent disables the button and enables it again, as a run and the loaded inputs do.
    for (const auto enabled : { false, true })
    {
        // Starting from 0 each time makes both changes, to disabled and back to enabled, cause a
        // redraw of their own.
        redraws = 0;
        button.setEnabled (enabled);
        EXPECT_GT (redraws, 0) << "enabled " << enabled;
    }
    // Deletes the recorder while its count still exists: redraws is declared after the button and
    // would be destroyed before it.
    button.setCachedComponentImage (nullptr);
}

//==============================================================================
TEST (ToggleSwitch, mouseDown_flipsAndReportsOnlyWhileEnabled)
{
    // The switch sits in a parent so that it can be disabled from outside, as with the button
    // above.
    juce::Component parent;
    ToggleSwitch toggle;
    parent.addAndMakeVisible (toggle);
    toggle.setBounds (0, 0, 40, 20);
    std::vector<bool> reported;
    toggle.onToggle = [&] (bool on) { reported.push_back (on); };

    toggle.mouseDown (guitest::mouseAt (toggle, 5, 5));
    EXPECT_TRUE (toggle.getState()) << "a switch fires on mouse-down";
    toggle.mouseUp (guitest::mouseAt (toggle, 5, 5));
    toggle.mouseDown (guitest::mouseAt (toggle, 5, 5));
    // Two presses give two reports, each with the new state: true, then false. The release between
    // them adds none.
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));

    parent.setEnabled (false);
    // The state is false after the second press, so a press that got through would show both as
    // true here and as a third report.
    toggle.mouseDown (guitest::mouseAt (toggle, 5, 5));
    EXPECT_FALSE (toggle.getState());
    EXPECT_EQ (reported.size(), 2u);

    // Set from code, the state changes even though the parent is still disabled.
    toggle.setState (true);
    EXPECT_TRUE (toggle.getState());
    EXPECT_EQ (reported.size(), 2u) << "setState never reports";
}

TEST (ToggleSwitch, paint_trackColourAndKnobEnd)
{
    ToggleSwitch toggle;
    toggle.setBounds (0, 0, 40, 20);

    // Knob of diameter 12: x 4 when off, 40 - 12 - 4 = 24 when on; y 4.
    auto image = guitest::paint (toggle);
    // Both samples are knob centres: 4 + 6 = 10 when off and 24 + 6 = 30 when on. Turning the
    // switch on swaps what the two places show.
    EXPECT_TRUE (colourNear (image, 10, 10, 0xffe8e8e8, 4)) << "knob at the left";
    EXPECT_TRUE (colourNear (image, 30, 10, 0xff5a5a5a, 4)) << "grey track";

    toggle.setState (true);
    image = guitest::paint (toggle);
    EXPECT_TRUE (colourNear (image, 30, 10, 0xffe8e8e8, 4)) << "knob at the right";
    EXPECT_TRUE (colourNear (image, 9, 10, 0xffff8c00, 4)) << "orange track";
    // The track starts at y 2, so row 1 stays fully transparent.
    EXPECT_EQ (guitest::argbAt (image, 20, 1), 0u) << "track inset by 2";
}

// Unlike the plain ToggleSwitch above, these two answer a press even under a disabled parent, but
// they do not flip until a handler is assigned. Both go through the base class pointer, so one
// body covers them.
TEST (AutoRecordToggle, mouseDown_flipsOnlyWithAHandlerAndIgnoresEnablement)
{
    AutoRecordToggle autoRecord;
    SettingsToggle settings;

    // Without the casts the list would hold two different pointer types, and the loop could not
    // deduce one.
    for (ToggleSwitch* toggle : { static_cast<ToggleSwitch*> (&autoRecord), static_cast<ToggleSwitch*> (&settings) })
    {
        juce::Component parent;
        parent.addAndMakeVisible (toggle);
        toggle->setBounds (0, 0, 44, 22);

        toggle->mouseDown (guitest::mouseAt (*toggle, 5, 5));
        EXPECT_FALSE (toggle->getState()) << "no handler, no flip";

        bool reported = false;
        toggle->onToggle = [&] (bool on) { reported = on; };
        parent.setEnabled (false);
        toggle->mouseDown (guitest::mouseAt (*toggle, 5, 5));
        EXPECT_TRUE (toggle->getState()) << "no enabled test";
        EXPECT_TRUE (reported);

        // Both toggles outlive the parent, which lasts for one pass of the loop.
        parent.removeChildComponent (toggle);
    }
}

TEST (AutoRecordToggle, paint_flatTrackWithAWhiteKnob)
{
    AutoRecordToggle toggle;
    toggle.setBounds (0, 0, 44, 22);

    // Track (2, 2, 40, 18); knob of diameter 14 at y 4: x 4 when off, 40 - 14 = 26 when on.
    auto image = guitest::paint (toggle);
    // The samples are the knob's centre at either end: 4 + 7 = 11 when off and 26 + 7 = 33 when
    // on.
    EXPECT_TRUE (colourNear (image, 11, 11, 0xffffffff, 4));
    EXPECT_TRUE (colourNear (image, 33, 11, 0xff5a5a5a, 4));

    toggle.setState (true);
    image = guitest::paint (toggle);
    EXPECT_TRUE (colourNear (image, 33, 11, 0xffffffff, 4));
    EXPECT_TRUE (colourNear (image, 10, 11, 0xffff8c00, 4));
    // The track reaches x 42, so x 41 lies on it but just past the knob's end at 26 + 14 = 40.
    EXPECT_FALSE (guitest::isNear (image.getPixelAt (41, 11), juce::Colours::white, 60)) << "knob ends at x 40";
}

// The handler destroys the switch while its mouseDown is still running, so mouseDown must not
// touch a member once it has called the handler.
TEST (ToggleSwitch, onToggle_mayDeleteTheSwitch)
{
    auto owned = std::make_unique<SettingsToggle>();
    owned->setBounds (0, 0, 44, 22);
    owned->onToggle = [&] (bool) { owned.reset(); };

    owned->mouseDown (guitest::mouseAt (*owned, 5, 5));
    EXPECT_EQ (owned, nullptr);
}

//==============================================================================
TEST (WidgetCallbacks, isBeyondDragThreshold_startsADragOnlyPastFivePixels)
{
    juce::Component component;
    component.setBounds (0, 0, 100, 100);
    const juce::Point<float> down (50.0f, 50.0f);

    // The distance is measured in a straight line. An offset of (4, 3) is exactly 5 and no drag,
    // though the two add up to 7; (5, 4) is about 6.4 and a drag, though neither axis alone passes
    // 5.
    const struct
    {
        juce::Point<float> at;
        bool expected;
    } cases[] = {
        { { 55.0f, 50.0f }, false },
        { { 50.0f, 45.0f }, false },
        { { 54.0f, 53.0f }, false },
        { { 56.0f, 50.0f }, true },
        { { 50.0f, 44.0f }, true },
        { { 55.0f, 54.0f }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isBeyondDragThreshold (guitest::mouseEvent (component, c.at, down)), c.expected)
            << c.at.x << ", " << c.at.y;
}

TEST (WidgetCallbacks, callOnClick_callOnDoubleClick_skipUnassignedHandlers)
{
    // It has nothing but the two handlers and no base class, so the helpers can rely only on the
    // member names.
    struct Widget
    {
        std::function<void()> onClick, onDoubleClick;
    } widget;

    // Calling an empty std::function throws, so getting past these two calls is the check.
    callOnClick (widget);
    callOnDoubleClick (widget);

    int clicks = 0, doubleClicks = 0;
    widget.onClick = [&] { ++clicks; };
    widget.onDoubleClick = [&] { ++doubleClicks; };
    callOnClick (widget);
    callOnDoubleClick (widget);
    // The double click runs once more than the click, so handlers mixed up by the helpers would
    // give the wrong counts.
    callOnDoubleClick (widget);

    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (doubleClicks, 2);
}
