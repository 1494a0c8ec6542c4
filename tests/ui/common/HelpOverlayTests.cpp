// The help bubble and the workflow map: placement, closing, painting and lifetime.

#include "tests/generator/MessageLoop.h"
#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/DismissOverlay.h"
#include "ui/common/MelvantaHelpOverlay.h"
#include "ui/common/WorkflowHelpOverlay.h"

#include <gtest/gtest.h>

using guitest::colourNear;

namespace
{
    /** A panel that owns its help bubble by value and shows it over its parent, as the tabs do. */
    struct PanelWithHelp : public juce::Component
    {
        PanelWithHelp() { addAndMakeVisible (helpButton); }

        juce::TextButton helpButton { "?" };
        // Members are destroyed in reverse order, so the overlay goes before the button it may
        // point at. The panel does not add it as a child; showFor gives it a parent.
        MelvantaHelpOverlay help;
    };

    // The overlay is declared last and so destroyed first, which takes it off the window while the
    // window still exists. Nothing is put on the desktop; the tests call the handlers and paint
    // directly.
    struct HelpOverlayTest : public ::testing::Test
    {
        juce::Component window;
        juce::Component target;
        MelvantaHelpOverlay overlay;

        HelpOverlayTest()
        {
            window.setBounds (0, 0, 800, 600);
            window.addAndMakeVisible (target);
        }

        // Sets the target's bounds before showing, because the bubble is placed from them. It may
        // be called again while the overlay is still up.
        void showWithTargetAt (juce::Rectangle<int> targetBounds)
        {
            target.setBounds (targetBounds);
            overlay.showFor (window, target, "Line one\nLine two");
        }
    };

    const juce::Colour dimOverBlack (0xff000000);
}

TEST_F (HelpOverlayTest, showFor_coversTheParentAndPlacesTheBubbleUnderTheTarget)
{
    showWithTargetAt ({ 300, 10, 80, 24 });

    EXPECT_EQ (overlay.getParentComponent(), &window);
    EXPECT_EQ (overlay.getBounds(), window.getLocalBounds());
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.isAlwaysOnTop());
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());
    // JUCE paints children in index order, so the last index is the front.
    EXPECT_EQ (window.getIndexOfChildComponent (&overlay), window.getNumChildComponents() - 1) << "in front";
    EXPECT_EQ (overlay.getHelpText(), "Line one\nLine two");

    // Target centre 340: bubble 420 x 520 centred on it, 10 below the target.
    EXPECT_EQ (overlay.getBubbleBounds(), juce::Rectangle<int> (130, 44, 420, 520));
    // The 22-pixel button keeps 6 pixels from the bubble's top and right edges: 522 + 22 = 544,
    // against a right edge of 550.
    EXPECT_EQ (overlay.getCloseButton().getBounds(), juce::Rectangle<int> (130 + 420 - 28, 44 + 6, 22, 22));
    EXPECT_EQ (overlay.getCloseButton().getButtonText(), juce::String::fromUTF8 ("\xc3\x97"));
}

TEST_F (HelpOverlayTest, layoutBubble_clampsToTheEdgesAndDropsTheArrowWhenPushedUp)
{
    const struct
    {
        const char* name;
        juce::Rectangle<int> target;
        // The bubble stays 10 pixels inside the window. Near the left, centre 10 less half the
        // width gives -200, raised to 10; near the right, 790 - 210 = 580 is cut to 800 - 10 - 420
        // = 370. At the bottom, 524 + 10 = 534 is cut to 600 - 10 - 520 = 70.
        juce::Rectangle<int> bubble;
        // In the bottom case the bubble spans y 70 to 590 and covers the target itself, so there
        // is no gap for an arrow to cross.
        bool arrow;
        // The tip follows the target's centre but stays 20 pixels inside the bubble's sides:
        // centre 10 becomes 10 + 20 = 30, and centre 790 becomes 790 - 20 = 770.
        juce::Point<float> tip;
    } cases[] = {
        // H 600: a 520-high bubble fits below a target ending at y <= 60.
        { "centre", { 300, 10, 80, 24 }, { 130, 44, 420, 520 }, true, { 340.0f, 36.0f } },
        { "near the left", { 0, 10, 20, 20 }, { 10, 40, 420, 520 }, true, { 30.0f, 32.0f } },
        { "near the right", { 780, 10, 20, 20 }, { 370, 40, 420, 520 }, true, { 770.0f, 32.0f } },
        { "near the bottom", { 300, 500, 80, 24 }, { 130, 70, 420, 520 }, false, {} },
    };

    for (const auto& c : cases)
    {
        // The overlay is never dismissed between cases, so this also covers moving an open bubble
        // to a new target.
        showWithTargetAt (c.target);
        EXPECT_EQ (overlay.getBubbleBounds(), c.bubble) << c.name;
        EXPECT_EQ (! overlay.getArrowPath().isEmpty(), c.arrow) << c.name;

        if (c.arrow)
        {
            // The arrow's base lies on the bubble's top edge; its tip 2 below the target.
            const auto bounds = overlay.getArrowPath().getBounds();
            EXPECT_FLOAT_EQ (bounds.getBottom(), (float) c.bubble.getY()) << c.name;
            EXPECT_FLOAT_EQ (bounds.getY(), c.tip.y) << c.name;
            // The arrow is symmetrical about its tip, so the centre of its bounds gives the tip's
            // x.
            EXPECT_FLOAT_EQ (bounds.getCentreX(), c.tip.x) << c.name;
            EXPECT_FLOAT_EQ (bounds.getWidth(), 16.0f) << c.name;
        }
    }
}

