/*
 * Runs the generations table on a real processor and history and checks what the user would see or
 * hear from it. Adding or changing a generation through the manager updates the table within the
 * same call, so the tests look at rows and groups straight afterwards without running a message
 * loop. They cover the header columns, row pooling and scrolling, grouping and receiver routing,
 * then playback of the checked generations and their export or drag as MIDI files. Many
 * expectations are pixel sums built from a 45 pixel row, a 245 pixel expanded row and a 32 pixel
 * group header. Several tests read the log, which the settings fixture makes available.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/generator/SimulatedHost.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/GenerationsTable.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String uuidA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const juce::String uuidB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

    // Builds a generation holding one note, middle C from sample 0 to sample 44100, which is one
    // second at 44100 Hz. The algorithm doubles as the transformation type, and an empty target
    // means that no receiver is assigned.
    Generation makeGeneration (const juce::String& algorithm, const juce::String& target = {},
                               const juce::String& filename = "gen.mid", double tempo = 120.0)
    {
        Generation generation;
        // A fresh id per call, with the dashes removed so that it has the same 32 character form
        // as the receiver ids above.
        generation.id = juce::Uuid().toString().removeCharacters ("-");
        generation.algorithmName = algorithm;
        generation.targetReceiverUuid = target;
        generation.filename = filename;
        generation.transformationType = algorithm;
        generation.generationTempo = tempo;
        generation.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        generation.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 44100);
        return generation;
    }

    /** The leftmost column in [fromX, toX) that holds a light (text) pixel. */
    int firstLightColumn (const juce::Image& image, int fromX, int toX)
    {
        for (int x = fromX; x < toX; ++x)
            for (int y = 0; y < image.getHeight() - 1; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return x;
        return -1;
    }
}

/** A real processor, its history and a table on it, in a scratch product folder. */
class GenerationsTableTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        start();
        processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
        // The table takes references to the processor and its manager, so the processor has to
        // exist first and outlive it.
        table = std::make_unique<GenerationsTable> (manager(), *processor);
        // Collects the messages, so tests can check both their text and that a successful export
        // reports nothing.
        table->onExportProblem = [this] (const juce::String& message) { exportProblems.add (message); };
        table->setSize (700, 400);
    }

    void TearDown() override
    {
        // The table refers to the processor, so it is destroyed first.
        table.reset();
        processor.reset();
        SettingsFixture::TearDown();
    }

    GenerationManager& manager() { return processor->getGenerationManager(); }

    // Returns the id, which stays usable for lookups when the history changes, unlike a position
    // in it.
    juce::String add (const Generation& generation)
    {
        manager().addGeneration (generation);
        return generation.id;
    }

    juce::StringArray groupKeys() const
    {
        juce::StringArray keys;
        for (const auto& group : table->groups)
            keys.add (group.key);
        return keys;
    }

    // Sends a press without a release, which is enough for group headers and chips. The point is
    // in content coordinates, so the scroll position does not matter.
    void clickContent (juce::Point<int> point)
    {
        table->content.mouseDown (guitest::mouseEvent (table->content, point.toFloat(), guitest::leftButton(), point.toFloat()));
    }

    std::unique_ptr<MelvantaAudioProcessor> processor;
    std::unique_ptr<GenerationsTable> table;
    juce::StringArray exportProblems;
};

