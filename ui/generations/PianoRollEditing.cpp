/*
 * Turns mouse and key events into changes of the selected notes, the notes marked as deleted and
 * the record of the latest deletion. The content's events arrive in the noteArea handlers, which
 * look for a note through scanNotesAt and then audition and select it, or start a marquee. The
 * three collections hold indices into notes, so they only make sense with the array they were
 * filled from. Deletion, undo and reset change the marks and then report a loop change. The
 * keyboard strip has its own press and release path through pressedKey.
 */
#include "ui/generations/PianoRoll.h"

#include "core/PluginLogger.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/generations/PianoRollDefaults.h"

#include <cmath>

// The roll's note editing: selection by click and marquee, audition of notes and keys, deletion
// marks with one level of undo, and the keyboard shortcuts. The source MIDI is never changed.

namespace
{
    constexpr float minHitWidth = 4.0f;
    constexpr float minTooltipWidth = 2.0f;
    constexpr int keyboardAuditionMaxX = 44;
    constexpr juce::uint8 keyAuditionVelocity = 90;

    bool noModifiers (const juce::ModifierKeys& mods)
    {
        return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    }

    // A key code may carry either case of a letter, so both are compared: for 'Z' these are 90 and
    // 122.
    bool isLetter (int keyCode, char upper)
    {
        return keyCode == upper || keyCode == upper - 'A' + 'a';
    }
}

//==============================================================================
// Selection

void PianoRoll::selectNote (int index, bool add)
{
    if (index < 0 || index >= notes.size())
        return;

    // Without add the note becomes the whole selection. With add it only joins, so clicking a
    // selected note again does not deselect it.
    if (! add)
        selection.clear();

    selection.insert (index);
    lastClickedNote = index;
    content.repaint();
}

// Called for each step of a marquee drag. When additive is false the selection is rebuilt, so
// notes leave it as the rectangle shrinks; when true, a note once covered stays. The repaint is
// left to the caller.
void PianoRoll::selectNotesInRect (juce::Point<float> a, juce::Point<float> b, bool additive)
{
    if (! additive)
        selection.clear();

    // The corners may come in either order, so they are sorted here. The edges are half open, so a
    // rectangle without width or height selects nothing.
    const auto left = juce::jmin (a.x, b.x);
    const auto right = left + std::abs (a.x - b.x);
    const auto top = juce::jmin (a.y, b.y);
    const auto bottom = top + std::abs (a.y - b.y);
    const auto rowHeight = getRowHeight();

    for (int i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes.getReference (i);
        const auto row = getRowForPitch (n.pitch);
        if (isNoteDeleted (i) || row < 0)
            continue;

        // Judged by the start and the row centre only, so a marquee over a note's tail misses it.
        const auto x = timeToX (n.startSeconds);
        const auto centre = (float) row * rowHeight + (float) rulerHeight + rowHeight / 2.0f;

        if (left <= x && x < right && top <= centre && centre < bottom)
            selection.insert (i);
    }
}

void PianoRoll::selectAllNotes()
{
    selection.clear();
    for (int i = 0; i < notes.size(); ++i)
        if (! isNoteDeleted (i))
            selection.insert (i);

    content.repaint();
}

void PianoRoll::clearSelection()
{
    selection.clear();
    lastClickedNote = -1;
}

//==============================================================================
// Deletion and undo

void PianoRoll::deleteSelectedNotes()
{
    if (selection.empty())
        return;

    // Each deletion replaces the record of the one before, which is why undo reaches back one step
    // only.
    lastDeletion.clearQuick();
    for (const auto index : selection)
    {
        lastDeletion.add (index);
        deletedNotes.insert (index);
    }

    selection.clear();
    lastClickedNote = -1;

    resetButton.setVisible (true);
    undoButton.setVisible (true);
    resized();

    // getLoopRegionMidi skips deleted notes, so the loop's content has changed although its limits
    // have not.
    notifyLoopRegionChanged();
    content.repaint();
    PluginLogger::getInstance().debug ("PianoRoll: Deleted notes, total deleted: " + juce::String ((int) deletedNotes.size()));
}

// Takes back only the marks in lastDeletion. After deleting 3 notes and then 2 others, undo
// restores the 2, and the reset button stays visible for the other 3.
void PianoRoll::undoLastDeletion()
{
    if (lastDeletion.isEmpty())
        return;

    for (const auto index : lastDeletion)
        deletedNotes.erase (index);

    PluginLogger::getInstance().debug ("PianoRoll: Undo " + juce::String (lastDeletion.size()) + " notes");

    lastDeletion.clearQuick();
    resetButton.setVisible (! deletedNotes.empty());
    undoButton.setVisible (false);
    resized();

    notifyLoopRegionChanged();
    content.repaint();
}

