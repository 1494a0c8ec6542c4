/*
 * Drives one generation row with simulated mouse events and checks what reaches the processor, the
 * row's owner and the generation manager. A test adds a generation, binds it to the row, then
 * clicks an area the row itself reports, so the layout can change without breaking most tests.
 * Playing, arming and a pending start are separate states, and much of the code is about which of
 * them a click changes. The last part replaces the external drag with a recorder and reads back
 * the files that were written.
 */
#include "tests/ui/generations/GenerationRowFixture.h"

#include "platform/ProductFolders.h"

#include <gtest/gtest.h>

namespace
{
    juce::Point<int> centreOf (juce::Rectangle<int> r) { return r.getCentre(); }

    /** The ticks of the note-ons of a MIDI file's note track. */
    juce::Array<double> noteOnTicks (const juce::File& file)
    {
        // Stays empty when the file cannot be opened or parsed or has fewer than two tracks, so
        // the caller's comparison fails rather than reading a track that is not there.
        juce::Array<double> ticks;
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        if (! in.openedOk() || ! midi.readFrom (in) || midi.getNumTracks() < 2)
            return ticks;

        // Track 0 holds the tempo; the notes are in track 1.
        for (const auto* e : *midi.getTrack (1))
            if (e->message.isNoteOn())
                ticks.add (e->message.getTimeStamp());
        return ticks;
    }
}

//==============================================================================
// Play and arm

TEST_F (GenerationRowTest, togglePlayback_withoutDawSyncStartsTheGenEngineAndASecondClickStops)
{
    auto* g = addGeneration (makeId (1));
    // Row index 2 rather than 0, so the activeRowIndex check cannot pass on a zero left by chance.
    bind (g, 2);

    clickAt (centreOf (row->getPlayArea()));

    EXPECT_TRUE (processor->getGenEngine().playing.load());
    EXPECT_EQ (owner->activeRowIndex, 2);
    // Starting playback arms the generation as well, so both ids name it.
    EXPECT_EQ (processor->copyPlayingGenerationId(), makeId (1));
    EXPECT_EQ (processor->copyArmedGenerationId(), makeId (1));
    EXPECT_EQ (owner->playStarted, 1);
    EXPECT_TRUE (row->isPlaying());

    // The tooltip is worked out for the point passed in and depends on the play state: the same
    // area reads "Play this generation" while stopped.
    row->updateTooltip (centreOf (row->getPlayArea()));
    EXPECT_EQ (row->getTooltip(), juce::String ("Stop playback"));

    clickAt (centreOf (row->getPlayArea()));
    // -1 stands for no active row.
    EXPECT_EQ (owner->activeRowIndex, -1);
    EXPECT_EQ (owner->playStopped, 1);
    EXPECT_EQ (processor->copyPlayingGenerationId(), juce::String());
}

TEST_F (GenerationRowTest, togglePlayback_withDawSyncArmsAndWaitsForTheAlignedStart)
{
    processor->setSyncToDAWEnabled (true);
    auto* g = addGeneration (makeId (1));
    bind (g, 0);

    clickAt (centreOf (row->getPlayArea()));

    // With sync on, the click only arms the generation and leaves a start pending; the engine
    // stays silent. The owner marks the row as active at once, before any sound.
    EXPECT_FALSE (processor->getGenEngine().playing.load());
    EXPECT_TRUE (processor->isGenStartPending());
    EXPECT_EQ (processor->copyArmedGenerationId(), makeId (1));
    EXPECT_EQ (owner->activeRowIndex, 0);
}

TEST_F (GenerationRowTest, mouseUp_onTheBodyArmsWithoutPlayingAndShowsTheMarker)
{
    auto* g = addGeneration (makeId (1));
    bind (g, 0);

    // The thumbnail takes no clicks, so a click on it is a click on the body.
    clickAt (row->getThumbnail().getBounds().getCentre());

    EXPECT_EQ (processor->copyArmedGenerationId(), makeId (1));
    EXPECT_FALSE (processor->getGenEngine().playing.load());
    EXPECT_FALSE (processor->isGenStartPending());
    EXPECT_EQ (owner->activeRowIndex, -1);

    // The armed marker is painted at the left edge of the row, so one pixel at x = 1 is enough to
    // find its opaque orange.
    const auto image = guitest::paintToImage (*row);
    EXPECT_EQ (guitest::argbAt (image, 1, 40), 0xffff8c00u);
}

