/*
 * Pairs the events of a MIDI buffer into timed notes and maps them to rows and pixels inside a
 * scrolling viewport below a toolbar. setMidiData is the entry point: it stores the take, clears
 * the editing state, rebuilds the notes, picks the pitch range and then fits or scrolls the view.
 * Time maps to x in two ways: a live view stretches a fixed time window over the content's width,
 * otherwise pixelsPerSecond sets the scale and the content grows with it. Zoom and resize both end
 * in updateContentSize, which applies that scale.
 */
#include "ui/generations/PianoRoll.h"

#include "ui/generations/NoteOnQueues.h"
#include "ui/generations/PianoRollDefaults.h"
#include "ui/generations/PianoRollIcons.h"

#include <algorithm>

using namespace pianoroll;

PianoRoll::PianoRoll()
{
    const auto& tips = getIdleTips();
    // nextInt needs a bound above zero, so the tip list must not be empty.
    idleTip = tips[juce::Random::getSystemRandom().nextInt (tips.size())];

    // The false leaves ownership with this object, since content is a member. The destructor
    // detaches it again so that the viewport lets go of it first.
    viewport.setViewedComponent (&content, false);
    hideScrollBars (viewport);
    addAndMakeVisible (viewport);

    setWantsKeyboardFocus (true);
    content.setWantsKeyboardFocus (true);

    for (auto* button : { &zoomInButton, &zoomOutButton, &foldButton })
    {
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        addAndMakeVisible (*button);
    }

    zoomInButton.setTooltip ("Zoom in (show more detail)");
    zoomOutButton.setTooltip ("Zoom out (show more time)");
    foldButton.setTooltip ("Hide/show empty piano keys");
    zoomInButton.onClick = [this] { zoomIn(); };
    zoomOutButton.onClick = [this] { zoomOut(); };
    foldButton.onClick = [this] { toggleFold(); };

    dragHandle.setTooltip ("Drag loop region MIDI to DAW");
    dragHandle.onDragStart = [this] { dragLoopToHost(); };
    addAndMakeVisible (dragHandle);

    // addChildComponent does not show the button by itself, so those passed false stay hidden
    // until there is something for them to act on.
    const auto setUpIconButton = [this] (IconButton& button, PianoRollIcons::Icon icon, const char* tooltip, bool visible) {
        button.setIconImage (PianoRollIcons::get (icon));
        button.setTooltip (tooltip);
        addChildComponent (button);
        button.setVisible (visible);
    };

    setUpIconButton (loadButton, PianoRollIcons::Icon::load, "Load MIDI or audio file", true);
    setUpIconButton (resetButton, PianoRollIcons::Icon::reset, "Reset all deleted notes", false);
    setUpIconButton (undoButton, PianoRollIcons::Icon::undo, "Undo last note deletion", false);
    setUpIconButton (historyButton, PianoRollIcons::Icon::history, "Show MIDI history (last 20 recordings)", true);
    setUpIconButton (chordsButton, PianoRollIcons::Icon::chords, "Click: show/hide chords. Double-click: re-detect.", false);

    loadButton.onClick = [this] { showLoadFileChooser(); };
    resetButton.onClick = [this] { resetDeletedNotes(); };
    undoButton.onClick = [this] { undoLastDeletion(); };
    // The callback is tested at each click, so the owner may set it after construction or leave it
    // empty.
    historyButton.onClick = [this] { if (onHistoryButtonClicked) onHistoryButtonClicked(); };
    chordsButton.onClick = [this] { chordsButtonClicked(); };
    chordsButton.onDoubleClick = [this] { chordsButtonDoubleClicked(); };
}

PianoRoll::~PianoRoll()
{
    stopTimer();
    viewport.setViewedComponent (nullptr, false);
}

void PianoRoll::setShowLoadHistory (bool shouldShow)
{
    showLoadHistory = shouldShow;
    loadButton.setVisible (shouldShow);
    historyButton.setVisible (shouldShow);
    resized();
}

//==============================================================================
// The take

