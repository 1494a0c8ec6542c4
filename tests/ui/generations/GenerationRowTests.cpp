/*
 * Checks a single row against a fake table: where its columns sit, what it paints, and what it
 * shows or offers for different kinds of generation. The tests store a generation, bind it and
 * read the result back through the row's getters or from an image painted off screen. Much of the
 * file is case tables in which one row object is bound again and again, so state left over from
 * the previous case would show up as a failure. Pixel positions and colours are written out as
 * numbers and have to be changed together with the row's layout.
 */
#include "tests/ui/generations/GenerationRowFixture.h"

#include <gtest/gtest.h>

TEST_F (GenerationRowTest, layoutColumns_receiverModeMovesThePlayColumnBehindTheChips)
{
    auto* g = addGeneration (makeId (1));

    struct Case
    {
        bool receiverMode;
        int playX;
        int chipsWidth;
    };
    // Receiver mode shifts the play column by 76 pixels, and the other columns keep their distance
    // from it. The title takes what is left up to 4 pixels before the right edge: 49 + 259 = 308
    // with width 588, or 125 + 259 = 384 with width 512, both ending at 896.
    const Case cases[] {
        { false, 49, 0 },
        { true, 125, 28 },   // only the Master chip: 1 × 22 − 2 + 8
    };

    for (const auto& c : cases)
    {
        owner->receiverMode = c.receiverMode;
        bind (g);

        EXPECT_EQ (row->getPlayArea(), juce::Rectangle<int> (c.playX, 0, 28, 45));
        EXPECT_EQ (row->getDragArea(), juce::Rectangle<int> (c.playX + 31, 0, 35, 45));
        EXPECT_EQ (row->getThumbnail().getBounds(), juce::Rectangle<int> (c.playX + 69, 4, 120, 37));
        EXPECT_EQ (row->getDeleteArea(), juce::Rectangle<int> (c.playX + 195, 0, 28, 45));
        EXPECT_EQ (row->getFavouriteArea(), juce::Rectangle<int> (c.playX + 226, 0, 28, 45));
        EXPECT_EQ (row->getTitleArea(), juce::Rectangle<int> (c.playX + 259, 0, 900 - c.playX - 263, 45));
        EXPECT_EQ (row->getReceiverChips().isVisible(), c.receiverMode);
        if (c.receiverMode)
        {
            EXPECT_EQ (row->getReceiverChips().getWidth(), c.chipsWidth);
        }
    }
}

TEST_F (GenerationRowTest, paint_backgroundFollowsIndexAndExpansion)
{
    auto* g = addGeneration (makeId (1));

    struct Case
    {
        int index;
        bool expanded;
        juce::uint32 colour;
    };
    // Even and odd positions alternate in colour, and expansion wins over both: index 1 is 1a when
    // collapsed but 3a when expanded.
    const Case cases[] {
        { 0, false, 0xff262626 },
        { 1, false, 0xff1a1a1a },
        { 1, true, 0xff3a3a3a },
    };

    for (const auto& c : cases)
    {
        bind (g, c.index, c.expanded);
        // The sampled pixel lies in the top right corner, where the background shows rather than
        // text.
        const auto image = guitest::paintToImage (*row);
        EXPECT_EQ (guitest::argbAt (image, 895, 2), c.colour) << c.index;
    }
}

TEST_F (GenerationRowTest, setGeneration_flashesOnlyAfterTheFirstRebuildAndNotOnRebinding)
{
    auto* first = addGeneration (makeId (1));
    // The initial build is not done yet, so rows filled from an existing history must not flash.
    bind (first);
    EXPECT_EQ (row->getFlashLevel(), 0.0f);

    owner->initialBuildDone = true;
    auto* second = addGeneration (makeId (2));
    first = processor->getGenerationManager().findGeneration (makeId (1));
    bind (second);
    EXPECT_EQ (row->getFlashLevel(), 1.0f);

    // The timer is driven by hand, so no message loop is needed. The flash has to reach exactly
    // zero within these 25 ticks.
    for (int i = 0; i < 25; ++i)
        row->timerCallback();
    EXPECT_EQ (row->getFlashLevel(), 0.0f);

    // The same generation bound again, as happens on a table rebuild, must not start a new flash.
    bind (processor->getGenerationManager().findGeneration (makeId (2)));
    EXPECT_EQ (row->getFlashLevel(), 0.0f);
}