TEST_F (GenerationRowTest, mouseUp_onTheBodyWhilePlayingSwitchesAtTheNextBlock)
{
    auto* a = addGeneration (makeId (1));
    auto* b = addGeneration (makeId (2));
    // Fetched again by id after the second add, so the test does not rely on the list keeping its
    // elements in place.
    a = processor->getGenerationManager().findGeneration (makeId (1));

    // A second row with the same owner stands for the playing one. It has index 0, while the
    // fixture's row shows the other generation at index 1.
    GenerationRowComponent other (*owner);
    other.setSize (900, 45);
    other.setGeneration (a, 0, false);
    bind (b, 1);

    other.mouseDown (guitest::mouseEvent (other, other.getPlayArea().getCentre().toFloat(), guitest::leftButton(),
                                          other.getPlayArea().getCentre().toFloat()));
    ASSERT_EQ (owner->activeRowIndex, 0);

    // The point lies on the body, outside the play column. While something plays, a body click
    // does more than arm: it also asks for a start and moves the active row from 0 to 1.
    clickAt ({ 600, 40 });
    EXPECT_EQ (processor->copyArmedGenerationId(), makeId (2));
    EXPECT_TRUE (processor->isGenStartPending());
    EXPECT_EQ (owner->activeRowIndex, 1);
}

TEST_F (GenerationRowTest, togglePlayback_leavesTheReceiversRingAndPendingResetAlone)
{
    // A receiver owns slot 0; a writer has written into it and a reset is already pending.
    SharedRegistry receiver;
    ASSERT_EQ (receiver.registerSlot ("Lead", "uuid-lead", true), 0);
    SharedRegistry writer;
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // The last argument, 7, is the stamp that getWriteStamp must still return after the row has
    // started playing.
    ASSERT_TRUE (writer.WriteMidi (0, events, 7));
    receiver.requestReset (0);

    owner->receiverMode = true;
    // The receiver is registered before the row is bound, so binding can resolve the uuid to slot
    // 0.
    auto* g = addGeneration (makeId (1), [] (Generation& gen) { gen.targetReceiverUuid = "uuid-lead"; });
    bind (g, 0);
    ASSERT_EQ (row->getTargetSlot(), 0);

    clickAt (centreOf (row->getPlayArea()));

    EXPECT_EQ (processor->getTargetSlot(), 0);
    EXPECT_TRUE (processor->getGenEngine().playing.load());
    EXPECT_EQ (receiver.getWriteStamp (0), 7);     // the writer's stamp is not the row's to move
    EXPECT_TRUE (receiver.takeResetRequest (0));   // still pending for the receiver
    writer.releaseWriter (0);
}

TEST_F (GenerationRowTest, togglePlayback_liveModeAddsAndRemovesClips)
{
    processor->setLiveModeEnabled (true);
    auto* g = addGeneration (makeId (1));
    bind (g, 0);

    // The press alone toggles the clip; no release is sent.
    row->mouseDown (guitest::mouseEvent (*row, row->getPlayArea().getCentre().toFloat()));
    EXPECT_TRUE (processor->isLiveClip (makeId (1)));
    // In live mode the owner holds -3 instead of a row index, since clips are added and removed
    // one by one. Removing the only clip brings it back to -1.
    EXPECT_EQ (owner->activeRowIndex, -3);
    EXPECT_EQ (owner->playStarted, 1);

    // The release on the body does nothing in live mode.
    clickAt ({ 600, 40 });
    EXPECT_EQ (processor->copyArmedGenerationId(), juce::String());

    row->mouseDown (guitest::mouseEvent (*row, row->getPlayArea().getCentre().toFloat()));
    EXPECT_FALSE (processor->isLiveClip (makeId (1)));
    EXPECT_EQ (owner->activeRowIndex, -1);
    EXPECT_EQ (owner->playStopped, 1);
}

//==============================================================================
// Column actions