TEST_F (HelpOverlayTest, paint_dimsTheParentAndDrawsBubbleArrowAndText)
{
    guitest::ScopedMelvantaDefault melvanta;
    // The window must have its new size before showFor, which fits the overlay to it.
    window.setBounds (0, 0, 500, 400);
    showWithTargetAt ({ 200, 0, 100, 16 });

    // Bubble 420 x 360 at (40, 26); the arrow rises from y 26 to 18.
    const auto bubble = overlay.getBubbleBounds();
    ASSERT_EQ (bubble, juce::Rectangle<int> (40, 26, 420, 360));

    const auto image = guitest::paint (overlay, juce::Colours::black);
    EXPECT_TRUE (colourNear (image, 5, 5, 0xff000000, 2)) << "0xaa black over black";
    EXPECT_TRUE (colourNear (image, 200, 300, 0xff242424, 2)) << "bubble ground";
    // x 250 is the target's centre. At y 23 the arrow is about 10 pixels wide, so the sample is
    // clear of its slanted edges.
    EXPECT_TRUE (colourNear (image, 250, 23, 0xffff8c00, 2)) << "arrow";

    // The area starts 2 pixels inside the bubble to miss its edge and ends at x 342, well short of
    // the close button at 432, so only the help text counts as ink.
    const auto text = guitest::inkBounds (image, { bubble.getX() + 2, bubble.getY() + 2, 300, 100 }, juce::Colour (0xff242424), 40);
    EXPECT_NEAR (text.getX(), bubble.getX() + 16, 2) << "text inset by 16";
    EXPECT_NEAR (text.getY(), bubble.getY() + 16, 4);
    EXPECT_GT (text.getHeight(), 20) << "two lines";
    EXPECT_TRUE (guitest::isNear (guitest::strongestInk (image, text, juce::Colour (0xff242424)), juce::Colour (0xffe8e8e8), 30));

    // The dimming over a lighter parent.
    const auto overGrey = guitest::paint (overlay, juce::Colour (0xff808080));
    // An alpha of 0xaa (170 of 255) lets a third of the ground through: 128 / 3 is about 43, or
    // 0x2b.
    EXPECT_TRUE (colourNear (overGrey, 5, 5, 0xff2b2b2b, 3)) << "0xaa000000 over grey 128";
}

TEST_F (HelpOverlayTest, paint_tinyParentShowsOnlyTheDimming)
{
    window.setBounds (0, 0, 36, 200);
    showWithTargetAt ({ 5, 5, 10, 10 });

    // A window 36 pixels wide has no room for a bubble once the side margins are taken off, so the
    // bounds come out empty.
    EXPECT_TRUE (overlay.getBubbleBounds().isEmpty());
    const auto image = guitest::paint (overlay, juce::Colours::white);
    // The points lie near the top, in the middle and by the lower left edge. White dimmed to a
    // third is 85, or 0x55, so any bubble, arrow or button drawn there would show.
    for (auto point : { juce::Point<int> (18, 20), juce::Point<int> (18, 100), juce::Point<int> (2, 190) })
        EXPECT_TRUE (colourNear (image, point.x, point.y, 0xff555555, 3)) << point.toString();
}

TEST_F (HelpOverlayTest, keyPressed_plainEscapeClosesOtherKeysPassOn)
{
    showWithTargetAt ({ 300, 10, 80, 24 });

    // Returning false lets JUCE offer the key to the parent components, so shortcuts built on
    // Escape with a modifier still reach them.
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (overlay.getParentComponent(), &window);

    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Closing only detaches the overlay. It does not delete it, which matters because the fixture
    // holds it by value.
    EXPECT_EQ (overlay.getParentComponent(), nullptr);
    EXPECT_FALSE (window.getChildren().contains (&overlay));
}

