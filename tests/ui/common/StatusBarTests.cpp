// The status bar with its onboarding hints, the draggable separator and the flow arrow.

#include "tests/ui/common/GuiTestSupport.h"
#include "tests/ui/common/SeparatorDrag.h"
#include "ui/common/DraggableSeparator.h"
#include "ui/common/HorizontalFlowArrow.h"
#include "ui/common/OnboardingHints.h"
#include "ui/common/StatusBar.h"

#include <gtest/gtest.h>

using guitest::colourNear;

TEST (StatusBar, paint_groundTopLineAndHintTextInTheInsetLabel)
{
    guitest::ScopedMelvantaDefault melvanta;
    StatusBar bar;
    bar.setBounds (0, 0, 400, 16);
    bar.setStatus (OnboardingHints::noInputHint);

    // The inset of 8 applies on both sides: 400 - 16 leaves 384.
    EXPECT_EQ (bar.getLabel().getBounds(), juce::Rectangle<int> (8, 0, 384, 16));
    EXPECT_EQ (bar.getLabel().getFont().getHeight(), 11.0f);
    EXPECT_EQ (bar.getLabel().getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    const auto image = guitest::paint (bar);
    const juce::Colour ground (0xff1a1a1a);
    // A 1-pixel line centred on y 0 covers half of the top row: 0x3a3a3a half over the ground.
    EXPECT_TRUE (colourNear (image, 200, 0, 0xff2a2a2a, 2)) << "line along the top edge";
    // No tolerance here: the line must not spill into the second row.
    EXPECT_TRUE (colourNear (image, 200, 1, 0xff1a1a1a, 0));
    EXPECT_TRUE (colourNear (image, 399, 14, 0xff1a1a1a));

    // The search starts at row 2, so the line along the top does not count as ink.
    const auto text = guitest::inkBounds (image, { 0, 2, 400, 14 }, ground);
    EXPECT_GE (text.getX(), 8 + 5) << "8-pixel inset, then the label's own 5-pixel border";
    EXPECT_LT (text.getX(), 16);
    EXPECT_GT (text.getWidth(), 150) << "the whole hint is drawn";
    EXPECT_LT (text.getHeight(), 12) << "11-pixel font";
    EXPECT_TRUE (guitest::isNear (guitest::strongestInk (image, text, ground), juce::Colour (0xffe0e0e0), 40));
}

TEST (StatusBar, setStatus_restoresTheLabelColourThatClearStatusKeeps)
{
    StatusBar bar;
    bar.setStatus ("Hint");
    EXPECT_EQ (bar.getLabel().findColour (juce::Label::textColourId).getARGB(), 0xffe0e0e0u);

    // Someone recolours the label; clearing leaves that colour, a new status restores it.
    const_cast<juce::Label&> (bar.getLabel()).setColour (juce::Label::textColourId, juce::Colours::red);
    // Clearing removes the text only. The colour is written by setStatus, which is why red
    // survives here and is gone after the next status.
    bar.clearStatus();
    EXPECT_TRUE (bar.getStatus().isEmpty());
    EXPECT_EQ (bar.getLabel().findColour (juce::Label::textColourId), juce::Colours::red);

    bar.setStatus ("Again");
    EXPECT_EQ (bar.getStatus(), "Again");
    EXPECT_EQ (bar.getLabel().findColour (juce::Label::textColourId).getARGB(), 0xffe0e0e0u);
}

TEST (StatusBar, resized_barNarrowerThan16PixelsGivesTheLabelNoWidth)
{
    StatusBar bar;
    bar.setBounds (0, 0, 10, 16);
    // 10 - 16 would be -6, so the width is held at 0 while the left inset stays at 8.
    EXPECT_EQ (bar.getLabel().getBounds(), juce::Rectangle<int> (8, 0, 0, 16));
}

//==============================================================================
TEST (OnboardingHints, updateOnboardingHint_followsInputGenerationsAndTheTenSecondResultsHint)
{
    StatusBar bar;
    OnboardingHints hints;
    const juce::String noInput = OnboardingHints::noInputHint, generate = OnboardingHints::generateHint,
                       results = OnboardingHints::resultsHint;

    const struct
    {
        // The rows use 0 for no input, 1 while recording and 2 when stopped with a take.
        int recordState, numGenerations;
        // The time is passed in, so ten seconds can go by without waiting.
        juce::int64 nowMs;
        juce::String expected;
        const char* why;
    } steps[] = {
        { 0, 0, 1000, noInput, "no input yet" },
        { 0, 3, 1100, noInput, "generations without an input still ask for one" },
        { 1, 0, 1200, generate, "recording" },
        { 2, 0, 1300, generate, "stopped with a take" },
        { 2, 1, 2000, results, "first generation" },
        { 2, 1, 11999, results, "9.999 s later it still shows" },
        { 2, 1, 12000, {}, "cleared after 10 s" },
        { 2, 1, 30000, {}, "stays cleared" },
        { 2, 0, 31000, generate, "all deleted" },
        { 2, 1, 32000, generate, "one again: not above the highest count seen" },
        { 2, 2, 33000, results, "a new highest count" },
    };

    // One bar and one hints object go through all the rows, so a row depends on those before it.
    // The results hint starts at 2000: at 11999 it is 9999 ms old and stays, at 12000 it reaches
    // 10000 and is cleared.
    for (const auto& step : steps)
    {
        hints.updateOnboardingHint (bar, step.recordState, step.numGenerations, step.nowMs);
        EXPECT_EQ (bar.getStatus(), step.expected) << step.why;
    }

    // The highest count seen, not the current one: falling to 0 did not lower it, which is why
    // going back to 1 brought no results hint.
    EXPECT_EQ (hints.getLastGenerationCount(), 2);
}

TEST (OnboardingHints, showNotice_holdsTheBarForTenSecondsThenTheHintsReturn)
{
    StatusBar bar;
    OnboardingHints hints;
    hints.updateOnboardingHint (bar, 2, 0, 1000);
    hints.showNotice (bar, "Nothing was recorded", 2000);

    // The notice began at 2000 and so holds until just before 12000, although the state alone
    // would call for the generate hint.
    hints.updateOnboardingHint (bar, 2, 0, 11999);
    EXPECT_EQ (bar.getStatus(), "Nothing was recorded");
    // The notice ends at this very call, and the count of 3 is above the 0 seen before, so the
    // results hint appears at once.
    hints.updateOnboardingHint (bar, 2, 3, 12000);
    EXPECT_EQ (bar.getStatus(), OnboardingHints::resultsHint);

    // With nothing new to hint at, the notice's end leaves the bar empty.
    hints.showNotice (bar, "Nothing was recorded", 30000);
    // The count is still 3, so it is no new highest, and the results hint shown at 12000 ran out
    // at 22000.
    hints.updateOnboardingHint (bar, 2, 3, 40000);
    EXPECT_EQ (bar.getStatus(), "");
}

TEST (OnboardingHints, updateOnboardingHint_newInstanceShowsTheResultsHintForExistingGenerations)
{
    StatusBar bar;
    OnboardingHints hints;
    // A new object has seen no generations, so the 7 already there count as new and the ten
    // seconds start at 5000.
    hints.updateOnboardingHint (bar, 2, 7, 5000);

    EXPECT_EQ (bar.getStatus(), OnboardingHints::resultsHint);
    EXPECT_EQ (hints.getResultsHintShownAt(), 5000);
}

//==============================================================================
TEST (DraggableSeparator, mouseDrag_reportsDeltasAlongItsAxisOnly)
{
    // A horizontal separator lies across its parent and is dragged up and down, so its axis is y;
    // a vertical one uses x.
    for (const bool horizontal : { true, false })
    {
        DraggableSeparator separator (horizontal);
        separator.setBounds (0, 0, horizontal ? 300 : 4, horizontal ? 4 : 300);
        EXPECT_EQ (separator.getMouseCursor(), juce::MouseCursor (horizontal ? juce::MouseCursor::UpDownResizeCursor
                                                                             : juce::MouseCursor::LeftRightResizeCursor));

        std::vector<int> deltas;
        separator.onDrag = [&] (int delta) { deltas.push_back (delta); };

        // Builds a point from its place along the drag axis and its place across it, so the same
        // numbers serve both directions.
        auto along = [horizontal] (float a, float across) { return horizontal ? juce::Point<float> (across, a)
                                                                              : juce::Point<float> (a, across); };
        const auto down = along (2.0f, 50.0f);
        separator.mouseDown (guitest::mouseEvent (separator, down, down));
        separator.mouseDrag (guitest::mouseEvent (separator, along (12.0f, 90.0f), down));
        separator.mouseDrag (guitest::mouseEvent (separator, along (7.0f, 10.0f), down));
        separator.mouseDrag (guitest::mouseEvent (separator, along (7.0f, 200.0f), down));

        // The steps are 12 - 2, 7 - 12 and 7 - 7. Movement across the bar, from 50 to 200, adds
        // nothing, and the last drag is still reported, as 0.
        EXPECT_EQ (deltas, (std::vector<int> { 10, -5, 0 })) << (horizontal ? "horizontal" : "vertical");
    }
}

TEST (DraggableSeparator, mouseDrag_anOwnerThatMovesTheBarWithEachStepKeepsTheSplitUnderThePointer)
{
    // The owner adds each step to its split and lays the bar out at the split at once, as the
    // editor and the left panel do; the split must follow the pointer, not only its last step.
    struct Owner : juce::Component
    {
        explicit Owner (bool horizontal) : bar (horizontal), horizontal (horizontal)
        {
            addAndMakeVisible (bar);
            // The bar is moved inside the callback, so by the next event its own coordinates have
            // shifted under the pointer. A separator has to allow for that when it works out the
            // next step.
            bar.onDrag = [this] (int step) {
                split += step;
                resized();
            };
            // Triggers resized, which puts the bar at the initial split of 200.
            setBounds (0, 0, 600, 600);
        }
        void resized() override
        {
            bar.setBounds (horizontal ? juce::Rectangle<int> (0, split, getWidth(), 4) : juce::Rectangle<int> (split, 0, 4, getHeight()));
        }
        DraggableSeparator bar;
        const bool horizontal;
        int split = 200;
    };

    for (const bool horizontal : { true, false })
    {
        SCOPED_TRACE (horizontal ? "horizontal" : "vertical");
        Owner owner (horizontal);
        auto at = [horizontal] (int along, int across) { return horizontal ? juce::Point<int> (across, along)
                                                                           : juce::Point<int> (along, across); };

        // Pressed 2 pixels into the bar, then forward, further, back past the start and on again.
        guitest::dragInParent (owner.bar, { at (202, 50), at (230, 60), at (290, 10), at (150, 300), at (175, 80) });
        // Pressing at 202 grips the bar 2 pixels in, so the split follows the pointer less 2: 228,
        // 288, 148 and finally 175 - 2 = 173. At the second step the pointer is at 290 - 228 = 62
        // in the bar; measured against the previous 30 that would give 32 where 60 is due.
        EXPECT_EQ (owner.split, 173);
        EXPECT_EQ (horizontal ? owner.bar.getY() : owner.bar.getX(), 173);
    }
}

TEST (DraggableSeparator, mouseDrag_withoutOnDragStillTracksThePosition)
{
    DraggableSeparator separator (false);
    separator.setBounds (0, 0, 4, 300);
    separator.mouseDown (guitest::mouseAt (separator, 1, 5));
    separator.mouseDrag (guitest::mouseEvent (separator, { 40.0f, 5.0f }, { 1.0f, 5.0f }));
    // The position is recorded although nobody listens and no callback may be called.
    EXPECT_EQ (separator.getLastDragPosition(), 40);

    int reported = 0;
    separator.onDrag = [&] (int delta) { reported = delta; };
    separator.mouseDrag (guitest::mouseEvent (separator, { 43.0f, 5.0f }, { 1.0f, 5.0f }));
    // 43 - 40, not 43 - 1: the drag made without a listener has already moved the reference, so a
    // callback attached later gets no jump.
    EXPECT_EQ (reported, 3);
}

TEST (DraggableSeparator, paint_lighterWhileHovered)
{
    DraggableSeparator separator (false);
    separator.setBounds (0, 0, 4, 100);

    EXPECT_TRUE (colourNear (guitest::paint (separator), 2, 50, 0xff3a3a3a, 0));
    separator.mouseEnter (guitest::mouseAt (separator, 2, 50));
    EXPECT_TRUE (colourNear (guitest::paint (separator), 2, 50, 0xff808080, 0));
    // The pointer leaves to x 20, outside the 4-pixel bar, and the normal colour has to come back.
    separator.mouseExit (guitest::mouseAt (separator, 20, 50));
    EXPECT_TRUE (colourNear (guitest::paint (separator), 2, 50, 0xff3a3a3a, 0));
}

//==============================================================================
TEST (HorizontalFlowArrow, paint_shaftAndHeadAtTheEditorsSize)
{
    HorizontalFlowArrow arrow;
    arrow.setBounds (0, 0, 32, 32);
    const auto image = guitest::paint (arrow);

    // Shaft (2, 15, 16, 3); head from (16, 8)-(16, 24) to (30, 16).
    for (auto x : { 2, 10, 17 })
        for (auto y : { 15, 16, 17 })
            EXPECT_TRUE (colourNear (image, x, y, 0xff808080, 0)) << x << ", " << y;

    // The pixels just left of, above and below the shaft, which covers x from 2 and rows 15 to 17.
    // Zero shows that the arrow paints no background of its own.
    EXPECT_EQ (guitest::argbAt (image, 1, 16), 0u);
    EXPECT_EQ (guitest::argbAt (image, 10, 14), 0u);
    EXPECT_EQ (guitest::argbAt (image, 10, 18), 0u);
    // One pixel in from the upper corner of the head's base, where the slanted edge may be
    // blended, hence the tolerance; the check on row 22 mirrors it at the lower corner.
    EXPECT_TRUE (colourNear (image, 16, 9, 0xff808080, 40)) << "head base";
    EXPECT_TRUE (colourNear (image, 16, 22, 0xff808080, 40)) << "head base";
    EXPECT_TRUE (colourNear (image, 27, 16, 0xff808080, 40)) << "near the tip";
    EXPECT_EQ (guitest::argbAt (image, 31, 16), 0u) << "tip at x 30";
    // From the shaft's left end at 2 to the tip at 30 makes 28 across, and the head's base from 8
    // to 24 makes 16 down.
    EXPECT_EQ (guitest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0),
               juce::Rectangle<int> (2, 8, 28, 16));
}
