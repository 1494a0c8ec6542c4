/*
 * Handles the mouse on one generation row and carries out its actions, from selecting and deleting
 * to playing, arming, looping and dragging a file out. mouseDown finds the column hit and marks
 * the press as handled; mouseDrag and mouseUp act on what is left. The rows share the owner's
 * active row index: a row number while one generation plays, -1 for none, -2 for parallel streams
 * and -3 for live clips. Changing it usually goes with a table rebuild. Loop, tempo and slot reach
 * the processor either as a live clip or by arming.
 */
#include "ui/generations/GenerationRowComponent.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/GenerationManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "ui/generations/GenerationMidiExport.h"

//==============================================================================
// Mouse

void GenerationRowComponent::mouseDown (const juce::MouseEvent& e)
{
    // Both marks belong to a single press and are cleared even for a row without a generation, so
    // nothing carries over from the press before.
    clickHandled = false;
    dragStarted = false;

    if (generation == nullptr)
        return;

    const auto p = e.getPosition();

    if (detailsToggleArea.contains (p))
    {
        clickHandled = true;
        owner.toggleRowExpanded (rowIndex);
    }
    else if (selectArea.contains (p))
    {
        clickHandled = true;
        toggleSelection();
    }
    else if (playArea.contains (p))
    {
        clickHandled = true;
        togglePlayback();
    }
    else if (deleteArea.contains (p))
    {
        // Set before the call, because no member of this row may be touched once the row may be
        // gone.
        clickHandled = true;
        deleteGeneration();   // may destroy this row through the table's rebuild
    }
    else if (favouriteArea.contains (p))
    {
        clickHandled = true;
        toggleFavourite();
    }
    else if (dragArea.contains (p))
    {
        clickHandled = true;   // the drag itself starts in mouseDrag
    }
}

void GenerationRowComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (generation == nullptr || dragStarted)
        return;

    // What counts is where the press began: moving onto the grip from elsewhere starts nothing,
    // and leaving it during the drag does no harm.
    if (! dragArea.contains (e.mouseDownPosition.roundToInt()))
        return;

    // The distance is rounded before the comparison: 5.4 px gives 5 and is ignored, 5.6 px gives 6
    // and starts the drag.
    if (juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position)) <= 5)
        return;

    // Set before the call, so drag events delivered while the drag is running return early.
    dragStarted = true;
    startFileDrag();
}

void GenerationRowComponent::mouseUp (const juce::MouseEvent& e)
{
    // Only a plain click on the bare row gets past this point. It arms the generation without
    // starting it, and in live mode it does nothing.
    if (clickHandled || generation == nullptr || e.mouseWasDraggedSinceMouseDown() || isOverControl (e))
        return;

    if (! owner.getProcessor().isLiveModeEnabled())
        armForPlayback();
}

void GenerationRowComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The first click of the pair has already passed through mouseUp, so outside live mode the row
    // is armed as well as expanded.
    if (generation != nullptr && ! isOverControl (e))
        owner.toggleRowExpanded (rowIndex);
}

bool GenerationRowComponent::isOverControl (const juce::MouseEvent& e) const
{
    // The event may come from a child with its own coordinates, so its position is converted to
    // the row's before the column areas are tested. The cast is there because getEventRelativeTo
    // takes a non-const component.
    const auto p = e.getEventRelativeTo (const_cast<GenerationRowComponent*> (this)).getPosition();

    for (const auto* area : { &detailsToggleArea, &selectArea, &playArea, &deleteArea, &favouriteArea, &dragArea })
        if (area->contains (p))
            return true;

    const auto* origin = e.originalComponent;
    // Child components are recognised by where the event started; isParentOf also covers
    // components nested inside the roll.
    if (origin != nullptr && (origin == &pianoRoll || pianoRoll.isParentOf (origin) || origin == &duplicateButton || origin == &regenerateButton || origin == &reuseButton))
        return true;

    if (receiverChips.isVisible() && (receiverChips.getBounds().contains (p) || origin == &receiverChips))
        return true;

    return false;
}

void GenerationRowComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    updateTooltip (p);

    const auto overDelete = deleteArea.contains (p);
    const auto overFavourite = favouriteArea.contains (p);

    // The pointer sends many moves, so a repaint is requested only when the hover state changes,
    // and only for that icon.
    if (overDelete != deleteHovered)
    {
        deleteHovered = overDelete;
        repaint (deleteArea);
    }

    if (overFavourite != favouriteHovered)
    {
        favouriteHovered = overFavourite;
        repaint (favouriteArea);
    }
}

void GenerationRowComponent::mouseExit (const juce::MouseEvent&)
{
    setTooltip ({});

    // No further move arrives once the pointer has left, so a hover look that is not cleared here
    // would stay.
    if (deleteHovered)
    {
        deleteHovered = false;
        repaint (deleteArea);
    }

    if (favouriteHovered)
    {
        favouriteHovered = false;
        repaint (favouriteArea);
    }
}

void GenerationRowComponent::updateTooltip (juce::Point<int> p)
{
    if (generation == nullptr)
    {
        setTooltip ({});
        return;
    }

    // An empty toggle area means that the columns have no layout yet, and every test below would
    // miss.
    if (detailsToggleArea.isEmpty())
        layoutColumns (getWidth());

    auto& processor = owner.getProcessor();
    juce::String text;

    if (detailsToggleArea.contains (p))
        text = "Click to show details";
    else if (selectArea.contains (p))
        text = "Include in 'Play Selected'";
    else if (playArea.contains (p))
    {
        // Several live clips can play at once, so live mode asks by generation id; otherwise a
        // single active index answers.
        const auto active = processor.isLiveModeEnabled() ? processor.isLiveClip (generationId)
                                                          : rowIndex == owner.getActiveRowIndex();
        text = active ? "Stop playback" : "Play this generation";
    }
    else if (dragArea.contains (p))
        text = "Drag file into DAW";
    else if (deleteArea.contains (p))
        text = "Delete this generation. Press Cmd/Ctrl+Z to undo.";
    else if (favouriteArea.contains (p))
        text = "Toggle favorite";
    else if (titleArea.contains (p) && isTitleCut())
        text = generation->transformationType + juce::String::fromUTF8 (" \xc2\xb7 ") + generation->filename;

    setTooltip (text);
}

//==============================================================================
// Column actions

void GenerationRowComponent::toggleSelection()
{
    owner.getGenerationManager().togglePlaySelection (generationId);
    // Flips the local mark without reading the manager back, so the two must agree beforehand. A
    // rebind has to set it afresh.
    checked = ! checked;
    repaint();
}

void GenerationRowComponent::toggleFavourite()
{
    auto& manager = owner.getGenerationManager();
    if (manager.findGeneration (generationId) != nullptr)
        manager.toggleFavorite (generationId);   // the table rebuilds on favoriteChanged
}

void GenerationRowComponent::deleteGeneration()
{
    auto& processor = owner.getProcessor();
    // Copied at the start, because a rebuild further down may bind this row to another generation,
    // and the members would then name the wrong one. The active index is also read before the live
    // branch can reset it.
    const auto id = generationId;
    const auto index = rowIndex;
    const auto activeBefore = owner.getActiveRowIndex();
    const auto armed = processor.copyArmedGenerationId() == id;

    if (processor.isLiveModeEnabled() && processor.isLiveClip (id))
    {
        const auto before = processor.getLiveClipCount();
        processor.removeLiveClip (id);
        const auto after = processor.getLiveClipCount();

        // True only when this was the last live clip. Going from 2 clips to 1 leaves the playback
        // state and the index alone.
        if (before > 0 && after == 0)
        {
            owner.selectionPlayStopped();
            if (owner.getActiveRowIndex() != -1)
            {
                owner.setActiveRowIndex (-1);
                owner.rebuildRows (false);
            }
        }
    }

    // Armed and active are separate states. Either one requires disconnecting and disarming, but
    // only a row that was active also resets the index and reports that playback stopped.
    if (activeBefore == index || armed)
    {
        processor.disconnectTargetReceiver();
        processor.clearArmedGeneration();

        if (activeBefore == index)
        {
            if (SettingsManager::getInstance().isPlayBothEnabled())
                processor.resetRecMidiPlayback();

            if (owner.getActiveRowIndex() != -1)
            {
                owner.setActiveRowIndex (-1);
                owner.rebuildRows (false);
            }

            owner.selectionPlayStopped();
        }
    }

    // The removal notification rebuilds the table, which may rebind or delete this row.
    owner.getGenerationManager().deleteGenerations (juce::StringArray (id));
}