TEST_F (GenerationRowTest, setGeneration_rebindingKeepsTheRollsEdits)
{
    auto* g = addGeneration (makeId (1));
    bind (g, 0, true);
    row->getPianoRoll().setLoopRegion (0.5, 1.5);

    // Makes the generation disagree with the roll. A reload on the second bind would then give a
    // loop start of 0.0 instead of 0.5.
    g->loopStartTime = 0.0;
    g->loopEndTime = 0.0;
    bind (g, 0, true);

    EXPECT_DOUBLE_EQ (row->getPianoRoll().getLoopStart(), 0.5);   // not reloaded
}

TEST_F (GenerationRowTest, setGeneration_statisticsAndDetailLines)
{
    auto* g = addGeneration (makeId (1), [] (Generation& gen) {
        // The var takes shared ownership of the raw pointer further down, so nothing here deletes
        // it.
        auto* params = new juce::DynamicObject();
        params->setProperty ("expansionFactor", "1.25x");
        // A key the details have no caption for: it must not appear among the labels below.
        params->setProperty ("other", 3);
        gen.parameters = juce::var (params);
    });
    bind (g, 0, true);

    EXPECT_EQ (row->getNoteCount(), 2);
    EXPECT_EQ (row->getMinPitch(), 60);
    EXPECT_EQ (row->getMaxPitch(), 64);
    EXPECT_NEAR (row->getDurationSeconds(), 2.0, 1.0e-4);   // no loop region: the last event

    const auto lines = row->getDetailLines();
    EXPECT_EQ (row->getDetailLabels(), juce::StringArray ({ "Algorithm:", "Notes:", "Factor:" }));
    EXPECT_EQ (lines["Algorithm:"], juce::String ("Shrink/Expand"));
    // Two seconds make one bar here, written in the singular. The language model test gets "2.0
    // bars" from four seconds.
    EXPECT_EQ (lines["Notes:"], juce::String ("2 (C3-E3)  1.0 bar"));
    EXPECT_EQ (lines["Factor:"], juce::String ("1.25x"));
}

TEST_F (GenerationRowTest, setGeneration_detailsNameAlgorithmsAndParametersAsThePagesDo)
{
    struct Case
    {
        const char* algorithm;
        const char* type;
        std::vector<const char*> keys;
        const char* shownType;
        juce::StringArray shownLabels;
    };
    // Parameter keys turn into short captions, for example keepEnd into "Keep End:". A type that
    // is a bare algorithm id is replaced by its display name, and ids joined by "+" are translated
    // one by one and joined again with " + ". A type that is already readable, such as "Shuffle",
    // stays as it is.
    const Case cases[] {
        { "chordmelodyshuffle", "Shuffle", { "mode", "depth", "keepEnd" }, "Shuffle", { "Mode:", "Depth:", "Keep End:" } },
        { "chordgen", "Chord Generator", { "rhythmPattern", "harmonicVariation", "complexity" }, "Chord Generator", { "Rhythm:", "Harmonic:", "Chords:" } },
        { "motifextractor", "Motif Extractor", { "arrangement", "maxMotifLength" }, "Motif Extractor", { "Arrange:", "Max Len:" } },
        { "chord2melody", "chord2melody", {}, "Chord to Melody", {} },   // labelled by its id in the pipeline
        { "chordfit", "chordfit", {}, "Chord Fit", {} },
        { "chordmelodyshuffle", "chordfit+chordmelodyshuffle", {}, "Chord Fit + Shuffle Chords, Melodies or Drums", {} },
    };

    int n = 1;
    for (const auto& c : cases)
    {
        auto* g = addGeneration (makeId (n++), [&] (Generation& gen) {
            gen.algorithmName = c.algorithm;
            gen.transformationType = c.type;
            auto* params = new juce::DynamicObject();
            for (const auto* key : c.keys)
                params->setProperty (key, 1);
            gen.parameters = juce::var (params);
        });
        bind (g, 0, true);

        EXPECT_EQ (row->getDetailLines()["Algorithm:"], juce::String (c.shownType)) << c.type;
        auto labels = row->getDetailLabels();
        labels.removeRange (0, 2);   // Algorithm:, Notes:
        EXPECT_EQ (labels, c.shownLabels) << c.type;
    }
}

