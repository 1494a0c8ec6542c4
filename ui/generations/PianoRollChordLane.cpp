/*
 * Fills and edits the row of named chords shown along the roll's timeline. Detection turns the
 * notes of the loop region into ticks, hands them to the chord detector, converts its answer back
 * to seconds of the take and stores it through setChordSegments. Dragging, merging and splitting
 * then change that same vector in place, without detecting again, so chord names stay as they
 * were. A boundary is known by the index of the chord on its left, and an edit reaches the pair at
 * i and i + 1.
 */
#include "ui/generations/PianoRoll.h"

#include "core/PluginLogger.h"
#include "theory/ChordDetector.h"
#include "theory/ChordProgression.h"
#include "ui/generations/PianoRollDefaults.h"

#include <array>
#include <cmath>

using namespace pianoroll;

namespace
{
    constexpr float boundaryHitDistance = 6.0f;
    constexpr int ticksPerQuarter = 480;
    constexpr int drumChannel = 10;

    juce::String describeSegment (const ChordLaneSegment& s)
    {
        return s.displayName + "[" + juce::String (s.startSeconds, 1) + "-" + juce::String (s.endSeconds, 1) + "s]";
    }
}

// Needs a chord at leftIndex + 1 as well; the index is not checked here.
juce::String PianoRoll::describeChordPair (size_t leftIndex) const
{
    return describeSegment (chordSegments[leftIndex]) + " | " + describeSegment (chordSegments[leftIndex + 1]);
}

//==============================================================================
// Chord lane

void PianoRoll::setChordSegments (const std::vector<ChordLaneSegment>& segments)
{
    if (&segments != &chordSegments)
        chordSegments = segments;

    chordsShown = true;
    chordsButton.setVisible (true);
    resized();
    content.repaint();
}

void PianoRoll::clearChordSegments()
{
    chordSegments.clear();
    chordsShown = false;
    hoveredBoundary = -1;
    draggedBoundary = -1;
    content.repaint();
}

void PianoRoll::chordsButtonClicked()
{
    // An empty lane has nothing to show or hide, so the click asks for detection when the owner
    // has set the callback; otherwise it toggles visibility.
    if (chordSegments.empty() && onChordDetectRequested)
        onChordDetectRequested();
    else
        chordsShown = ! chordsShown;

    content.repaint();
}

void PianoRoll::chordsButtonDoubleClicked()
{
    if (onChordDetectRequested)
        onChordDetectRequested();
}

//==============================================================================
// Boundary editing

int PianoRoll::findChordBoundaryAt (float x) const
{
    // The signed count matters: for an empty lane count - 1 is -1 and the loop is skipped, where
    // an unsigned size would wrap. The last chord's end is not a boundary, as it has no right
    // neighbour.
    const auto count = (int) chordSegments.size();
    for (int i = 0; i < count - 1; ++i)
        if (std::abs (x - timeToX (chordSegments[(size_t) i].endSeconds)) <= boundaryHitDistance)
            return i;
    return -1;
}

// Moves the shared edge of two neighbouring chords, writing the same time to both so that no gap
// or overlap opens. Expects draggedBoundary to hold a boundary index.
void PianoRoll::dragChordBoundary (float x)
{
    const auto i = (size_t) draggedBoundary;
    if (i + 1 >= chordSegments.size())
        return;

    auto& left = chordSegments[i];
    auto& right = chordSegments[i + 1];
    const auto lower = left.startSeconds + minChordSeconds;
    const auto upper = right.endSeconds - minChordSeconds;
    if (upper < lower)
        return;   // two chords too short to move between

    const auto snapped = snapToGrid (juce::jlimit (lower, upper, xToTime (x)), true);
    // Clamped a second time because snapping can carry the already limited time past either limit.
    const auto boundary = snapped < lower ? lower : juce::jmin (upper, snapped);

    left.endSeconds = boundary;
    right.startSeconds = boundary;
    content.repaint();
}