//==============================================================================
TEST (GenerationsTableHeader, getColumns_followTheReceiverColumn)
{
    const struct
    {
        bool receiver;
        int play;
        int generation;
        int count;
    } cases[] = {
        { true, 125, 387, 8 },
        { false, 49, 311, 7 },
    };

    for (const auto& c : cases)
    {
        const auto columns = GenerationsTableHeader::getColumns (c.receiver);
        ASSERT_EQ ((int) columns.size(), c.count);

        juce::StringArray titles;
        // Packs title, position and width into one string, so a single comparison covers the order
        // as well and a failure prints the whole layout.
        for (const auto& column : columns)
            titles.add (column.title + "@" + juce::String (column.x) + "/" + juce::String (column.width));

        const auto s = c.play;
        juce::StringArray expected { "Sel@20/28" };
        if (c.receiver)
            expected.add ("Receiver@49/68");
        // The offsets 31, 69, 195 and 226 are the ones the rows use for the same columns. Header
        // and rows have to change together or titles no longer stand above their content.
        expected.addArray ({ "Play@" + juce::String (s) + "/28", "Drag@" + juce::String (s + 31) + "/35",
                             "Preview@" + juce::String (s + 69) + "/120", "Del@" + juce::String (s + 195) + "/28",
                             "Fav@" + juce::String (s + 226) + "/28", "Generation@" + juce::String (c.generation) + "/200" });
        EXPECT_EQ (titles, expected);
    }
}

TEST (GenerationsTableHeader, paint_drawsTitlesWhereTheColumnsStart)
{
    for (const bool receiver : { true, false })
    {
        GenerationsTableHeader header;
        header.showReceiverColumn = receiver;
        header.setSize (700, 28);
        const auto image = guitest::paintToImage (header);

        EXPECT_EQ (guitest::argbAt (image, 3, 3), 0xff282828u);
        EXPECT_EQ (guitest::argbAt (image, 350, 27), 0xff444444u);

        const auto generationX = receiver ? 387 : 311;
        // The search starts 4 pixels before the column, so a title drawn too far left is found
        // there and fails the first check below.
        const auto textX = firstLightColumn (image, generationX - 4, generationX + 40);
        EXPECT_GE (textX, generationX) << receiver;
        EXPECT_LE (textX, generationX + 3) << receiver;

        // "Play" is drawn inside its column, with nothing in the three pixels before it.
        const auto playX = receiver ? 125 : 49;
        EXPECT_EQ (firstLightColumn (image, playX - 3, playX), -1) << receiver;
        EXPECT_GE (firstLightColumn (image, playX, playX + 28), playX) << receiver;
    }
}

//==============================================================================
TEST_F (GenerationsTableTest, rebuildRows_emptyManagerHasNoRowsAndContentOfHeightOne)
{
    // Nothing in this test asks for a build: constructing the table has already done one, even for
    // an empty history, and the content keeps a height of 1.
    EXPECT_TRUE (table->rows.isEmpty());
    EXPECT_TRUE (table->groups.empty());
    EXPECT_EQ (table->content.getHeight(), 1);
    EXPECT_TRUE (table->initialBuildDone);
    EXPECT_EQ (table->header.getHeight(), 28);
    EXPECT_EQ (table->viewport.getY(), 28);
}

TEST_F (GenerationsTableTest, rebuildRows_poolsRowsAndLaysThemOutByExpansion)
{
    const auto first = add (makeGeneration ("chordgen"));
    add (makeGeneration ("acidbass"));
    add (makeGeneration ("acidbass"));
    ASSERT_EQ (table->rows.size(), 3);

    auto* keptRow = table->rows[0];

    // Expanding the middle row gives heights of 45, 245 and 45. The rows then start at 0, 45 and
    // 290, and the content is 335 high.
    table->toggleRowExpanded (1);
    EXPECT_EQ (table->rows[0], keptRow);
    EXPECT_EQ (keptRow->getGenerationId(), first) << "the pool keeps its rows";
    EXPECT_EQ (table->rows[1]->getBounds(), juce::Rectangle<int> (0, 45, table->viewport.getWidth(), 245));
    EXPECT_EQ (table->rows[2]->getY(), 290);
    EXPECT_EQ (table->content.getHeight(), 335);

    // Removing the first generation moves the others up one position. Expansion is stored by
    // index, so index 1 stays open although it now shows what used to be the third generation.
    manager().deleteGeneration (first);
    EXPECT_EQ (table->rows.size(), 2);
    EXPECT_EQ (table->rows[1]->getHeight(), 245) << "expansion stays with the position";
}

