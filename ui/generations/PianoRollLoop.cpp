/*
 * Keeps the loop region, from loopStart to loopEnd in seconds, and routes the content's mouse and
 * key events. A press picks its target by setting loopDragMode or draggedBoundary, or passes to
 * the note handlers; drag and release follow that state, and release clears it. Snapping and
 * nudging turn beats into seconds through getHostTempo, which answers 120 when there is no
 * positive tempo. getLoopRegionMidi builds the exported events from the same limits and the
 * deletion marks. A loop drag is announced through notifyLoopRegionChanged only when the button is
 * released.
 */
#include "ui/generations/PianoRoll.h"

#include "core/PluginLogger.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/generations/PianoRollDefaults.h"

#include <cmath>
#include <limits>

using namespace pianoroll;

namespace
{
    constexpr float handleHitDistance = 20.0f;
    constexpr float handleHitDepth = 20.0f;   // handles answer a little below the ruler too

    const char* const loopRegionTooltip =
        "Drag to move entire loop region.\nDouble-click to fit loop to all notes.\nRight-click to clear loop region.";
}

//==============================================================================
// Loop region

void PianoRoll::notifyLoopRegionChanged()
{
    if (onLoopRegionChanged)
        onLoopRegionChanged();
}

double PianoRoll::getHostTempo() const noexcept
{
    const auto tempo = processor != nullptr ? processor->getHostTempo() : defaultBpm;
    return tempo > 0.0 ? tempo : defaultBpm;
}

// In live view the visible window can reach beyond the take, so the loop may be dragged up to the
// window's end.
double PianoRoll::getLoopDragUpperBound() const noexcept
{
    return liveView ? juce::jmax (lengthSeconds, viewStartSeconds + viewDurationSeconds) : lengthSeconds;
}

// Builds the region as MIDI whose sample 0 is the loop start. Notes are chosen by their start: one
// that began earlier and is still sounding is left out, and so is one that starts exactly at
// loopEnd.
juce::MidiBuffer PianoRoll::getLoopRegionMidi() const
{
    juce::MidiBuffer out;
    const auto loopLengthSamples = (loopEnd - loopStart) * sampleRate;

    for (int i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes.getReference (i);
        // The start has 0.1 ms of tolerance: with a loop from 2 s, a note at 1.99995 s counts and
        // one at 1.9998 s does not.
        if (isNoteDeleted (i) || n.startSeconds < loopStart - 0.0001 || n.startSeconds >= loopEnd)
            continue;

        // Channels 1 to 16 become 0 to 15 in the status byte, so a note-on for channel 10 is 0x99.
        const auto channelBits = (juce::uint8) (juce::jlimit (1, 16, n.channel) - 1);
        const auto pitch = (juce::uint8) (n.pitch & 0x7f);
        const auto velocity = (juce::uint8) juce::jlimit (1, 127, n.velocity);

        // A note that starts within the tolerance before the loop start still sounds from sample 0.
        const auto onSample = juce::jmax (0, (int) ((n.startSeconds - loopStart) * sampleRate));
        // Notes are cut at the loop end. For a loop from 2 to 4 s at 44100 Hz, a note from 3.5 to
        // 5 s starts at 66150 and ends at 88200 rather than 132300.
        const auto offSample = (int) juce::jmin (loopLengthSamples, (n.startSeconds + n.durationSeconds - loopStart) * sampleRate);

        out.addEvent (juce::MidiMessage ((juce::uint8) (0x90 | channelBits), pitch, velocity), onSample);
        // The note-off never precedes its note-on. At the same sample the buffer keeps the order
        // of adding, so a note without length still starts before it ends.
        out.addEvent (juce::MidiMessage ((juce::uint8) (0x80 | channelBits), pitch, (juce::uint8) 0), juce::jmax (onSample, offSample));
    }

    return out;
}

// Takes the limits as given and, unlike resetLoopToFullLength, does not notify.
void PianoRoll::setLoopRegion (double startSeconds, double endSeconds)
{
    loopStart = startSeconds;
    loopEnd = endSeconds;
    content.repaint();
}

void PianoRoll::resetLoopToFullLength()
{
    if (! (lengthSeconds > 0.0))
        return;

    loopStart = 0.0;
    loopEnd = lengthSeconds;
    content.repaint();
    notifyLoopRegionChanged();
}

// Beats are converted at the host tempo and not snapped: at 120 BPM one beat is 0.5 s. The moved
// handle keeps minLoopSeconds from the other one; the start also stops at 0, and the end at the
// take's length where that minimum allows it.
void PianoRoll::nudgeLoopHandle (bool startHandle, double beats)
{
    const auto beat = 60.0 / getHostTempo();

    if (startHandle)
    {
        const auto t = loopStart + beats * beat;
        loopStart = t < 0.0 ? 0.0 : juce::jmin (loopEnd - minLoopSeconds, t);
    }
    else
    {
        const auto t = loopEnd + beats * beat;
        loopEnd = loopStart + minLoopSeconds > t ? loopStart + minLoopSeconds : juce::jmin (lengthSeconds, t);
    }

    content.repaint();
    notifyLoopRegionChanged();
}