//==============================================================================
// Playback

void GenerationRowComponent::togglePlayback()
{
    auto& processor = owner.getProcessor();
    auto& manager = owner.getGenerationManager();
    auto& log = PluginLogger::getInstance();

    if (processor.isLiveModeEnabled())
    {
        auto* g = manager.findGeneration (generationId);
        if (g == nullptr)
            return;

        const auto slot = getTargetSlot();
        auto loopLength = pianoRoll.getLoopEnd() - pianoRoll.getLoopStart();
        // Without a usable loop the whole roll counts: start and end both at 2 s give 0, so a roll
        // of 8 s is sent with length 8.
        if (loopLength <= 0.0)
            loopLength = pianoRoll.getLengthSeconds();

        LiveClip request;
        request.generationId = g->id;
        request.midi = pianoRoll.getLoopRegionMidi();
        request.tempo = g->generationTempo;
        request.loopLength = loopLength;
        request.slot = slot;

        log.info ("LiveMode click row=" + juce::String (rowIndex) + " genId=" + g->id.substring (0, 8)
                  + " slot=" + juce::String (slot) + " loopDur=" + juce::String (loopLength, 2));

        // The counts on either side of the toggle reveal the transitions: 0 to 1 reports a start,
        // 1 to 0 a stop, and 1 to 2 or 2 to 1 neither.
        const auto before = processor.getLiveClipCount();
        const auto added = processor.toggleLiveClip (std::move (request));
        const auto after = processor.getLiveClipCount();

        if (before > 0 && after == 0)
            owner.selectionPlayStopped();
        else if (before == 0 && after > 0)
            owner.selectionPlayStarted();

        // Live clips belong to no single row, so any number of them gives -3. The rebuild is
        // skipped when the index already has that value.
        const auto newActive = after >= 1 ? -3 : -1;
        if (newActive != owner.getActiveRowIndex())
        {
            owner.setActiveRowIndex (newActive);
            owner.rebuildRows (false);
        }

        // A true result starts tracking by generation id, since other clips may be playing too;
        // false ends it. The playing flag keeps the pulse from being started a second time.
        if (added)
        {
            thumbnail.startPlaybackTracking (&processor, generationId);
            pianoRoll.startPlaybackTracking (generationId);
            if (! playing)
            {
                playing = true;
                startPlayingPulse();
            }
        }
        else
        {
            thumbnail.stopPlaybackTracking();
            pianoRoll.stopPlaybackTracking();
            playing = false;
        }

        owner.repaintTable();
        return;
    }

    // Pressing the active row again is the stop command: it disconnects, clears the index and
    // returns without starting anything.
    if (rowIndex == owner.getActiveRowIndex())
    {
        processor.disconnectTargetReceiver();
        if (owner.getActiveRowIndex() != -1)
        {
            owner.setActiveRowIndex (-1);
            owner.rebuildRows (false);
        }
        owner.selectionPlayStopped();
        return;
    }

    // Something else is playing, so it is silenced before this row starts. Parallel streams need a
    // stop of their own, which index -2 indicates.
    if (isBusy())
    {
        processor.disconnectTargetReceiver();
        if (owner.getActiveRowIndex() == -2)
            processor.stopParallelStreams();
    }

    auto* g = manager.findGeneration (generationId);
    if (g == nullptr)
        return;

    const auto slot = getTargetSlot();
    const auto loopStart = pianoRoll.getLoopStart();
    const auto loopEnd = pianoRoll.getLoopEnd();
    const auto loopMidi = pianoRoll.getLoopRegionMidi();

    log.info ("Play loop " + juce::String (loopStart, 2) + "-" + juce::String (loopEnd, 2)
              + "s tempo=" + juce::String (g->generationTempo, 1));

    const auto loopLength = loopEnd - loopStart;
    const auto tempo = g->generationTempo;
    const auto id = g->id;

    // With DAW sync the loop is only armed and a pending start raised; without it the GEN engine
    // starts right here.
    if (processor.isSyncToDAWEnabled())
    {
        processor.armGeneration (loopMidi, tempo, loopLength, id, slot);
        processor.setPendingGenStart (true);
    }
    else
    {
        processor.setTargetSlot (slot);

        // The receiver empties its ring itself: its read position belongs to its audio thread
        // and the write position to ours, so the message thread only raises the reset request.
        if (slot >= 0 && slot < SharedRegistry::numSlots)
            processor.getRegistry().requestReset (slot);

        // The region is counted from the loop's own start: a loop from 2 s to 6 s is passed as 0
        // to 4.
        processor.getGenEngine().playWithLoopRegion (loopMidi, 0.0, loopLength, tempo, processor.getHostTempo());
        processor.setPlayingGenerationId (id);
    }

    // The row becomes active before it is armed. armForPlayback treats a row other than the active
    // one as a switch, and would raise a pending start or clear the index.
    owner.setActiveRow (rowIndex);
    armForPlayback();
    owner.selectionPlayStarted();

    thumbnail.startPlaybackTracking (&processor, {});
    pianoRoll.startPlaybackTracking ({});

    if (! playing)
    {
        playing = true;
        startPlayingPulse();
    }
}