void PianoRoll::setMidiData (const juce::MidiBuffer& midi, double newSampleRate, double newLengthSeconds, double newBpm)
{
    // These fields must be set before rebuildNotes, which reads the sample rate for its times and
    // givenLengthSeconds for notes still held.
    sourceMidi = midi;
    sampleRate = newSampleRate;
    bpm = newBpm > 0.0 ? newBpm : defaultBpm;
    givenLengthSeconds = newLengthSeconds;

    selection.clear();
    deletedNotes.clear();
    lastDeletion.clearQuick();
    lastClickedNote = -1;
    pressedKey = -1;
    resetButton.setVisible (false);
    undoButton.setVisible (false);

    rebuildNotes();

    chordsButton.setVisible (! sourceMidi.isEmpty() && chordLaneEnabled);

    // A given length replaces the one taken from the last event, which keeps silence at the end of
    // a take.
    if (newLengthSeconds > 0.0)
        lengthSeconds = newLengthSeconds;

    if (! notes.isEmpty())
    {
        int low = 127, high = 0;
        for (const auto& n : notes)
        {
            low = juce::jmin (low, n.pitch);
            high = juce::jmax (high, n.pitch);
        }
        // Leaves three spare rows on either side within 0..127: notes from 60 to 72 show rows 57
        // to 75.
        lowestPitch = juce::jmax (0, low - 3);
        highestPitch = juce::jmin (127, high + 3);
    }
    else
    {
        lowestPitch = defaultLowestPitch;
        highestPitch = defaultHighestPitch;
    }

    resized();   // the chords button may have appeared or gone

    if (! liveView)
    {
        loopStart = 0.0;
        loopEnd = lengthSeconds > 0.0 ? lengthSeconds : unknownLengthLoopEnd;

        if (lengthSeconds > 0.0)
        {
            if (viewport.getWidth() >= minFitViewportWidth)
                zoomToFit();
            else
                pendingFit = true;
        }
    }
    else if (viewDurationSeconds < lengthSeconds)
    {
        // Moves the window to end with the take: a 10 s take in a 4 s window starts at 6 s.
        viewStartSeconds = lengthSeconds - viewDurationSeconds;
    }

    if (! isTimerRunning())
        startTimer (timerIntervalMs);

    repaint();
    content.repaint();
}

// Note-ons wait in a queue per channel and pitch, and each note-off ends the oldest one, so
// overlapping notes of the same pitch are paired in the order they began. Notes are therefore
// added in the order they end, with unreleased ones last.
void PianoRoll::rebuildNotes()
{
    notes.clearQuick();
    foldList.clearQuick();

    if (sourceMidi.isEmpty())
        return;

    struct PendingNote
    {
        double startSeconds = 0.0;
        int velocity = 0;
    };

    // Without a sample rate every event lands at 0 s, so released notes have no duration and are
    // dropped.
    const auto toSeconds = [this] (int position) { return sampleRate > 0.0 ? position / sampleRate : 0.0; };

    NoteOnQueues<PendingNote> pending;
    int lastPosition = 0;

    for (const auto metadata : sourceMidi)
    {
        const auto m = metadata.getMessage();
        lastPosition = juce::jmax (lastPosition, metadata.samplePosition);
        const auto time = toSeconds (metadata.samplePosition);

        if (m.isNoteOn())
        {
            pending.push (m.getChannel(), m.getNoteNumber(), { time, (int) m.getVelocity() });
        }
        else if (m.isNoteOff (true))
        {
            PendingNote on;
            // The pop comes first, so a note-off at the same time as its note-on still uses it up,
            // though no note is added.
            if (pending.popOldest (m.getChannel(), m.getNoteNumber(), on) && time - on.startSeconds > 0.0)
                notes.add ({ m.getNoteNumber(), m.getChannel(), on.startSeconds, time - on.startSeconds, on.velocity });
        }
    }

    pending.drainRemaining ([this] (int channel, int note, const PendingNote& on) {
        // In a live view a held note reaches the end of the take: started at 3 s in a 5 s take, it
        // lasts 2 s. Otherwise it gets a fixed length.
        const bool runsToTakeEnd = liveView && on.startSeconds < givenLengthSeconds;
        const auto duration = runsToTakeEnd ? givenLengthSeconds - on.startSeconds : unreleasedNoteSeconds;
        notes.add ({ note, channel, on.startSeconds, duration, on.velocity });
    });

    // Measured to the last event of whatever kind; the length given to unreleased notes does not
    // extend it.
    lengthSeconds = toSeconds (lastPosition);

    for (const auto& n : notes)
        foldList.addIfNotAlreadyThere (n.pitch);
    // Highest pitch first, so an index in this list is the row counted from the top.
    std::sort (foldList.begin(), foldList.end(), [] (int a, int b) { return a > b; });
}

//==============================================================================
// Geometry

int PianoRoll::getRowCount() const noexcept
{
    return folded ? foldList.size() : highestPitch - lowestPitch + 1;
}

// Rows count down from the highest pitch: with 75 on top, pitch 72 is row 3. Returns -1 for a
// pitch without a row, which when folded means one that no note uses.
int PianoRoll::getRowForPitch (int pitch) const noexcept
{
    if (folded)
        return foldList.indexOf (pitch);

    if (pitch < lowestPitch || pitch > highestPitch)
        return -1;
    return highestPitch - pitch;
}

int PianoRoll::getPitchForRow (int row) const noexcept
{
    if (row < 0 || row >= getRowCount())
        return -1;
    return folded ? foldList[row] : highestPitch - row;
}

float PianoRoll::getRowHeight() const noexcept
{
    const auto rows = getRowCount();
    return rows > 0 ? (float) (content.getHeight() - rulerHeight) / (float) rows : 0.0f;
}