TEST_F (GenerationRowTest, mouseDown_columnsActOnTheGeneration)
{
    auto* g = addGeneration (makeId (1));
    bind (g, 3);

    clickAt (centreOf (row->getSelectArea()));
    // Looked up by id in the manager, so the check is on the stored generation and not just on
    // what the row shows.
    EXPECT_TRUE (processor->getGenerationManager().findGeneration (makeId (1))->isSelectedForPlay);
    EXPECT_TRUE (row->isChecked());

    clickAt (centreOf (row->getFavouriteArea()));
    EXPECT_TRUE (processor->getGenerationManager().findGeneration (makeId (1))->isFavorite);

    clickAt (centreOf (row->getDetailsToggleArea()));
    EXPECT_EQ (owner->toggledRows, juce::Array<int> ({ 3 }));

    // A double click on the body toggles the details like the arrow column does, so the same row
    // index is recorded a second time.
    row->mouseDoubleClick (guitest::mouseEvent (*row, { 600.0f, 20.0f }));
    EXPECT_EQ (owner->toggledRows, juce::Array<int> ({ 3, 3 }));

    clickAt (centreOf (row->getDragArea()));   // a press without movement does nothing
    EXPECT_EQ (processor->copyArmedGenerationId(), juce::String());
}

TEST_F (GenerationRowTest, updateTooltip_namesTheColumnUnderTheMouse)
{
    auto* g = addGeneration (makeId (1));
    bind (g);

    struct Case
    {
        juce::Rectangle<int> area;
        const char* text;
    };
    // The order matters for the last entry: the title area follows an area that has a text, so it
    // also shows that the old tooltip is cleared.
    const Case cases[] {
        { row->getDetailsToggleArea(), "Click to show details" },
        { row->getSelectArea(), "Include in 'Play Selected'" },
        { row->getPlayArea(), "Play this generation" },
        { row->getDragArea(), "Drag file into DAW" },
        { row->getDeleteArea(), "Delete this generation. Press Cmd/Ctrl+Z to undo." },
        { row->getFavouriteArea(), "Toggle favorite" },
        { row->getTitleArea(), "" },
    };

    for (const auto& c : cases)
    {
        row->updateTooltip (c.area.getCentre());
        EXPECT_EQ (row->getTooltip(), juce::String (c.text));
    }
}

TEST_F (GenerationRowTest, deleteGeneration_ofThePlayingRowStopsPlaybackAndIsUndoable)
{
    auto* g = addGeneration (makeId (1));
    addGeneration (makeId (2));
    // The second add comes after g was taken, so g is looked up again before it is bound.
    g = processor->getGenerationManager().findGeneration (makeId (1));
    bind (g, 0);

    clickAt (centreOf (row->getPlayArea()));
    ASSERT_TRUE (processor->getGenEngine().playing.load());

    // A press is enough to delete. Deleting the playing generation also has to disarm it and tell
    // the owner to stop, or the processor would keep naming a generation that no longer exists.
    row->mouseDown (guitest::mouseEvent (*row, row->getDeleteArea().getCentre().toFloat()));

    EXPECT_EQ (processor->getGenerationManager().findGeneration (makeId (1)), nullptr);
    EXPECT_EQ (processor->copyArmedGenerationId(), juce::String());
    EXPECT_EQ (owner->activeRowIndex, -1);
    EXPECT_EQ (owner->playStopped, 1);
    // Undo is checked only for bringing the generation back, not for starting playback again.
    EXPECT_TRUE (processor->getGenerationManager().undo());
    EXPECT_NE (processor->getGenerationManager().findGeneration (makeId (1)), nullptr);
}

TEST_F (GenerationRowTest, detailsButtons_duplicateAndReUse)
{
    // The loop region covers only part of the generation, so sending just the region could be told
    // apart from sending everything.
    auto* g = addGeneration (makeId (1), [] (Generation& gen) { gen.loopStartTime = 0.5; gen.loopEndTime = 1.5; });
    bind (g, 0, true);

    row->getReuseButton().onClick();
    row->getDuplicateButton().onClick();

    EXPECT_EQ (owner->sentEvents, 4);   // the whole generation, not the loop region
    // The region still travels with the notes as a separate value.
    EXPECT_DOUBLE_EQ (owner->sentLoopEnd, 1.5);
    EXPECT_EQ (processor->getGenerationManager().getGenerations().size(), 2);
}