// An enabled snap ends on a multiple of an eighth of a beat: that grid is at most 0.0625 beat
// away, inside the limit of 0.1. At 120 BPM the step is 0.0625 s, so 0.30 becomes 0.3125.
double PianoRoll::snapToGrid (double t, bool enabled) const
{
    if (! enabled)
        return t;

    const auto beat = 60.0 / getHostTempo();
    auto best = t;
    auto bestDistance = std::numeric_limits<double>::max();

    for (const auto division : { 0.125, 0.25, 0.5, 1.0 })
    {
        const auto step = division * beat;
        const auto candidate = std::round (t / step) * step;
        const auto distance = std::abs (candidate - t);

        if (distance < 0.1 * beat && distance < bestDistance)
            best = candidate;
        bestDistance = juce::jmin (bestDistance, distance);
    }

    return best;
}

//==============================================================================
// Content mouse handlers: the content only forwards, the roll owns the state.

void PianoRoll::PianoRollContent::mouseMove (const juce::MouseEvent& e) { roll.contentMouseMove (e); }
void PianoRoll::PianoRollContent::mouseExit (const juce::MouseEvent&) { setTooltip ({}); }
void PianoRoll::PianoRollContent::mouseDown (const juce::MouseEvent& e) { roll.contentMouseDown (e); }
void PianoRoll::PianoRollContent::mouseDrag (const juce::MouseEvent& e) { roll.contentMouseDrag (e); }
void PianoRoll::PianoRollContent::mouseUp (const juce::MouseEvent& e) { roll.contentMouseUp (e); }
void PianoRoll::PianoRollContent::mouseDoubleClick (const juce::MouseEvent& e) { roll.contentMouseDoubleClick (e); }
bool PianoRoll::PianoRollContent::keyPressed (const juce::KeyPress& key) { return roll.keyPressed (key); }

//==============================================================================

PianoRoll::LoopHandleHit PianoRoll::hitTestLoopHandles (float x, float y) const
{
    LoopHandleHit hit;
    if (y < handleHitDepth)
    {
        // Both flags can be set when the handles are close together; callers test the start first.
        hit.nearStart = std::abs (x - timeToX (loopStart)) < handleHitDistance;
        hit.nearEnd = std::abs (x - timeToX (loopEnd)) < handleHitDistance;
    }
    return hit;
}

void PianoRoll::contentMouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    const auto hit = hitTestLoopHandles (pos.x, pos.y);
    const bool inRuler = pos.y < (float) rulerHeight;
    const bool insideRegion = inRuler && pos.x > timeToX (loopStart) && pos.x < timeToX (loopEnd);

    auto cursor = juce::MouseCursor::NormalCursor;
    if (hit.nearStart || hit.nearEnd)
        cursor = juce::MouseCursor::LeftRightResizeCursor;
    else if (insideRegion)
        cursor = juce::MouseCursor::DraggingHandCursor;

    auto boundary = -1;
    if (chordsShown && ! inRuler)
        boundary = findChordBoundaryAt (pos.x);

    if (boundary != hoveredBoundary)
    {
        hoveredBoundary = boundary;
        content.repaint();
    }

    if (boundary >= 0)
        cursor = juce::MouseCursor::LeftRightResizeCursor;
    else if (cursor == juce::MouseCursor::NormalCursor && ! inRuler && isNoteUnderMouse (pos))
        cursor = juce::MouseCursor::PointingHandCursor;

    content.setMouseCursor (cursor);

    if (hit.nearStart)
        content.setTooltip ("Drag to set loop start point");
    else if (hit.nearEnd)
        content.setTooltip ("Drag to set loop end point");
    else if (insideRegion)
        content.setTooltip (loopRegionTooltip);
    else
        content.setTooltip (noteTooltipAt (pos));
}

void PianoRoll::contentMouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    const bool inRuler = pos.y < (float) rulerHeight;
    const bool rightButton = e.mods.isRightButtonDown();

    if (content.isShowing())
        content.grabKeyboardFocus();

    if (rightButton && inRuler)
    {
        loopStart = 0.0;
        loopEnd = lengthSeconds;
        notifyLoopRegionChanged();
        content.repaint();
        return;
    }

    // The right button stops here below the ruler too, so it does not reach the notes, though
    // handles still answer it within their depth. A left press below the ruler goes on to chords
    // and notes.
    if (inRuler || rightButton)
    {
        const auto hit = hitTestLoopHandles (pos.x, pos.y);
        const auto t = xToTime (pos.x);

        if (hit.nearStart)
        {
            loopDragMode = 1;
        }
        else if (hit.nearEnd)
        {
            loopDragMode = 2;
        }
        else if (inRuler && t >= loopStart && t <= loopEnd)
        {
            // A mode other than 0 marks a loop drag; dragLoop tests movingWholeRegion before it
            // looks at the mode.
            loopDragMode = 1;
            movingWholeRegion = true;
            dragOriginStart = loopStart;
            dragGrabTime = t;
        }
        return;
    }

    if (chordsShown)
    {
        const auto boundary = findChordBoundaryAt (pos.x);
        if (boundary >= 0)
        {
            draggedBoundary = boundary;
            return;
        }
    }

    noteAreaMouseDown (e);
}