// The result is relative to the content, not the viewport. In a live view of 6 to 10 s over 800
// px, 7 s gives x = 200. xToTime is the inverse and must follow the same two mappings.
float PianoRoll::timeToX (double seconds) const noexcept
{
    if (liveView)
        return viewDurationSeconds > 0.0
                   ? (float) ((seconds - viewStartSeconds) / viewDurationSeconds * content.getWidth())
                   : 0.0f;

    return (float) (seconds * pixelsPerSecond);
}

double PianoRoll::xToTime (float x) const noexcept
{
    if (liveView)
    {
        const auto width = content.getWidth();
        return (viewDurationSeconds > 0.0 && width > 0) ? viewStartSeconds + x / (double) width * viewDurationSeconds : 0.0;
    }

    return pixelsPerSecond > 0.0 ? x / pixelsPerSecond : 0.0;
}

juce::Range<double> PianoRoll::getVisibleTimeRange() const noexcept
{
    if (liveView)
        return { viewStartSeconds, viewStartSeconds + juce::jmax (0.0, viewDurationSeconds) };
    return { 0.0, juce::jmax (0.0, lengthSeconds) };
}

//==============================================================================
// Zoom and fold

void PianoRoll::zoomIn()
{
    pixelsPerSecond = juce::jmin (pixelsPerSecond * 1.5, maxPixelsPerSecond);
    viewport.setScrollBarsShown (false, true);
    updateContentSize();
    repaint();
}

void PianoRoll::zoomOut()
{
    const auto viewportWidth = viewport.getWidth();
    // The fitted scale is the lower limit: 40 s in an 820 px viewport gives 20 px per second, so
    // zooming out from 28 stops at 20 and not at 18.7.
    const auto fit = (lengthSeconds > 0.0 && viewportWidth >= minFitViewportWidth)
                         ? (viewportWidth - 20) / lengthSeconds
                         : 1.0;

    pixelsPerSecond = juce::jmax (pixelsPerSecond / 1.5, fit);
    // The small margin keeps rounding from showing a scroll bar when the take already fits.
    viewport.setScrollBarsShown (false, pixelsPerSecond > fit + 0.01);
    updateContentSize();
    repaint();
}

void PianoRoll::zoomToFit()
{
    const auto viewportWidth = viewport.getWidth();
    // A return here leaves pendingFit set, so a later resize tries again.
    if (! (lengthSeconds > 0.0) || viewportWidth < minFitViewportWidth)
        return;

    pixelsPerSecond = (viewportWidth - 20) / lengthSeconds;
    hideScrollBars (viewport);
    updateContentSize();
    pendingFit = false;
    repaint();
}

void PianoRoll::updateContentSize()
{
    const auto viewportWidth = viewport.getWidth();
    auto width = viewportWidth;

    // The live window always spans the viewport exactly; its mapping depends on that.
    if (! liveView && lengthSeconds > 0.0)
        width = juce::jmax (viewportWidth, (int) (lengthSeconds * pixelsPerSecond) + 20);

    // The scroll position is put back after the resize. It is in pixels, so after a zoom the left
    // edge shows a different time.
    const auto position = viewport.getViewPosition();
    content.setBounds (0, 0, width, juce::jmax (0, getHeight() - juce::jmin (getHeight(), toolbarHeight)));
    viewport.setViewPosition (position);
    content.repaint();
}

void PianoRoll::toggleFold()
{
    // The content keeps its size; getRowHeight divides the same height by the new number of rows.
    folded = ! folded;
    foldButton.setButtonText (folded ? "Unfd" : "Fold");
    repaint();
    content.repaint();
}

//==============================================================================
// Layout

void PianoRoll::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int barHeight = juce::jmin (h, toolbarHeight);
    const int keysWidth = juce::jmin (w, keyboardWidth);

    layoutToolbar (w);

    viewport.setBounds (keysWidth, barHeight, juce::jmax (0, w - keysWidth), juce::jmax (0, h - barHeight));
    updateContentSize();

    // Runs after the viewport has its new bounds, because the fit reads its width.
    if (pendingFit && ! liveView && lengthSeconds > 0.0 && viewport.getWidth() > 20)
        zoomToFit();
}

void PianoRoll::layoutToolbar (int width)
{
    foldButton.setBounds (4, 4, 41, 24);
    dragHandle.setBounds (49, 4, 32, 24);

    // Visible buttons close up from x = 85, each taking 28 px and a 4 px gap. Hidden ones leave no
    // hole, so a change of visibility needs a new layout.
    int x = 85;
    for (auto* button : { &loadButton, &historyButton, &chordsButton, &resetButton, &undoButton })
    {
        if (! button->isVisible())
            continue;
        button->setBounds (x, 4, 28, 24);
        x += 32;
    }

    zoomInButton.setBounds (width - 28, 4, 24, 24);
    zoomOutButton.setBounds (width - 56, 4, 24, 24);
}