//==============================================================================
// Loop region and routing

TEST_F (GenerationRowTest, applyLoopRegion_theWholeLengthStoresNoRegion)
{
    auto* g = addGeneration (makeId (1));
    bind (g, 0, true);
    auto& roll = row->getPianoRoll();

    // The roll holds the region being edited; applyLoopRegion is the step that copies it into the
    // generation.
    roll.setLoopRegion (0.5, 1.5);
    row->applyLoopRegion();
    EXPECT_DOUBLE_EQ (g->loopStartTime, 0.5);
    EXPECT_DOUBLE_EQ (g->loopEndTime, 1.5);

    // An end 0.5 ms short of the full length still counts as the whole length. It is stored as 0
    // and 0, which means no region, rather than as a region that happens to cover everything.
    roll.setLoopRegion (0.0, roll.getLengthSeconds() - 0.0005);
    row->applyLoopRegion();
    EXPECT_EQ (g->loopStartTime, 0.0);
    EXPECT_EQ (g->loopEndTime, 0.0);
}

TEST_F (GenerationRowTest, applyLoopRegion_ofThePlayingGenerationSwitchesAtTheLoopEnd)
{
    auto* g = addGeneration (makeId (1));
    bind (g, 0, true);
    clickAt (centreOf (row->getPlayArea()));
    // Cleared so that the flag seen as set further down can only come from applyLoopRegion and not
    // from the click.
    processor->setPendingGenStart (false);

    row->getPianoRoll().setLoopRegion (0.0, 1.0);
    row->applyLoopRegion();

    EXPECT_TRUE (processor->isGenStartPending());
    EXPECT_TRUE (processor->getGenEngine().playing.load());   // not restarted at once
}

TEST_F (GenerationRowTest, onReceiverChipChanged_retargetsTheActiveRowAtOnce)
{
    SharedRegistry receiver;
    ASSERT_EQ (receiver.registerSlot ("Bass", "uuid-bass", true), 0);
    owner->receiverMode = true;
    auto* g = addGeneration (makeId (1));
    bind (g, 0);
    // The receiver was registered before bind, so its chip is already there as the second entry,
    // index 1.
    ASSERT_EQ (row->getReceiverChips().getEntries().size(), 2u);

    clickAt (centreOf (row->getPlayArea()));
    // The generation has no target yet, so playback starts with slot -1. This makes the later
    // change to 0 visible.
    ASSERT_EQ (processor->getTargetSlot(), -1);

    // The chip's bounds are relative to the chip component, so the event is sent to that component
    // and not to the row.
    const auto chip = row->getReceiverChips().getEntries()[1].bounds.getCentre();
    row->getReceiverChips().mouseDown (guitest::mouseEvent (row->getReceiverChips(), chip));

    // One chip click has to reach four places: the stored generation, the playing processor, the
    // roll's note preview and the owner's usage display. If one were left out, notes could go to
    // different receivers.
    EXPECT_EQ (g->targetReceiverUuid, juce::String ("uuid-bass"));
    EXPECT_EQ (processor->getTargetSlot(), 0);
    EXPECT_EQ (row->getPianoRoll().getPreviewSlot(), 0);
    EXPECT_EQ (owner->usageUpdates, 1);
}

//==============================================================================
// File drag

namespace
{
    // Records the paths handed to the external drag, so no real drag and drop session of the
    // system is started.
    class GenerationRowDragTest : public GenerationRowTest
    {
    protected:
        void SetUp() override
        {
            GenerationRowTest::SetUp();
            // Set after the base SetUp, once the row is ready to take the hook.
            row->performExternalDrag = [this] (const juce::StringArray& files) { dragged.addArray (files); };
        }

        juce::StringArray dragged;
    };
}