TEST_F (GenerationRowTest, setGeneration_languageModelRowsShowBoldnessAndPrompt)
{
    struct Case
    {
        juce::String prompt;
        juce::String shown;
    };
    // The limit is 30 characters: a prompt of exactly 30 is shown whole, while one of 31 keeps its
    // first 30 and gains three dots.
    const Case cases[] {
        { juce::String::repeatedString ("a", 30), juce::String::repeatedString ("a", 30) },
        { juce::String::repeatedString ("b", 31), juce::String::repeatedString ("b", 30) + "..." },
    };

    int n = 1;
    for (const auto& c : cases)
    {
        auto* g = addGeneration (makeId (n++), [&] (Generation& gen) {
            gen.algorithmName = {};
            gen.transformationType = {};
            // The notes end at 2 s, so the four seconds behind "2.0 bars" can come only from the
            // loop region, which takes precedence over the last event.
            gen.loopEndTime = 4.0;
            auto* params = new juce::DynamicObject();
            params->setProperty ("boldness", 72.9);
            params->setProperty ("prompt", c.prompt);
            gen.parameters = juce::var (params);
        });
        bind (g, 0, true);

        const auto lines = row->getDetailLines();
        EXPECT_EQ (lines["Algorithm:"], juce::String ("N/A"));
        EXPECT_TRUE (lines["Notes:"].endsWith ("2.0 bars"));
        // 72.9 is cut to 72 and not rounded up to 73.
        EXPECT_EQ (lines["Boldness:"], juce::String ("72%"));
        EXPECT_EQ (lines["Prompt:"], c.shown);
    }
}

TEST_F (GenerationRowTest, setGeneration_regenerateIsOfferedForRegisteredAlgorithmsAndCreateFromScratchClips)
{
    // An object without properties still counts as parameters being present. A default var is void
    // and does not, which is what separates the two chordgen cases and the two chord-markov cases.
    auto* object = new juce::DynamicObject();
    const juce::var params (object);

    struct Case
    {
        const char* algorithm;
        const char* type;
        juce::var parameters;
        bool offered;
    };
    const Case cases[] {
        { "shrinkexpand", "Shrink/Expand", {}, true },
        { "chordfit", "Chord Fit", {}, false },   // a source tag, not an algorithm
        { "", "AI", {}, false },
        { "arranger", "Band: Original", {}, false },
        { "arranger", "Band: Bass", {}, true },
        { "chordgen", "from-scratch", {}, false },
        { "chordgen", "from-scratch", params, true },
        { "melody-pattern", "from-scratch", params, true },   // the create-from-scratch overlay's own ids
        { "chord-markov", "from-scratch", params, true },
        { "chord-markov", "from-scratch", {}, false },
    };

    int n = 1;
    for (const auto& c : cases)
    {
        auto* g = addGeneration (makeId (n++), [&] (Generation& gen) {
            gen.algorithmName = c.algorithm;
            gen.transformationType = c.type;
            gen.parameters = c.parameters;
        });
        bind (g, 0, true);
        EXPECT_EQ (row->getRegenerateButton().isVisible(), c.offered) << c.algorithm << " " << c.type;

        // Called even when the button is hidden. The handler itself must refuse those cases, or
        // their ids would turn up in the list compared at the end.
        row->getRegenerateButton().onClick();
    }

    // The numbers are the positions of the offered cases in the table above, counted from 1.
    // Inserting a case there shifts them.
    juce::StringArray expected;
    expected.add ("shrinkexpand/" + makeId (1));
    expected.add ("arranger/" + makeId (5));
    expected.add ("chordgen/" + makeId (7));
    expected.add ("melody-pattern/" + makeId (8));
    expected.add ("chord-markov/" + makeId (9));
    EXPECT_EQ (owner->regenerated, expected);
}

TEST_F (GenerationRowTest, setGeneration_arrangerRollsHaveNoChordLane)
{
    auto* g = addGeneration (makeId (1), [] (Generation& gen) { gen.algorithmName = "arranger"; });
    bind (g);
    EXPECT_FALSE (row->getPianoRoll().chordLaneEnabled);

    // The same roll is used again, so binding must switch the lane back on as well as off.
    auto* h = addGeneration (makeId (2));
    bind (h);
    EXPECT_TRUE (row->getPianoRoll().chordLaneEnabled);
}

TEST_F (GenerationRowTest, setGeneration_aMissingSampleRateLoadsTheRollAt44100)
{
    auto* g = addGeneration (makeId (1), [] (Generation& gen) { gen.sampleRateHz = 0.0; });
    // Moves the processor away from 44100 before binding. A roll that took the processor's current
    // rate would report 48000 and fail.
    processor->prepareToPlay (48000.0, 512);
    bind (g);
    EXPECT_DOUBLE_EQ (row->getRollSampleRate(), 44100.0);
}