TEST_F (GenerationsTableTest, setFavoritesOnly_showsOnlyFavouritesAndClosesDetails)
{
    add (makeGeneration ("chordgen"));
    add (makeGeneration ("chordgen"));
    table->toggleRowExpanded (0);

    // No favourite exists yet, so the filter empties the table. Marking one below brings its row
    // back without a further call on the table.
    table->setFavoritesOnly (true);
    EXPECT_EQ (table->rows.size(), 0);

    manager().toggleFavorite (manager().getGenerations()[1].id);
    EXPECT_EQ (table->rows.size(), 1);
    // Row indices count visible rows, not history entries: visible row 0 is history entry 1 here.
    EXPECT_EQ (table->getVisibleGeneration (0)->id, manager().getGenerations()[1].id);

    table->setFavoritesOnly (false);
    EXPECT_EQ (table->rows.size(), 2);
    // Expansion goes by row index, and the filter changes which generation an index means, so
    // switching it closes all details.
    EXPECT_TRUE (table->expandedRows.empty());
}

TEST_F (GenerationsTableTest, toggleRowExpanded_scrollsTheLastRowIntoView)
{
    for (int i = 0; i < 20; ++i)
        add (makeGeneration ("chordgen"));

    // Row 19 starts at 19 × 45 = 855 and ends at 1100 once expanded, far beyond the visible
    // height. The view must scroll until the whole row is inside it.
    table->toggleRowExpanded (19);
    const auto top = table->rows[19]->getY();
    const auto viewY = table->viewport.getViewPositionY();
    EXPECT_GE (viewY + table->viewport.getViewHeight(), top + 245);
    EXPECT_LE (viewY, top);
}

TEST_F (GenerationsTableTest, newGenerations_bringTheFirstNewRowIntoView)
{
    struct Case
    {
        const char* what;
        bool asOneBatch;   // a Band song or a Pro run; ChordFit adds one at a time
    };
    for (const auto& c : { Case { "a batch", true }, Case { "one at a time", false } })
    {
        SCOPED_TRACE (c.what);
        // Both cases start from the same 20 rows, so the new ones begin at 900 and cannot be
        // visible from the top.
        manager().deleteAll();
        for (int i = 0; i < 20; ++i)
            add (makeGeneration ("chordgen"));
        // Adding the filler rows may already have scrolled the view. Going back to the top makes
        // sure that the new rows cause the scrolling measured below.
        table->viewport.setViewPosition (0, 0);

        juce::Array<Generation> results;
        for (int i = 0; i < 3; ++i)
            results.add (makeGeneration ("chordfit"));
        // When added singly, the second and third result must not push the first one out of view.
        if (c.asOneBatch)
            manager().addGenerations (results);
        else
            for (const auto& g : results)
                manager().addGeneration (g);

        // Found by id and not by index, so the check does not depend on where the table places new
        // rows.
        const GenerationsTableRow* first = nullptr;
        for (const auto* row : table->rows)
            if (row->generationId == results.getFirst().id)
                first = row;
        ASSERT_NE (first, nullptr);
        const auto view = table->viewport.getViewArea();
        EXPECT_TRUE (first->getY() >= view.getY() && first->getBottom() <= view.getBottom())
            << first->getBounds().toString() << " in " << view.toString();
    }

    // A generation changed in place keeps the view where the user left it.
    table->viewport.setViewPosition (0, 0);
    const auto& firstGeneration = manager().getGenerations().getReference (0);
    manager().updateGeneration (firstGeneration.id, firstGeneration.midi, 100.0, 1.0);
    EXPECT_EQ (table->viewport.getViewPositionY(), 0);
}

TEST_F (GenerationsTableTest, setActiveRowById_unknownIdLeavesTheActiveRow)
{
    const auto id = add (makeGeneration ("chordgen"));
    table->setActiveRowById (id);
    // Index 0 is the single row. The other tests show the two special values: -1 when no row is
    // active and -2 while the checked selection plays.
    EXPECT_EQ (table->activeRowIndex, 0);
    EXPECT_TRUE (table->rows[0]->isPlaying());

    table->setActiveRowById ("nope");
    EXPECT_EQ (table->activeRowIndex, 0);
}