void PianoRoll::resetDeletedNotes()
{
    deletedNotes.clear();
    selection.clear();
    lastDeletion.clearQuick();
    lastClickedNote = -1;

    resetButton.setVisible (false);
    undoButton.setVisible (false);
    resized();

    notifyLoopRegionChanged();
    content.repaint();
    PluginLogger::getInstance().debug ("PianoRoll: Reset to original MIDI");
}

//==============================================================================
// Hit testing

int PianoRoll::rowAtContentY (float y) const noexcept
{
    const auto rows = getRowCount();
    const auto rowHeight = getRowHeight();
    if (rows <= 0 || ! (rowHeight > 0.0f))
        return -1;

    // A position less than one row above the ruler's lower edge gives row 0, not -1: with 10 px
    // rows, 5 px above it is -0.5, which becomes 0. Callers that must exclude the ruler test y
    // themselves, as isNoteUnderMouse does.
    const auto row = (int) ((y - (float) rulerHeight) / rowHeight);   // truncated toward zero
    return row >= 0 && row < rows ? row : -1;
}

// The search shared by clicks and tooltips. It narrows by the row's pitch, then by the visible
// time range, then by x, and returns an index or -1. minWidth matters only for short notes.
int PianoRoll::scanNotesAt (juce::Point<float> position, float minWidth, bool skipDeleted) const
{
    if (getRowCount() <= 0 || ! (lengthSeconds > 0.0) || (liveView && ! (viewDurationSeconds > 0.0)))
        return -1;

    const auto row = rowAtContentY (position.y);
    if (row < 0)
        return -1;

    const auto pitch = getPitchForRow (row);
    const auto range = getVisibleTimeRange();

    // From the last note to the first: the note drawn on top answers.
    for (int i = notes.size(); --i >= 0;)
    {
        const auto& n = notes.getReference (i);
        if ((skipDeleted && isNoteDeleted (i)) || n.pitch != pitch)
            continue;
        if (n.startSeconds + n.durationSeconds < range.getStart() || n.startSeconds > range.getEnd())
            continue;

        const auto x1 = timeToX (n.startSeconds);
        const auto width = timeToX (n.startSeconds + n.durationSeconds) - x1;
        // Both ends count as hits. A note drawn from x 100 to 101 answers up to 104 with a minimum
        // of 4, and up to 102 with a minimum of 2.
        if (x1 <= position.x && position.x <= x1 + juce::jmax (width, minWidth))
            return i;
    }

    return -1;
}

int PianoRoll::findNoteAt (juce::Point<float> position) const
{
    return scanNotesAt (position, minHitWidth, true);
}

// Unlike findNoteAt this also finds deleted notes. The result is a copy, so later changes to notes
// do not affect it.
std::optional<PianoRoll::Note> PianoRoll::findNoteForTooltip (juce::Point<float> position) const
{
    const auto index = scanNotesAt (position, minTooltipWidth, false);
    if (index < 0)
        return std::nullopt;
    return notes[index];
}

juce::Rectangle<int> PianoRoll::getNoteBounds (int index) const
{
    if (index < 0 || index >= notes.size() || isNoteDeleted (index))
        return {};

    const auto& n = notes.getReference (index);
    const auto row = getRowForPitch (n.pitch);
    if (row < 0)
        return {};

    const auto rowHeight = getRowHeight();
    const auto x1 = timeToX (n.startSeconds);
    const auto width = juce::jmax (timeToX (n.startSeconds + n.durationSeconds) - x1, minHitWidth);
    // Rounded outwards to whole pixels, so the bounds cover the note entirely: 10.4 to 14.4
    // becomes 10 to 15. Parts outside the content are cut off.
    return juce::Rectangle<float> (x1, (float) rulerHeight + (float) row * rowHeight, width, rowHeight)
        .getSmallestIntegerContainer()
        .getIntersection (content.getLocalBounds());
}

bool PianoRoll::isNoteUnderMouse (juce::Point<float> position) const
{
    return position.y >= (float) rulerHeight && findNoteAt (position) >= 0;
}

juce::String PianoRoll::noteTooltipAt (juce::Point<float> position) const
{
    if (const auto note = findNoteForTooltip (position))
        return midiNoteName (note->pitch);
    return {};
}