TEST_F (HelpOverlayTest, mouseDown_insideTheBubbleStaysOutsideCloses)
{
    showWithTargetAt ({ 300, 10, 80, 24 });
    const auto bubble = overlay.getBubbleBounds();

    overlay.mouseDown (guitest::mouseAt (overlay, (float) bubble.getCentreX(), (float) bubble.getCentreY()));
    EXPECT_EQ (overlay.getParentComponent(), &window);

    // The bubble starts at x 130 and y 44, so (3, 3) lies on the dimmed area around it.
    overlay.mouseDown (guitest::mouseAt (overlay, 3.0f, 3.0f));
    EXPECT_EQ (overlay.getParentComponent(), nullptr);

    // It can be shown again.
    overlay.showFor (window, target, "Again");
    EXPECT_EQ (overlay.getParentComponent(), &window);
    EXPECT_EQ (overlay.getHelpText(), "Again");
}

TEST_F (HelpOverlayTest, closeButton_dismissesTheOverlay)
{
    showWithTargetAt ({ 300, 10, 80, 24 });
    // triggerClick posts the click as a message instead of running it at once, so the overlay
    // closes only when the message loop runs.
    overlay.getCloseButton().triggerClick();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return overlay.getParentComponent() == nullptr; }, 5000));
}

TEST_F (HelpOverlayTest, paint_targetDeletedWhileShownLeavesOnlyTheDimming)
{
    // Held by pointer so that the target can be destroyed while the overlay is still showing it.
    auto doomed = std::make_unique<juce::Component>();
    window.addAndMakeVisible (*doomed);
    doomed->setBounds (300, 10, 80, 24);
    overlay.showFor (window, *doomed, "Help");
    doomed.reset();

    // Forces a new layout with the target gone; it must cope with a null target, as painting must.
    overlay.resized();
    const auto image = guitest::paint (overlay, juce::Colours::white);
    EXPECT_EQ (overlay.getTarget(), nullptr);
    // With the target alive this point would lie inside the bubble, which spanned x 130 to 550 and
    // y 44 to 564.
    EXPECT_TRUE (colourNear (image, 340, 300, 0xff555555, 3)) << "no bubble drawn";
}

TEST (MelvantaHelpOverlay, destructor_ownerTakesItsOverlayOffTheParentItCovers)
{
    // Declared before the panel, so the covered parent outlives the owner of the overlay.
    juce::Component editor;
    editor.setBounds (0, 0, 800, 600);

    auto panel = std::make_unique<PanelWithHelp>();
    editor.addAndMakeVisible (*panel);
    panel->setBounds (0, 0, 400, 600);
    panel->helpButton.setBounds (10, 10, 24, 24);

    // The bubble covers an ancestor of its owner.
    panel->help.showFor (editor, panel->helpButton, "Help text");
    juce::Component::SafePointer<juce::Component> overlay (&panel->help);
    ASSERT_EQ (panel->help.getParentComponent(), &editor);
    // The panel and its overlay are siblings here, although the panel owns the overlay. Removing
    // the panel from the editor would therefore not remove the overlay with it.
    ASSERT_EQ (editor.getNumChildComponents(), 2);

    // Destroying the panel destroys its overlay member, and a JUCE component leaves its parent on
    // destruction.
    panel.reset();

    EXPECT_EQ (overlay.getComponent(), nullptr) << "destroyed with its owner";
    EXPECT_EQ (editor.getNumChildComponents(), 0) << "and no longer a child of the editor";

    // The editor paints on without it.
    EXPECT_NO_FATAL_FAILURE (guitest::paint (editor));
}

//==============================================================================
TEST (WorkflowHelpOverlay, getSectionBounds_defaultsAndPanelLayout)
{
    WorkflowHelpOverlay overlay;
    overlay.setBounds (0, 0, 1000, 700);

    // The left part is 55 % of 1000 = 550 wide; 16 off each side leaves 518. Section 3 starts at
    // 550 + 16 = 566 and ends 16 short of the right edge.
    EXPECT_EQ (overlay.getSectionBounds (1), juce::Rectangle<int> (16, 50, 518, 280)) << "split at 55 %";
    EXPECT_EQ (overlay.getSectionBounds (2), juce::Rectangle<int> (16, 360, 518, 304));
    EXPECT_EQ (overlay.getSectionBounds (3), juce::Rectangle<int> (566, 50, 418, 614));
    EXPECT_EQ (overlay.getCloseButton().getBounds(), juce::Rectangle<int> (964, 8, 28, 28));

    // Setting these fields takes effect without a new layout call, since the bounds are worked out
    // on request. 420 - 32 gives the width 388, and section 3 moves to 420 + 16 = 436.
    overlay.leftPanelWidth = 420;
    overlay.inputSectionBottom = 300;
    // Section 1 ends 10 above inputSectionBottom, at 290, and section 2 begins 20 below it, at
    // 320. Both lower sections still end at 664.
    EXPECT_EQ (overlay.getSectionBounds (1), juce::Rectangle<int> (16, 50, 388, 240));
    EXPECT_EQ (overlay.getSectionBounds (2), juce::Rectangle<int> (16, 320, 388, 344));
    EXPECT_EQ (overlay.getSectionBounds (3), juce::Rectangle<int> (436, 50, 548, 614));
}