//==============================================================================
TEST_F (GenerationsTableTest, groupBySource_groupsInOrderOfFirstAppearanceAndCollapses)
{
    add (makeGeneration ("melodyvariationy"));
    // An empty algorithm name is collected under the key "LLM".
    add (makeGeneration (""));
    add (makeGeneration ("melodyvariationy"));
    table->setGroupingMode (1);

    EXPECT_EQ (groupKeys(), juce::StringArray ({ "melodyvariationy", "LLM" }));
    EXPECT_EQ (GenerationsTable::algorithmGroupName ("melodyvariationy"), "Variation Y");
    EXPECT_EQ (GenerationsTable::algorithmGroupName ("LLM"), "LLM");
    EXPECT_EQ (GenerationsTable::algorithmGroupName (""), "LLM/AI");
    EXPECT_EQ (GenerationsTable::algorithmGroupName ("shrinkexpand"), "Time Stretch");
    EXPECT_EQ (GenerationsTable::algorithmGroupName ("arranger"), "Band Arranger");
    EXPECT_EQ (GenerationsTable::algorithmGroupName ("riffgenerator"), "Riff Generator");
    EXPECT_EQ (table->groups[0].count, 2);
    // The first group takes its 32 pixel header and two rows of 45, so the second header starts at
    // 122 and its row at 154.
    EXPECT_EQ (table->groups[1].bounds.getY(), 32 + 45 + 45);
    EXPECT_EQ (table->rows[0]->getY(), 32);
    EXPECT_EQ (table->rows[2]->getY(), 77) << "rows keep their order within a group";
    // Rows keep their history index and only their position follows the group: row 1 is placed
    // below row 2.
    EXPECT_EQ (table->rows[1]->getY(), 154);

    // Painted before the click below, while the first group is still open and its triangle points
    // down.
    const auto image = guitest::paintToImage (table->content);
    EXPECT_EQ (guitest::argbAt (image, 400, 3), 0xff2a2a2au);
    EXPECT_EQ (guitest::argbAt (image, 400, 31), 0xff3a3a3au);
    EXPECT_EQ (guitest::argbAt (image, 37, 16), 0xffff8c00u);
    EXPECT_EQ (guitest::argbAt (image, 15, 14), 0xffe0e0e0u) << "expanded triangle points down";

    // A click anywhere on the header collapses the group; its header stays, the next one follows.
    clickContent ({ 600, 10 });
    EXPECT_FALSE (table->rows[0]->isVisible());
    EXPECT_FALSE (table->rows[2]->isVisible());
    // With the first group reduced to its header, the second header moves up to 32 and its row to
    // 64, so the content ends at 64 + 45 = 109.
    EXPECT_EQ (table->groups[1].bounds.getY(), 32);
    EXPECT_EQ (table->rows[1]->getY(), 64);
    EXPECT_EQ (table->content.getHeight(), 109);

    // Without receiver mode there are no chips, and a new grouping mode re-expands everything.
    EXPECT_TRUE (table->groups[0].chips.empty());
    // The mode has to change and come back, so that the collapsed state is dropped by a real
    // change of grouping.
    table->setGroupingMode (2);
    table->setGroupingMode (1);
    EXPECT_TRUE (table->collapsedGroups.empty());
    EXPECT_TRUE (table->rows[0]->isVisible());
}