// Boundaries are tested first, so a point within 6 px of one merges and never splits. The merged
// chord keeps the left one's name, root and quality. Returns true whenever x falls on a boundary
// or inside a chord, even if that chord is too short to split.
bool PianoRoll::mergeOrSplitChordAt (float x)
{
    const auto boundary = findChordBoundaryAt (x);
    if (boundary >= 0)
    {
        const auto i = (size_t) boundary;
        chordSegments[i].endSeconds = chordSegments[i + 1].endSeconds;
        chordSegments.erase (chordSegments.begin() + (std::ptrdiff_t) (i + 1));
        hoveredBoundary = -1;
        content.repaint();
        return true;
    }

    const auto t = xToTime (x);
    for (size_t i = 0; i < chordSegments.size(); ++i)
    {
        auto& segment = chordSegments[i];
        if (t < segment.startSeconds || t > segment.endSeconds)
            continue;

        if (t - segment.startSeconds >= minChordSeconds && segment.endSeconds - t >= minChordSeconds)
        {
            // The copy must come before the end is changed, so it keeps the old end: 0-4 s split
            // at 1.5 s gives 0-1.5 and 1.5-4. After the insert, segment may be a dangling
            // reference, hence the index in the log call.
            auto right = segment;
            right.startSeconds = t;
            segment.endSeconds = t;
            chordSegments.insert (chordSegments.begin() + (std::ptrdiff_t) (i + 1), right);
            content.repaint();
            PluginLogger::getInstance().debug ("Chord split: " + describeChordPair (i));
        }
        return true;
    }

    return false;
}

//==============================================================================
// Chord detection from the loop region

void PianoRoll::detectChordSegments()
{
    const auto midi = getLoopRegionMidi();
    const auto loopLength = juce::jmax (loopEnd - loopStart, 0.0);
    if (midi.isEmpty() || loopLength <= 0.0)
    {
        clearChordSegments();
        return;
    }

    const auto beat = 60.0 / (bpm > 0.0 ? bpm : 120.0);
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // At 120 bpm a beat is 0.5 s, so 1.25 s becomes 1200 ticks.
    const auto ticks = [beat] (double seconds) { return (int) std::round (seconds / beat * ticksPerQuarter); };

    // Start time of the sounding note per pitch, in seconds from the loop start; -1 means none,
    // since 0 is a valid start.
    std::array<double, 128> pendingStart;
    std::array<int, 128> pendingVelocity;
    pendingStart.fill (-1.0);
    pendingVelocity.fill (0);

    std::vector<MidiNote> found;
    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        if (m.getChannel() == drumChannel)
            continue;

        const auto time = metadata.samplePosition / rate;
        const auto pitch = m.getNoteNumber();

        // isNoteOn() is false for a note-on with velocity 0, which therefore reaches the branch
        // below and ends the note.
        if (m.isNoteOn())
        {
            pendingStart[(size_t) pitch] = time;
            pendingVelocity[(size_t) pitch] = m.getVelocity();
        }
        else if (m.isNoteOff (true) && pendingStart[(size_t) pitch] >= 0.0)
        {
            const auto start = pendingStart[(size_t) pitch];
            const auto velocity = pendingVelocity[(size_t) pitch];
            found.push_back ({ pitch, ticks (start), juce::jmax (1, ticks (juce::jmax (time - start, 0.0))),
                               velocity > 0 ? velocity : 100, 0 });
            pendingStart[(size_t) pitch] = -1.0;
            pendingVelocity[(size_t) pitch] = 0;
        }
    }

    // Notes still without a note-off are held to the loop end, with a length of at least 0.01 s.
    for (int pitch = 0; pitch < 128; ++pitch)
    {
        const auto start = pendingStart[(size_t) pitch];
        if (start < 0.0)
            continue;
        const auto velocity = pendingVelocity[(size_t) pitch];
        found.push_back ({ pitch, ticks (start), juce::jmax (1, ticks (juce::jmax (loopLength - start, 0.01))),
                           velocity > 0 ? velocity : 100, 0 });
    }

    auto& log = PluginLogger::getInstance();
    if (found.empty())
    {
        log.debug ("detectChordSegments: no events");
        clearChordSegments();
        return;
    }

    if (! isChordProgression (found, ticksPerQuarter))
    {
        log.debug ("detectChordSegments: not a chord progression (" + juce::String ((int) found.size()) + " events)");
        clearChordSegments();
        return;
    }

    std::vector<ChordLaneSegment> lane;
    // The leading :: is required: inside this method the plain name finds the member, which takes
    // no arguments.
    for (const auto& chord : ::detectChordSegments (found, ticksPerQuarter, ticks (loopLength)))
    {
        ChordLaneSegment segment;
        segment.displayName = makeChordLaneName (chord.root, chord.quality);
        // Detection ran on times counted from the loop start, so loopStart is added back. With a
        // loop from 4 s at 120 bpm, tick 960 is 1 s into the loop and lands at 5 s.
        segment.startSeconds = chord.startTick * beat / ticksPerQuarter + loopStart;
        segment.endSeconds = chord.endTick * beat / ticksPerQuarter + loopStart;
        segment.confidence = chord.confidence;
        segment.root = chord.root;
        segment.quality = chord.quality;
        lane.push_back (segment);
    }

    setChordSegments (lane);
}
