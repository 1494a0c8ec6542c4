/*
 * Checks how selecting cards drives the panel: which card is being edited, its position counter,
 * the Generate text, and the switch between the picking hint and the parameter area. Each test
 * builds a fresh panel through the fixture, changes the selection through setSelected or a
 * button's callback, and reads the panel's members back. No message loop runs here, so whatever is
 * asserted has to happen before those calls return.
 */
#include "tests/ui/algorithms/AlgorithmPanelFixture.h"

#include <gtest/gtest.h>

using AlgorithmPanelCards = AlgorithmPanelFixture;

TEST_F (AlgorithmPanelCards, constructorStartsPickingWithCardsInDisplayOrder)
{
    auto& p = makePanel();
    const juce::StringArray expected { "chordmelodyshuffle", "melodyvariationmarkov", "melodyvariationy", "acidbass",
                                       "chord2melody", "chordgen", "bassfromchord", "motifextractor", "shrinkexpand" };
    juce::StringArray ids;
    for (auto* c : p.getAllCards())
        ids.add (c->getId());
    // The arrays are compared element by element, so a card out of place fails like a missing one.
    // The counter and the fallback card in the tests below depend on this order.
    EXPECT_EQ (ids, expected);

    EXPECT_TRUE (p.hintLabel.isVisible());
    EXPECT_EQ (p.hintLabel.getText(), "Pick a card to shape your loop");
    EXPECT_FALSE (p.parameterArea.isVisible());
    EXPECT_FALSE (p.editingCaptionLabel.isVisible());
    EXPECT_EQ (p.generateButton.getText(), "Generate");
    EXPECT_EQ (card ("acidbass").getTooltip(), "Generate 303-style acid basslines");
    EXPECT_EQ (card ("acidbass").getDescription(), "Creates 303-style rolling basslines from your loop.");

    // Card i at (69 (i mod 5), 69 (i div 5)), 65 x 65.
    const auto cards = p.getAllCards();
    // Card 6 lies in column 6 mod 5 = 1 and row 6 div 5 = 1, so both offsets are 69, a 65-pixel
    // card plus a gap of 4.
    EXPECT_EQ (cards[6]->getBounds(), juce::Rectangle<int> (69, 69, 65, 65));
    EXPECT_EQ (p.cardGrid.getPosition(), juce::Point<int> (8, 8));
}

TEST_F (AlgorithmPanelCards, selectionFollowsDisplayOrderAndStepsWrap)
{
    auto& p = makePanel();
    card ("chordmelodyshuffle").setSelected (true);
    EXPECT_EQ (p.editingAlgorithmId, "chordmelodyshuffle");
    EXPECT_EQ (p.editingCounterLabel.getText(), "1 / 1");
    // With a single selected card there is nothing to step to; the button is greyed out but keeps
    // its place.
    EXPECT_FALSE (p.nextCardButton.isEnabled());
    EXPECT_TRUE (p.nextCardButton.isVisible());

    card ("acidbass").setSelected (true);
    EXPECT_EQ (p.editingAlgorithmId, "acidbass");
    // The counter covers selected cards, not the whole grid: acidbass is fourth on display but
    // second of the two selected.
    EXPECT_EQ (p.editingCounterLabel.getText(), "2 / 2");
    EXPECT_EQ (p.editingNameLabel.getText(), "Acid");
    EXPECT_TRUE (card ("acidbass").areParametersShown());
    EXPECT_FALSE (card ("chordmelodyshuffle").areParametersShown());

    p.previousCardButton.onClick();
    EXPECT_EQ (p.editingAlgorithmId, "chordmelodyshuffle");
    EXPECT_EQ (p.editingCounterLabel.getText(), "1 / 2");
    // From 1 / 2 the first click reaches acidbass and the second runs past the end, back to the
    // first card.
    p.nextCardButton.onClick();
    p.nextCardButton.onClick();
    EXPECT_EQ (p.editingAlgorithmId, "chordmelodyshuffle");   // wrapped
}

TEST_F (AlgorithmPanelCards, positionsFollowDisplayOrderNotSelectionOrder)
{
    auto& p = makePanel();
    card ("acidbass").setSelected (true);
    card ("chordmelodyshuffle").setSelected (true);
    // The card selected last is the one edited, yet its position is 1, as it stands before
    // acidbass on display.
    EXPECT_EQ (p.editingAlgorithmId, "chordmelodyshuffle");
    EXPECT_EQ (p.editingCounterLabel.getText(), "1 / 2");
}