TEST_F (GenerationsTableTest, groupByReceiver_keysTitlesAndChips)
{
    // A registry object of the test's own: what is registered through it is visible to the table,
    // which looks receivers up through its processor.
    SharedRegistry receivers;
    ASSERT_EQ (receivers.registerSlot ("Bass Synth", uuidA, false), 0);

    add (makeGeneration ("chordgen", uuidA));
    add (makeGeneration ("chordgen", "cccccccccccccccccccccccccccccccc"));   // no longer registered
    add (makeGeneration ("chordgen"));
    add (makeGeneration ("acidbass", uuidA));

    // Chips exist only in receiver mode, so it is switched on before the groups are built and
    // checked.
    table->setReceiverMode (true);
    table->setGroupingMode (2);

    // Slots count from 0 but are shown from 1, so slot 0 becomes "Receiver 1". A target id that is
    // not registered goes to "Disconnected", and an empty one to the master group.
    ASSERT_EQ (groupKeys(), juce::StringArray ({ "Receiver 1", "Disconnected", "Master (track)" }));
    EXPECT_EQ (table->groups[0].title, "'Bass Synth'");
    EXPECT_EQ (table->groups[1].title, "'Disconnected'");
    EXPECT_EQ (table->groups[2].title, "'Master (track)'");
    EXPECT_EQ (table->groups[0].count, 2);

    const auto w = table->viewport.getWidth();
    const auto& chips = table->groups[0].chips;
    ASSERT_EQ (chips.size(), 2u);
    // Chips are 24 pixels wide at steps of 27, placed from the right: Master first, then the one
    // registered receiver, which ends 53 pixels before the edge.
    EXPECT_EQ (chips[0].bounds, juce::Rectangle<int> (w - 50 - 2 * 27, 4, 24, 24).toFloat());
    EXPECT_EQ (chips[1].bounds, juce::Rectangle<int> (w - 50 - 27, 4, 24, 24).toFloat());
    EXPECT_EQ (chips[1].key, uuidA);
    EXPECT_EQ (chips[1].number, 1);
    EXPECT_EQ (table->groups[0].selectedKey, uuidA);
    EXPECT_EQ (table->groups[2].selectedKey, "") << "unrouted: Master selected";

    const auto image = guitest::paintToImage (table->content);
    // Sampled 2 pixels below the top edge of the chip, so the number drawn in its middle does not
    // affect the colour.
    EXPECT_EQ (guitest::argbAt (image, (int) chips[1].bounds.getCentreX(), (int) chips[1].bounds.getY() + 2), 0xffff8c00u)
        << "the group's receiver chip is drawn selected";
    EXPECT_EQ (guitest::argbAt (image, (int) chips[0].bounds.getCentreX(), (int) chips[0].bounds.getY() + 2), 0xff2a2a2au);
}

TEST_F (GenerationsTableTest, groupChipClick_movesTheGroupAndItsPlayingGenerationToMaster)
{
    SharedRegistry receivers;
    ASSERT_EQ (receivers.registerSlot ("Keys", uuidA, false), 0);

    const auto playing = add (makeGeneration ("chordgen", uuidA));
    add (makeGeneration ("chordgen", uuidA));
    table->setReceiverMode (true);
    table->setGroupingMode (2);
    ASSERT_EQ (groupKeys(), juce::StringArray ({ "Receiver 1" }));

    // Puts the processor in the state of playing the first generation to slot 0, so that the move
    // has something to redirect.
    processor->setTargetSlot (0);
    processor->setPlayingGenerationId (playing);
    table->setActiveRow (0);

    // The first chip is Master. It lies inside the group header, so the click must be used up by
    // the chip and not also collapse the group.
    clickContent (table->groups[0].chips[0].bounds.getCentre().toInt());

    // With both generations moved, the receiver's group has no members left and disappears.
    EXPECT_EQ (groupKeys(), juce::StringArray ({ "Master (track)" }));
    for (const auto& generation : manager().getGenerations())
        EXPECT_TRUE (generation.targetReceiverUuid.isEmpty());
    // Slot -1 is the plugin's own output. The playing generation has to follow its group there and
    // stay the armed one, otherwise it would go on sounding at the old receiver.
    EXPECT_EQ (processor->getTargetSlot(), -1);
    EXPECT_EQ (processor->copyArmedGenerationId(), playing);
    EXPECT_FALSE (table->collapsedGroups.count ("Receiver 1") > 0) << "a chip click does not collapse";
}