// Gives the processor this row's current loop, tempo and slot, ready for a start. It serves plain
// clicks, playback, loop edits and receiver changes, and each call reads the loop from the roll
// again, so what is armed matches what the roll shows.
void GenerationRowComponent::armForPlayback()
{
    if (generation == nullptr)
        return;

    auto& processor = owner.getProcessor();
    auto* g = owner.getGenerationManager().findGeneration (generationId);
    if (g == nullptr)
        return;

    auto loopLength = pianoRoll.getLoopEnd() - pianoRoll.getLoopStart();
    if (loopLength <= 0.0)
        loopLength = pianoRoll.getLengthSeconds();

    processor.armGeneration (pianoRoll.getLoopRegionMidi(), g->generationTempo, loopLength, generationId, getTargetSlot());

    const auto active = owner.getActiveRowIndex();
    const auto busy = isBusy();

    // While another row plays, arming this one queues it as the next start and makes it the active
    // row. With nothing playing, an index left over from earlier is cleared to -1.
    if (busy && rowIndex != active)
    {
        processor.setPendingGenStart (true, true, false);
        owner.setActiveRow (rowIndex);
    }
    else if (rowIndex != active && ! busy && active != -1)
    {
        owner.setActiveRowIndex (-1);
        owner.rebuildRows (false);
    }

    owner.repaintTable();
}