// The press decided what is dragged, so a drag goes on when the pointer leaves the ruler or the
// boundary.
void PianoRoll::contentMouseDrag (const juce::MouseEvent& e)
{
    if (loopDragMode != 0)
        dragLoop (e);
    else if (draggedBoundary >= 0)
        dragChordBoundary (e.position.x);
    else
        noteAreaMouseDrag (e);
}

void PianoRoll::dragLoop (const juce::MouseEvent& e)
{
    auto t = xToTime (e.position.x);
    const auto shift = e.mods.isShiftDown();
    const auto ctrl = e.mods.isCtrlDown();

    if (ctrl && ! shift)
    {
        // Ctrl: only whole beats (or bars) catch, and only when close.
        const auto beat = 60.0 / getHostTempo();
        // At 120 BPM the limit is 0.05 s: 2.03 becomes 2.0, while 2.1 stays as it is.
        auto best = t;
        auto bestDistance = 0.1 * beat;
        for (const auto step : { beat, 4.0 * beat })
        {
            const auto candidate = std::round (t / step) * step;
            const auto distance = std::abs (candidate - t);
            if (distance < bestDistance)
            {
                best = candidate;
                bestDistance = distance;
            }
        }
        t = best;
    }
    else if (! shift)
    {
        t = snapToGrid (t, true);
    }

    const auto upper = getLoopDragUpperBound();
    t = juce::jlimit (0.0, juce::jmax (0.0, upper), t);

    if (movingWholeRegion)
    {
        // Worked out from where the drag began, so the region keeps its length and its offset to
        // the pointer. A region of 1 to 3 s grabbed at 1.5 and dragged to 3 would start at 2.5;
        // with an upper bound of 4 it becomes 2 to 4.
        const auto newStart = t - dragGrabTime + dragOriginStart;
        const auto duration = loopEnd - loopStart;

        if (newStart < 0.0)
        {
            loopStart = 0.0;
            loopEnd = duration;
        }
        else if (newStart + duration > upper)
        {
            loopStart = upper - duration;
            loopEnd = upper;
        }
        else
        {
            loopStart = newStart;
            loopEnd = newStart + duration;
        }
    }
    else if (loopDragMode == 1)
    {
        loopStart = juce::jmin (loopEnd - minLoopSeconds, t);
    }
    else
    {
        loopEnd = juce::jmax (loopStart + minLoopSeconds, t);
    }

    content.repaint();
}

void PianoRoll::contentMouseUp (const juce::MouseEvent& e)
{
    if (loopDragMode != 0)
    {
        loopDragMode = 0;
        movingWholeRegion = false;
        // Listeners hear of a loop drag once, at its end; dragLoop only repaints.
        notifyLoopRegionChanged();
        return;
    }

    if (draggedBoundary >= 0)
    {
        // A press without movement (the first half of a merging double-click) moved nothing.
        const auto i = (size_t) draggedBoundary;
        if (e.mouseWasDraggedSinceMouseDown() && i + 1 < chordSegments.size())
            PluginLogger::getInstance().debug ("Chord boundary moved: " + describeChordPair (i));
        draggedBoundary = -1;
        return;
    }

    noteAreaMouseUp (e);
}

void PianoRoll::contentMouseDoubleClick (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    const bool inRuler = pos.y < (float) rulerHeight;

    if (chordsShown && ! inRuler && mergeOrSplitChordAt (pos.x))
        return;

    if (inRuler && lengthSeconds > 0.0 && pos.x >= timeToX (loopStart) && pos.x <= timeToX (loopEnd))
    {
        loopStart = 0.0;
        loopEnd = lengthSeconds;
        content.repaint();
        notifyLoopRegionChanged();
    }
}

//==============================================================================
// Keys

bool PianoRoll::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const auto beats = code == juce::KeyPress::leftKey ? -1.0 : 1.0;
        // Shift moves the start, Alt the end, and Shift wins if both are held. Without either the
        // arrow goes on to editingKeyPressed, which does not use it.
        if (mods.isShiftDown())
        {
            nudgeLoopHandle (true, beats);
            return true;
        }
        if (mods.isAltDown())
        {
            nudgeLoopHandle (false, beats);
            return true;
        }
    }

    return editingKeyPressed (key);
}