TEST_F (GenerationRowDragTest, mouseDrag_startsOneDragOnlyAfterMoreThanFivePixels)
{
    auto* g = addGeneration (makeId (1));
    bind (g);
    const auto from = row->getDragArea().getCentre().toFloat();

    // Exactly 5 pixels is still a click; the drag needs more than that.
    guitest::dragMouse (*row, from, { from.translated (5.0f, 0.0f) });
    EXPECT_TRUE (dragged.isEmpty());

    // The move to 6 pixels starts the drag, and the further move to 20 must not start another.
    guitest::dragMouse (*row, from, { from.translated (6.0f, 0.0f), from.translated (20.0f, 0.0f) });
    EXPECT_EQ (dragged.size(), 1);
    EXPECT_EQ (processor->copyArmedGenerationId(), juce::String());   // the release after a drag does not arm
}

TEST_F (GenerationRowDragTest, startFileDrag_usesOnlyTheNamesLastComponentMadeSafe)
{
    struct Case
    {
        const char* stored;
        const char* written;
    };
    // Both kinds of slash separate components, and only the last component is used before unsafe
    // characters are replaced, so "..\\..\\evil2.mid" becomes "evil2.mid". A name that ends up
    // empty, as in "folder/", produces no file and no drag.
    const Case cases[] {
        { "ShrinkExpand_3.mid", "ShrinkExpand_3.mid" },
        { "../../outside/evil.mid", "evil.mid" },
        { "..\\..\\evil2.mid", "evil2.mid" },
        { "Band: Bass.mid", "Band_ Bass.mid" },
        { "/etc/passwd", "passwd.mid" },
        { "", nullptr },
        { "folder/", nullptr },
    };

    const auto temp = platform::getPrivateTempFolder();
    int n = 1;
    for (const auto& c : cases)
    {
        auto* g = addGeneration (makeId (n++), [&] (Generation& gen) { gen.filename = c.stored; });
        bind (g);
        const auto file = row->startFileDrag();

        if (c.written == nullptr)
        {
            EXPECT_EQ (file, juce::File()) << c.stored;
            continue;
        }

        EXPECT_EQ (file.getFileName(), juce::String (c.written)) << c.stored;
        EXPECT_TRUE (file.existsAsFile());
        // Each file sits in a subfolder of its own directly below the private temp folder, so its
        // grandparent is that folder.
        EXPECT_TRUE (file.getParentDirectory().getParentDirectory() == temp) << file.getFullPathName();
    }

    // Seven cases less the two without a usable name.
    EXPECT_EQ (dragged.size(), 5);
}

TEST_F (GenerationRowDragTest, startFileDrag_writesAFreshFolderEveryTimeAndNeverDeletesWhatIsThere)
{
    auto* g = addGeneration (makeId (1));
    bind (g);

    const auto first = row->startFileDrag();
    ASSERT_TRUE (first.existsAsFile());
    // Changing the text marks the first file, so an overwrite by the second drag would show.
    first.replaceWithText ("kept");

    const auto second = row->startFileDrag();
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_NE (first.getParentDirectory(), second.getParentDirectory());
    EXPECT_EQ (first.loadFileAsString(), juce::String ("kept"));
}

TEST_F (GenerationRowDragTest, startFileDrag_convertsAtTheRateTheRollWasLoadedWith)
{
    // No sample rate: the roll shows the notes at 44100, and the file must agree with it even
    // when the host runs at another rate.
    processor->prepareToPlay (48000.0, 512);
    auto* g = addGeneration (makeId (1), [] (Generation& gen) { gen.sampleRateHz = 0.0; gen.generationTempo = 120.0; });
    bind (g);

    const auto file = row->startFileDrag();
    // 960 ticks are two beats of 480, or 1 s at 120 BPM. Converting with the host's 48000 instead
    // would put the note at 44100 / 48000 * 960 = 882.
    EXPECT_EQ (noteOnTicks (file), juce::Array<double> ({ 0.0, 960.0 }));   // 1 s at 120 BPM
}

TEST_F (GenerationRowDragTest, startFileDrag_carriesOnlyTheLoopRegion)
{
    auto* g = addGeneration (makeId (1), [] (Generation& gen) { gen.loopStartTime = 1.0; gen.loopEndTime = 2.0; });
    bind (g);

    const auto file = row->startFileDrag();
    // The note at 0 s lies before the region and is dropped. The one at 1 s moves to tick 0,
    // because times in the file count from the loop start.
    EXPECT_EQ (noteOnTicks (file), juce::Array<double> ({ 0.0 }));
}