void GenerationRowComponent::applyLoopRegion()
{
    if (generation == nullptr)
        return;

    auto& processor = owner.getProcessor();
    const auto a = pianoRoll.getLoopStart();
    const auto b = pianoRoll.getLoopEnd();
    const auto length = pianoRoll.getLengthSeconds();
    auto* g = owner.getGenerationManager().findGeneration (generationId);

    // A region covering the whole roll is stored as 0 and 0, which generationLoopSeconds reads as
    // no region. The end may fall short by a millisecond: for a roll of 8 s, 7.9995 counts as full
    // and 7.99 is kept as a loop.
    if (a <= 0.0 && b >= length - 0.001)
    {
        if (g != nullptr)
        {
            g->loopStartTime = 0.0;
            g->loopEndTime = 0.0;
        }
        thumbnail.setLoopRegion (0.0, length);
    }
    else
    {
        if (g != nullptr)
        {
            g->loopStartTime = a;
            g->loopEndTime = b;
        }
        thumbnail.setLoopRegion (a, b);
    }
    thumbnail.repaint();

    // A running live clip is updated in place and nothing is armed.
    if (processor.isLiveModeEnabled() && processor.isLiveClip (generationId))
    {
        auto loopLength = b - a;
        if (loopLength <= 0.0)
            loopLength = length;
        // A roll without length has nothing to loop, so the clip keeps its present content.
        if (loopLength > 0.0)
            processor.updateLiveClip (generationId, pianoRoll.getLoopRegionMidi(), loopLength);
        return;
    }

    // Only the generation that is playing now is armed again and given a pending start. For others
    // the stored region is enough until they are next played or armed.
    if (processor.copyPlayingGenerationId() == generationId)
    {
        armForPlayback();
        processor.setPendingGenStart (true, false, true);
    }
}

void GenerationRowComponent::onReceiverChipChanged (const juce::String& key)
{
    if (generation == nullptr)
        return;

    auto& processor = owner.getProcessor();
    owner.getGenerationManager().setTargetReceiver (generationId, key);

    // Only the active row redirects current playback. An empty key selects slot -1, no receiver;
    // other keys go through the registry.
    if (rowIndex == owner.getActiveRowIndex())
        processor.setTargetSlot (key.isEmpty() ? -1 : processor.getRegistry().findSlotByUuid (key));

    if (processor.copyArmedGenerationId() == generationId)
        armForPlayback();

    targetReceiverUuid = key;
    owner.updateReceiverUsage();
    pianoRoll.setPreviewSlot (slotForKey (key));
}

//==============================================================================
// File drag

juce::File GenerationRowComponent::startFileDrag()
{
    if (generation == nullptr)
        return {};

    // Only the name's last component counts, made safe: a stored name never picks the folder.
    const auto lastComponent = generation->filename.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false).trim();
    // A blank name or one ending in a separator, such as "a/", leaves nothing and cancels the
    // drag; "x\y.mid" leaves "y.mid".
    if (lastComponent.isEmpty())
        return {};

    const auto fileName = GenerationMidiExport::makeMidiFileName (lastComponent);

    // Made only after the name has passed, so a rejected name leaves no folder behind.
    const auto folder = GenerationMidiExport::createFreshDragFolder();
    if (folder == juce::File())
        return {};

    // The loop MIDI is at the rate the roll was loaded with; the file is written at that rate.
    Generation loop;
    // A temporary generation carries just what the writer reads. The dragged file therefore holds
    // the loop region alone, while exportToFolder writes every event.
    loop.filename = fileName;
    loop.midi = pianoRoll.getLoopRegionMidi();
    loop.sampleRateHz = getRollSampleRate();
    loop.generationTempo = generation->generationTempo > 0.0 ? generation->generationTempo : 120.0;

    const auto file = folder.getChildFile (fileName);
    // The receiving application gets only a path, so the file must be complete on disk before the
    // drag begins.
    if (! GenerationMidiExport::writeMidiFile (loop, file, loop.sampleRateHz) || ! file.existsAsFile())
        return {};

    const juce::StringArray files (file.getFullPathName());
    // An assigned callback replaces JUCE's own drag. In the JUCE call, true lets the receiver move
    // the file instead of copying it.
    if (performExternalDrag)
        performExternalDrag (files);
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, true, this);

    // Returned whether or not the drop was accepted; an empty File means that no drag was started.
    return file;
}