TEST (WorkflowHelpOverlay, paint_threeOutlinedSectionsWithBadgesArrowsAndTheCloseHint)
{
    guitest::ScopedMelvantaDefault melvanta;
    WorkflowHelpOverlay overlay;
    overlay.setBounds (0, 0, 1000, 700);

    const auto image = guitest::paint (overlay, juce::Colours::black);
    EXPECT_TRUE (colourNear (image, 5, 5, 0xff000000, 2));

    for (int i = 1; i <= 3; ++i)
    {
        const auto r = overlay.getSectionBounds (i);
        // The outline is thin and may blend with what lies beside it, hence the wide tolerance.
        EXPECT_TRUE (colourNear (image, r.getCentreX(), r.getY(), 0xffff8c00, 40)) << "outline of section " << i;
        EXPECT_TRUE (colourNear (image, r.getX() + 14, r.getY() + 26, 0xffff8c00, 4)) << "badge of section " << i;
        // The ground colour is read from the section itself, just right of the title area, which
        // ends at 198. The check thus holds whatever the section's fill is.
        EXPECT_GT (guitest::countInk (image, { r.getX() + 48, r.getY() + 10, 150, 28 }, image.getPixelAt (r.getX() + 200, r.getY() + 30)), 40)
            << "title of section " << i;
        // Here the ground is sampled 4 pixels from the right edge, outside the text area, which
        // stops 16 short of it.
        EXPECT_GT (guitest::countInk (image, { r.getX() + 16, r.getY() + 64, r.getWidth() - 32, 60 }, image.getPixelAt (r.getRight() - 4, r.getY() + 70)), 200)
            << "body of section " << i;
    }

    // Vertical arrow at x 275 from y 335 to 355; horizontal one at y (512 + 357) / 2 = 434, to x 561.
    EXPECT_TRUE (colourNear (image, 275, 340, 0xff808080, 2));
    // This close to the tip the head is narrow and its edges blend, so the tolerance is wider than
    // on the shaft.
    EXPECT_TRUE (colourNear (image, 275, 352, 0xff808080, 30)) << "head";
    // The arrow crosses the gap between the left sections, which end at 534, and section 3 at 566,
    // at the mean height of the centres of sections 2 and 3.
    EXPECT_TRUE (colourNear (image, 545, 434, 0xff808080, 2));
    EXPECT_TRUE (colourNear (image, 558, 434, 0xff808080, 30)) << "head";

    // The sections end at y 664, so a strip from 670 down holds nothing but the hint.
    const auto hint = guitest::inkBounds (image, { 0, 670, 1000, 30 }, juce::Colours::black);
    EXPECT_NEAR (hint.getCentreX(), 500, 3) << "\"Click anywhere to close\" centred";
}

TEST (WorkflowHelpOverlay, mouseDown_anywhereClosesAndTheOwnerFreesIt)
{
    juce::Component editor;
    editor.setBounds (0, 0, 1000, 700);

    // The unique_ptr stays the only owner. Closing must merely detach the overlay, because the
    // test goes on to use the same object.
    auto overlay = std::make_unique<WorkflowHelpOverlay>();
    editor.addAndMakeVisible (*overlay);
    overlay->setBounds (editor.getLocalBounds());

    // A click on a section closes it like any other.
    const auto section = overlay->getSectionBounds (2).getCentre().toFloat();
    overlay->mouseDown (guitest::mouseAt (*overlay, section.x, section.y));
    EXPECT_EQ (overlay->getParentComponent(), nullptr);

    editor.addAndMakeVisible (*overlay);
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (overlay->getParentComponent(), nullptr);

    editor.addAndMakeVisible (*overlay);
    // Destroyed while still attached this time: the editor must drop it from its children without
    // a close first.
    overlay.reset();
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}