TEST_F (GenerationRowTest, updateTooltip_aTitleCutInTheRowShowsWholeInItsTooltip)
{
    struct Case
    {
        const char* what;
        int width;
        bool cut;
    };
    for (const auto& c : { Case { "a wide row", 900, false }, Case { "a row of the first start's window", 440, true } })
    {
        SCOPED_TRACE (c.what);
        auto* g = addGeneration (makeId (c.width), [] (Generation& gen) { gen.filename = "ShrinkExpand_Variation_12_1735300000.mid"; });
        // Sized directly because bind() would set the width back to 900.
        row->setSize (c.width, GenerationRowComponent::collapsedHeight);
        row->setGeneration (g, 0, false);
        row->resized();

        const auto title = row->getTitleArea();
        ASSERT_FALSE (title.isEmpty());
        EXPECT_EQ (row->isTitleCut(), c.cut);
        // The tooltip depends on the position passed in, so the centre of the title stands in for
        // the mouse.
        row->updateTooltip (title.getCentre());
        // fromUTF8 is needed for the middle dot, which is two bytes in UTF-8. A title that fits
        // gets an empty tooltip.
        EXPECT_EQ (row->getTooltip(), c.cut ? juce::String::fromUTF8 ("Shrink/Expand \xc2\xb7 ShrinkExpand_Variation_12_1735300000.mid")
                                            : juce::String());
    }
}

TEST_F (GenerationRowTest, paintDetails_aLongParameterNameShowsWholeAndItsValueBesideIt)
{
    // The longest captions the details use: each drawn to its last letter, its value after the
    // label column (at least 95 pixels, wider for a longer label).
    const std::pair<const char*, const char*> cases[] = { { "chordgen", "harmonicVariation" }, { "melodyvariationy", "intensity" }, { "chordmelodyshuffle", "keepEnd" } };
    int n = 7;
    for (const auto& [algorithm, key] : cases)
    {
        SCOPED_TRACE (key);
        // The init captures copy the names because lambdas cannot portably capture structured
        // bindings before C++20.
        auto* g = addGeneration (makeId (n++), [algorithm = algorithm, key = key] (Generation& gen) {
            gen.algorithmName = algorithm;
            auto* params = new juce::DynamicObject();
            params->setProperty (key, "1");
            gen.parameters = juce::var (params);
        });
        bind (g, 0, true);
        const auto labels = row->getDetailLabels();
        ASSERT_EQ (labels.size(), 3) << labels.joinIntoString (", ");
        // Algorithm and Notes come first, so the parameter under test is the third line, at index
        // 2.
        const auto line = labels.size() - 1;

        const auto labelWidth = (int) std::ceil (juce::Font (13.0f).getStringWidthFloat (labels[line]));
        // Mirrors the row's own rule: a label 80 pixels wide leaves the column at 95, one of 120
        // pushes it to 122.
        const auto column = juce::jmax (95, labelWidth + 2);
        const auto image = guitest::paintToImage (*row);
        const auto h = row->getWidth() / 2;
        // Lines are 18 pixels apart starting at 107, so index 2 starts at 143 and rows 146 to 157
        // are scanned.
        const auto top = 107 + 18 * line;
        // Counts bright pixels, which are text against the dark row, in the columns from fromX up
        // to but not including toX.
        const auto inkIn = [&] (int fromX, int toX) {
            int ink = 0;
            for (int y = top + 3; y < top + 15; ++y)
                for (int x = fromX; x < toX; ++x)
                    if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                        ++ink;
            return ink;
        };
        // Looks at the last few pixels of the measured width. A label that was shortened or
        // squeezed would leave them dark.
        EXPECT_GT (inkIn (h + 22 + labelWidth - 10, h + 22 + labelWidth - 2), 3) << "the label's end is not drawn";
        // The gap between label and column must stay empty. For a label wider than 93 pixels it is
        // a single column of pixels.
        EXPECT_EQ (inkIn (h + 22 + labelWidth + 1, h + 22 + column), 0) << "the label is drawn wider than itself";
        EXPECT_GT (inkIn (h + 25 + column, h + 25 + column + 12), 3) << "no value beside the label";
    }
}