TEST_F (GenerationsTableTest, autoAssignTargets_routesUnroutedGenerationsOfAnAlgorithm)
{
    table->setReceiverMode (true);

    for (int i = 0; i < 3; ++i)
        add (makeGeneration ("chordgen", uuidA));

    Generation unrouted = makeGeneration ("acidbass");
    manager().addGenerations ({ makeGeneration ("chordgen", uuidA), unrouted });
    // The unrouted generation was last in the batch, so it is the last entry here. Its target is
    // cleared explicitly, which leaves acidbass without any route to copy.
    manager().setTargetReceiver (manager().getGenerations().getLast().id, {});

    Generation late = makeGeneration ("chordgen");
    add (late);
    // All routed chordgen generations point to the same receiver, so the new one takes over that
    // target.
    EXPECT_EQ (manager().findGeneration (late.id)->targetReceiverUuid, uuidA);
    EXPECT_TRUE (manager().findGeneration (unrouted.id)->targetReceiverUuid.isEmpty()) << "no routed acidbass";

    // Two receivers for one algorithm: nothing is routed.
    manager().addGenerations ({ makeGeneration ("acidbass", uuidA), makeGeneration ("acidbass", uuidB) });
    EXPECT_TRUE (manager().findGeneration (unrouted.id)->targetReceiverUuid.isEmpty());
}

//==============================================================================
TEST_F (GenerationsTableTest, planSelectionPlayback_tilesEveryLoopToTheLongestWindow)
{
    auto looped = makeGeneration ("chordgen");
    looped.loopStartTime = 0.0;
    looped.loopEndTime = 2.0;
    looped.isSelectedForPlay = true;

    // Has no loop region, so its window runs to the last event at 8 × 44100 samples, which is 8
    // seconds. Its receiver target is ignored while receiver mode is off.
    auto longer = makeGeneration ("acidbass", uuidA);
    longer.midi.clear();
    longer.midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
    longer.midi.addEvent (juce::MidiMessage::noteOff (1, 72), 8 * 44100);
    longer.isSelectedForPlay = true;

    manager().addGenerations ({ looped, longer });
    const auto plan = table->planSelectionPlayback (manager().getSelectedForPlay());

    EXPECT_DOUBLE_EQ (plan.windowSeconds, 8.0);
    ASSERT_EQ (plan.streams.size(), 1u) << "receiver mode off: one stream on the own output";
    EXPECT_EQ (plan.streams[0].targetSlot, -1);

    int loopedStarts = 0;
    // Counts middle C alone, since the longer generation plays note 72 in the same stream. A 2
    // second loop fits into the 8 second window four times.
    for (const auto metadata : plan.streams[0].midi)
        if (metadata.getMessage().isNoteOn() && metadata.getMessage().getNoteNumber() == 60)
            ++loopedStarts;
    EXPECT_EQ (loopedStarts, 4);
}

TEST_F (GenerationsTableTest, PlaySelected_withoutDawSyncStartsAtOnce)
{
    auto fast = makeGeneration ("chordgen", {}, "a.mid", 120.0);
    auto slow = makeGeneration ("acidbass", {}, "b.mid", 90.0);
    auto tooShort = makeGeneration ("chordgen");
    // A loop of 10 ms is too short to repeat. The generation is left out of the tiling and logged
    // as skipped, but it still counts among the three in the log lines.
    tooShort.loopStartTime = 0.0;
    tooShort.loopEndTime = 0.01;
    for (auto* g : { &fast, &slow, &tooShort })
        g->isSelectedForPlay = true;
    manager().addGenerations ({ fast, slow, tooShort, makeGeneration ("chordgen") });

    int started = 0;
    table->onSelectionPlayStarted = [&] { ++started; };
    // Without sync the engine must be playing as soon as the call returns, with no audio block
    // processed in between.
    processor->setSyncToDAWEnabled (false);

    table->PlaySelected();

    auto* engine = processor->findSlotEngine (-1);
    ASSERT_NE (engine, nullptr);
    EXPECT_TRUE (engine->playing.load());
    EXPECT_EQ (table->activeRowIndex, -2);
    EXPECT_EQ (started, 1);
    // The fourth generation is not checked, so its row must not show as playing.
    EXPECT_TRUE (table->rows[0]->isPlaying() && table->rows[1]->isPlaying() && ! table->rows[3]->isPlaying());

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("PlaySelected: 3 gens"));
    // The first checked generation sets the tempo, 120 BPM, and those that differ from it are
    // named by the first 8 characters of their id.
    EXPECT_TRUE (log.contains ("Mixed-tempo selection detected (using 120.00 BPM; gen " + slow.id.substring (0, 8)
                               + " was 90.00 BPM)"));
    EXPECT_TRUE (log.contains ("Gen " + tooShort.id.substring (0, 8) + " skipped: loop too short to tile"));
    EXPECT_TRUE (log.contains ("Playing 3 generations across 1 parallel streams"));
}