TEST_F (AlgorithmPanelCards, deselectingEditedCardMovesToFirstSelectedInDisplayOrder)
{
    auto& p = makePanel();
    // These have display indices 8, 2 and 6, so the card selected first and the first on display
    // differ, and the fallback below can tell the two rules apart.
    card ("shrinkexpand").setSelected (true);
    card ("melodyvariationy").setSelected (true);
    card ("bassfromchord").setSelected (true);
    EXPECT_EQ (p.editingAlgorithmId, "bassfromchord");
    EXPECT_EQ (p.generateButton.getText(), "Generate (3)");

    card ("bassfromchord").setSelected (false);
    EXPECT_EQ (p.editingAlgorithmId, "melodyvariationy");
    EXPECT_EQ (p.generateButton.getText(), "Generate (2)");
}

TEST_F (AlgorithmPanelCards, editBadgeOfUnselectedCardSelectsAndEdits)
{
    auto& p = makePanel();
    card ("chordgen").onEditClicked();
    EXPECT_TRUE (card ("chordgen").isSelected());
    EXPECT_EQ (p.editingAlgorithmId, "chordgen");
    EXPECT_TRUE (p.parameterArea.isVisible());
    EXPECT_TRUE (p.chordRhythmBox.isVisible());
    // This row belongs to shrinkexpand, so it stays hidden while chordgen is edited.
    EXPECT_FALSE (p.factorBox.isVisible());
}

TEST_F (AlgorithmPanelCards, clearSelectionsReturnsToPickingWithAHint)
{
    auto& p = makePanel();
    card ("acidbass").setSelected (true);
    card ("chordgen").setSelected (true);
    p.clearSelectionsButton->onClick();

    for (auto* c : p.getAllCards())
        EXPECT_FALSE (c->isSelected());
    EXPECT_TRUE (p.editingAlgorithmId.isEmpty());
    EXPECT_FALSE (p.parameterArea.isVisible());
    EXPECT_TRUE (p.hintLabel.isVisible());
    // After clearing, any of these four hints may appear, whereas a new panel starts with the
    // first one.
    const juce::StringArray hints { "Pick a card to shape your loop", "Choose your flavor and hit Generate",
                                    "Mix and match for unique results", "Each card = a different twist on your recording" };
    EXPECT_TRUE (hints.contains (p.hintLabel.getText()));
    EXPECT_EQ (p.generateButton.getText(), "Generate");
    EXPECT_EQ (p.clearSelectionsButton->getBounds(), juce::Rectangle<int> (353, 28, 24, 24));
}

TEST_F (AlgorithmPanelCards, generateTextDoesNotChangeWhileARunHasTheButtonDisabled)
{
    auto& p = makePanel();
    // The disabled button stands in for a run in progress; with it enabled, two selected cards
    // would give "Generate (2)".
    p.generateButton.setEnabled (false);
    p.generateButton.setText ("Generating...");
    card ("acidbass").setSelected (true);
    card ("chordgen").setSelected (true);
    EXPECT_EQ (p.generateButton.getText(), "Generating...");
}

TEST_F (AlgorithmPanelCards, layoutOfHeaderAndBottomStrip)
{
    auto& p = makePanel (500);
    card ("acidbass").setSelected (true);
    // Working width 484: the name label is 484 - 88 - 6 - 60 - 4 = 326 wide at x 72.
    EXPECT_EQ (p.editingNameLabel.getX(), 72);
    EXPECT_EQ (p.editingNameLabel.getWidth(), 326);
    // Header positions leave out the panel's 8-pixel margin: 484 - 14 = 470, not 478.
    EXPECT_EQ (p.nextCardButton.getX(), 484 - 14);
    // Without test controls Generate spans from 126 to the working area's right edge.
    EXPECT_FALSE (p.bypassButton.isVisible());
    EXPECT_EQ (p.generateButton.getX(), 126);
    // This one is in panel coordinates, margin included: 8 + 484 = 492, which makes the button 492
    // - 126 = 366 wide.
    EXPECT_EQ (p.generateButton.getRight(), 492);
    EXPECT_EQ (p.generateButton.getHeight(), 40);
}