//==============================================================================
// Mouse

void PianoRoll::noteAreaMouseDown (const juce::MouseEvent& e)
{
    // The content has taken the keyboard focus already; the right button belongs to the loop.
    if (e.mods.isRightButtonDown() || e.position.y < (float) rulerHeight)
        return;

    const auto index = findNoteAt (e.position);

    if (index < 0)
    {
        marqueeActive = true;
        marqueeStart = marqueeCurrent = e.position;
        if (! e.mods.isShiftDown() && ! e.mods.isCtrlDown())
            clearSelection();
        content.repaint();
        return;
    }

    if (processor != nullptr)
    {
        const auto& n = notes.getReference (index);
        // The velocity is held to 1 to 127, since a MIDI note-on with velocity 0 means note-off.
        processor->previewNote (n.pitch, (juce::uint8) juce::jlimit (1, 127, n.velocity), previewSlot);
        previewedNote = index;
        previewTimeMs = juce::Time::getMillisecondCounter();
        if (! isTimerRunning())
            startTimer (pianoroll::timerIntervalMs);
    }

    // Only Shift adds here; a Ctrl click on a note replaces the selection, although Ctrl does
    // extend a marquee.
    selectNote (index, e.mods.isShiftDown());
    content.repaint();
}

void PianoRoll::noteAreaMouseDrag (const juce::MouseEvent& e)
{
    if (! marqueeActive)
        return;

    marqueeCurrent = e.position;
    selectNotesInRect (marqueeStart, marqueeCurrent, e.mods.isShiftDown() || e.mods.isCtrlDown());
    content.repaint();
}

void PianoRoll::noteAreaMouseUp (const juce::MouseEvent&)
{
    if (marqueeActive)
    {
        marqueeActive = false;
        content.repaint();
    }
}

void PianoRoll::mouseDown (const juce::MouseEvent& e)
{
    keyboardMouseDown (e);
}

// The release ends only the key's highlight; the processor is not told about it.
void PianoRoll::mouseUp (const juce::MouseEvent&)
{
    if (pressedKey >= 0)
    {
        pressedKey = -1;
        repaint();
    }
}

// Rows are walked instead of divided out, because their edges are truncated one by one: 100 px for
// 3 rows gives 0 to 33, 33 to 66 and 66 to 100. The last row takes the remainder, as in
// paintFullKeyboard. The result is -1 outside the keys.
int PianoRoll::keyAtRollPosition (juce::Point<int> position) const
{
    const auto h = getHeight();
    const auto barHeight = juce::jmin (h, toolbarHeight);
    const auto top = barHeight + juce::jmin (h - barHeight, rulerHeight);
    const auto rows = getRowCount();

    if (position.x > keyboardAuditionMaxX || rows <= 0 || position.y < top || position.y >= h)
        return -1;

    const auto keyRowHeight = (double) (h - top) / rows;

    for (int i = 0; i < rows; ++i)
    {
        const auto rowTop = top + (int) (i * keyRowHeight);
        const auto rowBottom = i == rows - 1 ? h : top + (int) ((i + 1) * keyRowHeight);
        if (position.y >= rowTop && position.y < rowBottom)
            return getPitchForRow (i);
    }

    return -1;
}

void PianoRoll::keyboardMouseDown (const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;

    const auto pitch = keyAtRollPosition (e.getPosition());
    if (pitch < 0)
        return;

    processor->previewNote (pitch, keyAuditionVelocity, previewSlot);
    pressedKey = pitch;
    repaint();
}

//==============================================================================
// Keys

bool PianoRoll::editingKeyPressed (const juce::KeyPress& key)
{
    // True means the key was used up here; false lets it travel on. Plain Escape is used up even
    // with nothing selected, while Delete without a selection is passed on.
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && noModifiers (mods) && ! selection.empty())
    {
        deleteSelectedNotes();
        return true;
    }

    if (isLetter (code, 'A') && mods.isCtrlDown())
    {
        selectAllNotes();
        return true;
    }

    if (code == juce::KeyPress::escapeKey && noModifiers (mods))
    {
        clearSelection();
        content.repaint();
        return true;
    }

    // Only a deletion to undo keeps Ctrl+Z here; otherwise the editor's undo (deleted
    // generations) must still get it.
    if (isLetter (code, 'Z') && mods.isCtrlDown() && ! mods.isShiftDown() && ! lastDeletion.isEmpty())
    {
        undoLastDeletion();
        return true;
    }

    return false;
}