TEST_F (GenerationsTableTest, PlaySelected_withDawSyncWaitsForTheAlignedStart)
{
    SimulatedHost host (*processor, 44100.0, 512);
    auto generation = makeGeneration ("chordgen");
    generation.isSelectedForPlay = true;
    add (generation);

    processor->setSyncToDAWEnabled (true);
    table->PlaySelected();

    // The selection is already marked active with -2, but the engine for the own output is not
    // created until the start point comes.
    EXPECT_EQ (processor->findSlotEngine (-1), nullptr) << "nothing starts before the aligned point";
    EXPECT_TRUE (processor->isGenStartPending());
    EXPECT_EQ (table->activeRowIndex, -2);

    processor->setAutoRecordOnPlay (false);
    // The start waits for the host to play. The 200 blocks of 512 samples cover about 2.3 seconds
    // at 44100 Hz, during which the aligned point has to be reached and notes must come out.
    host.head.playing = true;
    int noteOns = 0;
    for (int block = 0; block < 200; ++block)
        for (const auto metadata : host.run (512))
            noteOns += metadata.getMessage().isNoteOn() ? 1 : 0;

    EXPECT_NE (processor->findSlotEngine (-1), nullptr);
    EXPECT_GT (noteOns, 0);
}

TEST_F (GenerationsTableTest, PlaySelected_nothingCheckedOrNoWindowChangesNothing)
{
    add (makeGeneration ("chordgen"));
    // The one generation is not checked, so the call returns without touching the active row.
    table->PlaySelected();
    EXPECT_EQ (table->activeRowIndex, -1);

    // Built without makeGeneration, which would add a note. With neither events nor a loop region
    // there is no window to play, and the call logs that and stops.
    Generation empty;
    empty.id = "e";
    empty.isSelectedForPlay = true;
    add (empty);
    table->PlaySelected();
    EXPECT_EQ (table->activeRowIndex, -1);
    EXPECT_TRUE (readLog().contains ("PlaySelected: no valid loop window, aborting"));
}

//==============================================================================
TEST_F (GenerationsTableTest, exportSelectedTo_writesThreeCheckedGenerationsAsTypeOneFiles)
{
    ScratchFolder scratch;
    // The colon is replaced by an underscore in the file written, so "Band: Bass.mid" is looked
    // for as "Band_ Bass.mid" below.
    const juce::StringArray names { "ShrinkExpand_3.mid", "Band: Bass.mid", "chords.mid" };
    for (const auto& name : names)
    {
        auto generation = makeGeneration ("chordgen", {}, name, 140.0);
        generation.isSelectedForPlay = true;
        add (generation);
    }
    add (makeGeneration ("chordgen", {}, "unchecked.mid"));
    table->setFavoritesOnly (true);   // the filter does not narrow the checked set

    const auto report = table->exportSelectedTo (scratch.get());
    EXPECT_FALSE (report.hasFailures());
    EXPECT_TRUE (exportProblems.isEmpty());
    // A successful export also stores the folder as the last one used.
    EXPECT_EQ (SettingsManager::getInstance().getLastExportFolder ({}), scratch.get().getFullPathName());

    for (const auto& name : { "ShrinkExpand_3.mid", "Band_ Bass.mid", "chords.mid" })
    {
        juce::FileInputStream in (scratch / name);
        juce::MidiFile file;
        ASSERT_TRUE (in.openedOk() && file.readFrom (in)) << name;
        EXPECT_EQ (file.getTimeFormat(), 480);
        // The first track holds the tempo and the second the notes.
        ASSERT_EQ (file.getNumTracks(), 2);
        juce::MidiMessageSequence tempos;
        file.findAllTempoEvents (tempos);
        ASSERT_EQ (tempos.getNumEvents(), 1);
        // At 140 BPM a quarter note lasts 60 / 140 = 0.428571 seconds.
        EXPECT_NEAR (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.428571, 1e-6);
        int notes = 0;
        for (const auto* event : *file.getTrack (1))
            notes += event->message.isNoteOnOrOff() ? 1 : 0;
        // One note gives two events, its note-on and its note-off.
        EXPECT_EQ (notes, 2);
    }
    EXPECT_FALSE ((scratch / "unchecked.mid").exists());
}

TEST_F (GenerationsTableTest, exportSelectedTo_tellsTheUserWhichFilesFailed)
{
    ScratchFolder scratch;
    // Two equal names test the numbering, which turns the second into "a_2.mid". The slash in the
    // third must become an underscore and not a subfolder.
    for (const auto& name : { "a.mid", "a.mid", "x/y.mid" })
    {
        auto generation = makeGeneration ("chordgen", {}, name);
        generation.isSelectedForPlay = true;
        add (generation);
    }
    // A folder already has the name the third file needs, so writing that file must fail while the
    // other two succeed.
    ASSERT_TRUE ((scratch / "x_y.mid").createDirectory());

    const auto report = table->exportSelectedTo (scratch.get());
    EXPECT_TRUE ((scratch / "a.mid").existsAsFile());
    EXPECT_TRUE ((scratch / "a_2.mid").existsAsFile());
    // One message covers the whole export and names the failed file but not the ones that were
    // written.
    ASSERT_EQ (exportProblems.size(), 1);
    EXPECT_TRUE (exportProblems[0].contains ("x_y.mid"));
    EXPECT_FALSE (exportProblems[0].contains ("a.mid"));

    // A cancelled or missing folder does nothing.
    exportProblems.clear();
    EXPECT_TRUE (table->exportSelectedTo (scratch / "missing").written.isEmpty());
    EXPECT_TRUE (exportProblems.isEmpty());
}

TEST_F (GenerationsTableTest, dragSelectedToHost_numbersTheFilesInATemporaryFolder)
{
    for (const auto& name : { "a.mid", "a.mid", "b/c.mid" })
    {
        auto generation = makeGeneration ("chordgen", {}, name);
        generation.isSelectedForPlay = true;
        add (generation);
    }

    const auto files = table->dragSelectedToHost();
    ASSERT_EQ (files.size(), 3);
    const auto folder = files[0].getParentDirectory();

    juce::StringArray fileNames;
    for (const auto& file : files)
    {
        fileNames.add (file.getFileName());
        // Opening the files after the call shows that they are complete on disk by the time their
        // paths are returned.
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        EXPECT_TRUE (in.openedOk() && midi.readFrom (in));
    }

    // The two digit prefix follows the history order and already keeps equal names apart, so no
    // "_2" is added here.
    EXPECT_EQ (fileNames, juce::StringArray ({ "01_a.mid", "02_a.mid", "03_b_c.mid" }));
    EXPECT_TRUE (folder.getFileName().startsWith ("melvanta_drag_"));
    EXPECT_TRUE (readLog().contains ("Multi-MIDI drag: 3 files from " + folder.getFullPathName()));
    // The call leaves the temporary folder in place, so the test removes it.
    folder.deleteRecursively();

    // With nothing checked there is nothing to drag, and the list comes back empty.
    manager().clearPlaySelection();
    EXPECT_TRUE (table->dragSelectedToHost().isEmpty());
}
