/*
 * Draws the roll's content in layers, from the background up to the playhead and the selection
 * marquee. The content component hands its paint call to paintContent, which calls the other paint
 * methods in a fixed order, and what is drawn later covers what came before. They share the roll's
 * notes, chord segments, loop bounds and view settings, and place times horizontally through
 * timeToX, so grid, notes and loop marks line up. The methods are const: playback and recording
 * state is read at paint time and changed elsewhere.
 */
#include "ui/generations/PianoRoll.h"

#include "generator/MelvantaAudioProcessor.h"
#include "ui/generations/GenerationViewColours.h"
#include "ui/generations/NoteShading.h"
#include "ui/generations/PianoRollDefaults.h"

#include <cmath>

using namespace pianoroll;

namespace
{
    namespace colours = GenerationViewColours;

    juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    /** A loop region's ruler tint: orange at both ends, nearly clear in the middle. */
    juce::ColourGradient makeLoopTint (float xs, float xe)
    {
        juce::ColourGradient tint (colour (colours::loopEdgeTint), xs, 0.0f, colour (colours::loopEdgeTint), xe, 0.0f, false);
        tint.addColour (0.15, colour (colours::loopInnerTint));
        tint.addColour (0.5, colour (colours::loopCentreTint));
        tint.addColour (0.85, colour (colours::loopInnerTint));
        return tint;
    }
}

//==============================================================================
// The content

PianoRoll::PianoRollContent::PianoRollContent (PianoRoll& owner) : roll (owner) {}

void PianoRoll::PianoRollContent::paint (juce::Graphics& g)
{
    roll.paintContent (g);
}

// The order of calls is the stacking order. Chord backgrounds must come before the notes or they
// would tint them, while chord boundaries, loop handles and the playhead must come after or notes
// would hide them.
void PianoRoll::paintContent (juce::Graphics& g) const
{
    const int width = content.getWidth();
    const int height = content.getHeight();

    g.fillAll (colour (colours::ground));
    paintGrid (g, width, height);

    if (! notes.isEmpty())
        paintLoopRuler (g, width, height);

    // Evaluated once because the chords are painted in two passes, one under the notes and one
    // over them, and both must agree.
    const bool chordsVisible = chordsShown && ! chordSegments.empty();
    if (chordsVisible)
        paintChordBackgrounds (g, height);

    // The roll draws no input audio waveform under the notes (showWaveform is not read).

    paintNotes (g);

    if (chordsVisible)
        paintChordBoundariesAndLabels (g, height);

    if (! notes.isEmpty())
        paintLoopHandles (g, width);

    paintIdleTip (g, width, height);
    paintRecordingLine (g, height);

    // The stored playhead only decides whether a line is drawn: timerCallback sets it to -1 when
    // playback ends. The position itself is computed afresh, so it can be newer than the last
    // timer tick.
    if (playhead >= 0.0f && playhead <= 1.0f)
    {
        bool inputEngineLooping = false;
        const auto position = computeDrawnPlayhead (inputEngineLooping);
        paintPlayhead (g, position, inputEngineLooping);
    }

    if (marqueeActive)
    {
        // Built from two opposite corners, so the drag may run in any direction.
        const auto marquee = juce::Rectangle<float> (marqueeStart, marqueeCurrent);
        g.setColour (colour (colours::marqueeFill));
        g.fillRect (marquee);
        g.setColour (colour (colours::accent));
        g.drawRect (marquee, 1.0f);
    }
}

// Lines and labels thin out as bars get narrower. Bars are fixed at four beats. An empty time
// range draws nothing.
void PianoRoll::paintGrid (juce::Graphics& g, int width, int height) const
{
    const auto range = getVisibleTimeRange();
    const auto t0 = range.getStart();
    const auto t1 = range.getEnd();
    if (t1 - t0 <= 0.0)
        return;

    const auto beat = 60.0 / bpm;
    const auto bar = 4.0 * beat;
    // In live view a fixed span of seconds fills the whole width, so the scale follows from the
    // width. Otherwise the zoom sets it: at 120 bpm a bar is 2 s, and 10 pixels per second make it
    // 20 pixels wide.
    const auto barWidth = liveView ? (viewDurationSeconds > 0.0 ? bar / viewDurationSeconds * width : 0.0)
                                   : bar * pixelsPerSecond;

    // Strides count bars. A bar 20 pixels wide gets a line every 2 bars (40 pixels) and a label
    // every 4 (80 pixels). From 40 pixels up, each bar has a line and a label and beat lines
    // appear too.
    int lineStride = 1, labelStride = 1;
    bool beatLines = false;
    if (barWidth < 12.0)
    {
        lineStride = 4;
        labelStride = 4;
    }
    else if (barWidth < 25.0)
    {
        lineStride = 2;
        labelStride = 4;
    }
    else if (barWidth < 40.0)
    {
        lineStride = 1;
        labelStride = 2;
    }
    else
    {
        beatLines = true;
    }

    // Rounding down includes the bar that began before the view, since its beat lines may still be
    // visible. Bars beyond either edge are harmless because inView filters every line and label.
    const auto firstBar = (int) std::floor (t0 / bar);
    const auto lastBar = (int) std::ceil (t1 / bar) + 1;
    const auto inView = [&] (double t, float x) { return t >= t0 && t <= t1 && x >= 0.0f && x <= (float) width; };

    for (int i = firstBar; i <= lastBar; ++i)
    {
        const auto barTime = i * bar;

        if (beatLines)
        {
            g.setColour (colour (colours::beatLine));
            // Beat 0 is left out because it falls on the bar line, drawn below with its own colour
            // and thickness.
            for (int b = 1; b < 4; ++b)
            {
                const auto t = barTime + b * beat;
                const auto x = timeToX (t);
                if (inView (t, x))
                    g.fillRect ((int) x, 0, 1, height);
            }
        }

        const auto x = timeToX (barTime);
        if (i % lineStride == 0 && inView (barTime, x))
        {
            g.setColour (colour (colours::barLine));
            g.drawLine (x, 0.0f, x, (float) height, 2.0f);
        }
    }

    // Labels last, so that no line of the next bar runs through them.
    const auto labelFont = juce::Font (11.0f, juce::Font::plain);
    g.setFont (labelFont);
    for (int i = firstBar; i <= lastBar; ++i)
    {
        const auto barTime = i * bar;
        const auto x = timeToX (barTime);
        if (i % labelStride != 0 || ! inView (barTime, x))
            continue;

        // Bars are counted from 0 but shown from 1, so with a label stride of 4 the numbers read
        // 1, 5, 9.
        const auto text = juce::String (i + 1);
        const int labelWidth = labelFont.getStringWidth (text) + 4;
        const int labelX = (int) (x + 4.0f);
        g.setColour (colour (colours::barLabelGround));
        g.fillRect (labelX, 0, labelWidth, 13);
        g.setColour (colour (colours::labelText));
        g.drawText (text, labelX + 2, 0, labelWidth, 13, juce::Justification::centredLeft, true);
    }
}

// Tints the ruler over the loop region and draws a line down the full height at each end. The
// edges are clamped to the content, so a loop wholly outside it gives xs >= xe and draws nothing.
void PianoRoll::paintLoopRuler (juce::Graphics& g, int width, int height) const
{
    const auto xs = juce::jmax (0.0f, timeToX (loopStart));
    const auto xe = juce::jmin ((float) width, timeToX (loopEnd));
    if (xs >= xe)
        return;

    const auto regionWidth = xe - xs;
    // Below 20 pixels the gradient's stops would be squeezed into a few pixels each, so one flat
    // tint is used.
    if (regionWidth >= 20.0f)
        g.setGradientFill (makeLoopTint (xs, xe));
    else
        g.setColour (colour (colours::loopNarrowTint));
    g.fillRect (xs, 0.0f, regionWidth, (float) rulerHeight);

    g.setColour (colour (colours::loopLine));
    g.fillRect ((int) xs, 0, 1, height);
    g.fillRect ((int) xe, 0, 1, height);
}

// Fills each chord's time span below the ruler. Chords that start at or after the loop end are
// skipped, and one that crosses it is cut there.
void PianoRoll::paintChordBackgrounds (juce::Graphics& g, int height) const
{
    for (size_t i = 0; i < chordSegments.size(); ++i)
    {
        const auto& segment = chordSegments[i];
        if (segment.startSeconds >= loopEnd)
            continue;

        const auto x1 = timeToX (segment.startSeconds);
        const auto x2 = timeToX (juce::jmin (segment.endSeconds, loopEnd));
        // The colour follows the index in the full list and wraps after nine, so the segment at
        // index 9 takes the first colour again. Skipped segments do not shift the colours of the
        // others.
        g.setColour (colour (colours::chordColours[i % 9]).withAlpha (colours::chordGroundAlpha));
        g.fillRect (x1, (float) rulerHeight, x2 - x1, (float) (height - rulerHeight));
    }
}

// Draws each note as a rounded bar shaded by velocity, then its outline, the audition flash and
// the name on top. The index into notes identifies a note for deletion, selection and preview, so
// the loop must go by index and skip deleted notes.
void PianoRoll::paintNotes (juce::Graphics& g) const
{
    const auto range = getVisibleTimeRange();
    const auto rowHeight = getRowHeight();
    // Names need rows of at least 12 pixels, which gives a font height between 10 and 12. On lower
    // rows the font below is created but not used.
    const bool showNames = rowHeight >= 12.0f;
    const auto nameFont = juce::Font (juce::jmin (12.0f, rowHeight - 2.0f), juce::Font::plain);
    // Only the time since the preview began is tested here. Clearing previewedNote and asking for
    // the last repaint is left to timerCallback.
    const bool flashing = previewedNote >= 0
                          && juce::Time::getMillisecondCounter() - previewTimeMs < (juce::uint32) auditionFlashMs;

    for (int i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes.getReference (i);
        const auto end = n.startSeconds + n.durationSeconds;
        const int row = getRowForPitch (n.pitch);
        // A negative row means the pitch has no row to be drawn on. Notes are tested by both start
        // and end, so one that only partly overlaps the view is still drawn.
        if (isNoteDeleted (i) || row < 0 || end < range.getStart() || n.startSeconds > range.getEnd())
            continue;

        const auto x = timeToX (n.startSeconds);
        // At least 2 pixels, so that very short notes stay visible when zoomed out.
        const auto width = juce::jmax (timeToX (end) - x, 2.0f);
        const auto rowTop = (float) row * rowHeight + (float) rulerHeight;
        // Inset by one pixel above and below, which leaves a gap of two pixels between notes on
        // neighbouring rows.
        const juce::Rectangle<float> bar (x, rowTop + 1.0f, width, rowHeight - 2.0f);
        const bool selected = isNoteSelected (i);
        const auto velocity01 = (float) n.velocity / 127.0f;

        // Selection replaces only the base colour. Velocity still shades it afterwards, so loud
        // and soft notes can be told apart while selected.
        const auto base = selected ? colour (colours::accent) : velocityBaseColour (colour (colours::note), velocity01);
        g.setGradientFill (makeNoteGradient (shadeForVelocity (base, velocity01), x, bar.getY(), rowTop + rowHeight - 1.0f));
        g.fillRoundedRectangle (bar, 2.0f);

        if (selected)
        {
            g.setColour (colour (colours::selectedOutline));
            g.drawRoundedRectangle (bar.expanded (1.0f), 3.0f, 2.0f);
        }
        else
        {
            g.setColour (colour (colours::noteOutline));
            g.drawRoundedRectangle (bar, 2.0f, 0.5f);
        }

        if (flashing && i == previewedNote)
        {
            g.setColour (colour (colours::auditionFlash));
            g.fillRoundedRectangle (bar, 2.0f);
            g.setColour (colour (colours::auditionOutline));
            g.drawRoundedRectangle (bar.expanded (1.0f), 3.0f, 1.5f);
        }

        if (showNames)
        {
            const auto name = midiNoteName (n.pitch);
            // The name is drawn only when it fits with 4 pixels to spare, because the text is not
            // shortened with an ellipsis.
            if (width >= nameFont.getStringWidthFloat (name) + 4.0f)
            {
                g.setFont (nameFont);
                g.setColour (colour (colours::noteName));
                g.drawText (name, juce::Rectangle<float> (x + 2.0f, rowTop + 1.0f, width - 2.0f, rowHeight - 2.0f),
                            juce::Justification::centredLeft, false);
            }
        }
    }
}

// Draws the lines between neighbouring chords first and the name pills second, so a pill is not
// crossed by a line. Uses the same loop end limit as paintChordBackgrounds.
void PianoRoll::paintChordBoundariesAndLabels (juce::Graphics& g, int height) const
{
    const auto count = (int) chordSegments.size();

    // A boundary is the end of segment i where another segment follows, so three chords have two
    // boundaries and the last end gets none. hoveredBoundary uses the same index.
    for (int i = 0; i < count - 1; ++i)
    {
        if (chordSegments[(size_t) i].endSeconds > loopEnd)
            continue;

        const auto x = timeToX (chordSegments[(size_t) i].endSeconds);
        if (i == hoveredBoundary)
        {
            g.setColour (colour (colours::boundaryHoverGlow));
            g.drawLine (x, (float) rulerHeight, x, (float) height, 7.0f);
            g.setColour (colour (colours::boundaryHover));
            g.drawLine (x, (float) rulerHeight, x, (float) height, 3.0f);
        }
        else
        {
            g.setColour (colour (colours::boundary));
            g.drawLine (x, (float) rulerHeight, x, (float) height, 2.0f);
        }
    }

    const auto labelFont = juce::Font (9.0f, juce::Font::plain);
    g.setFont (labelFont);
    for (const auto& segment : chordSegments)
    {
        if (segment.startSeconds >= loopEnd)
            continue;

        const auto x1 = timeToX (segment.startSeconds);
        const auto x2 = timeToX (juce::jmin (segment.endSeconds, loopEnd));
        // Chords narrower than 25 pixels on screen get no label.
        if (x2 - x1 < 25.0f)
            continue;

        const auto pillWidth = labelFont.getStringWidthFloat (segment.displayName) + 8.0f;
        // Centred on the visible part of the chord: from 100 to 160 with a pill 30 wide, it starts
        // at 100 + (60 - 30) / 2 = 115. A name wider than its chord sticks out equally on both
        // sides.
        const juce::Rectangle<float> pill (x1 + (x2 - x1 - pillWidth) / 2.0f, (float) (height - 16), pillWidth, 13.0f);
        g.setColour (colour (colours::chordPill));
        g.fillRoundedRectangle (pill, 4.0f);
        g.setColour (colour (colours::chordPillText));
        g.drawText (segment.displayName, pill, juce::Justification::centred, false);
    }
}

// Uses the same clamped edges as paintLoopRuler, so the handles sit on its lines. A loop end
// outside the content shows its handle at the border.
void PianoRoll::paintLoopHandles (juce::Graphics& g, int width) const
{
    const auto xs = juce::jmax (0.0f, timeToX (loopStart));
    const auto xe = juce::jmin ((float) width, timeToX (loopEnd));
    if (xs >= xe)
        return;

    for (const auto x : { xs, xe })
    {
        juce::Path triangle;
        // Points downwards, 12 pixels wide at the top edge, with its tip on the loop edge 10
        // pixels below.
        triangle.addTriangle (x - 6.0f, 0.0f, x + 6.0f, 0.0f, x, 10.0f);
        g.setColour (colour (colours::accent));
        g.fillPath (triangle);
        g.setColour (colour (colours::loopHandleEdge));
        g.strokePath (triangle, juce::PathStrokeType (1.5f));
    }
}

// The tip appears only on an empty roll that is not recording, transcribing or being dragged over.
void PianoRoll::paintIdleTip (juce::Graphics& g, int width, int height) const
{
    if (! notes.isEmpty() || liveView || transcribing || dragOver || idleTip.isEmpty() || width < 1 || height < 1)
        return;

    g.setColour (colour (colours::idleTip));
    g.setFont (juce::Font (13.0f, juce::Font::italic));
    // The margins are 40 pixels at the sides and 20 above and below. The limits at 0 keep a roll
    // smaller than its margins from giving a negative size.
    g.drawFittedText (idleTip, 40, 20, juce::jmax (0, width - 80), juce::jmax (0, height - 40), juce::Justification::centred, 2);
}

// Marks how far the recording has got: 96000 samples at 48000 Hz put the line at 2 s. The sample
// rate must be checked before the division, and an idle recorder draws nothing.
void PianoRoll::paintRecordingLine (juce::Graphics& g, int height) const
{
    if (! liveView || processor == nullptr)
        return;

    auto& recorder = processor->getRecorder();
    const auto state = recorder.getState();
    const auto rate = recorder.getSampleRate();
    if (state == RecordState::idle || ! (rate > 0.0))
        return;

    const auto seconds = (double) recorder.getLengthSamples() / rate;
    if (seconds < 0.0)
        return;

    const auto x = timeToX (seconds);
    g.setColour (colour (colours::recordingLine));
    g.drawLine (x, 0.0f, x, (float) height, 3.0f);
}

// Returns the playhead as a fraction of the take's length, from 0 to 1, and falls back on the
// stored playhead when no better position is known. inputEngineLooping is set on every path and
// tells paintPlayhead whether the input engine is looping.
float PianoRoll::computeDrawnPlayhead (bool& inputEngineLooping) const
{
    inputEngineLooping = false;
    if (processor == nullptr)
        return playhead;

    if (! isGenerationRoll)
    {
        const auto& engine = processor->getRecMidiEngine();
        inputEngineLooping = engine.playing.load() && engine.looping.load();

        // The engine counts through its loop region only; the roll shows the whole take, so the
        // region's position is placed after the loop start.
        if (inputEngineLooping && lengthSeconds > 0.0)
        {
            // A tempo scale not above 0 counts as 1, which keeps the division below defined.
            const auto scale = engine.getTempoScale() > 0.0 ? engine.getTempoScale() : 1.0;
            const auto seconds = (double) engine.getLatencyCompensatedPosition (inputEngineLagBlocks)
                                 / engine.getSampleRate() / scale;
            // With a loop from 2 s to 4 s in an 8 s take, 1 s into the region gives (1 + 2) / 8 =
            // 0.375.
            return (float) juce::jlimit (0.0, 1.0, (seconds + loopStart) / lengthSeconds);
        }

        // Reached when the input is not looping or the take has no length. A negative progress
        // means there is no position to use.
        const auto progress = engine.getProgress (inputEngineLagBlocks);
        return progress >= 0.0f ? progress : playhead;
    }

    if (lengthSeconds > 0.0)
    {
        auto seconds = trackedGenerationId.isNotEmpty() ? processor->getGenerationPlayheadSeconds (trackedGenerationId)
                                                        : processor->getPlayheadSeconds();
        if (seconds >= 0.0)
        {
            const auto loopLength = loopEnd - loopStart;
            // Playback time is folded into the loop: 5 s in a loop from 2 s to 6 s leaves 1 s,
            // drawn at 3 s. A loop of almost no length skips this, since fmod by 0 gives NaN.
            if (loopLength > 0.001)
                seconds = std::fmod (seconds, loopLength);
            return (float) juce::jlimit (0.0, 1.0, (loopStart + seconds) / lengthSeconds);
        }
    }

    return playhead;
}

void PianoRoll::paintPlayhead (juce::Graphics& g, float position, bool inputEngineLooping) const
{
    auto width = content.getWidth();
    // The fraction runs over the take, not the content, which can be wider. A 4 s take at 50
    // pixels per second limits the area to 200 pixels. In live view the full width is kept.
    if (! liveView && lengthSeconds > 0.0)
        width = juce::jmin (width, (int) (lengthSeconds * pixelsPerSecond));

    const juce::Rectangle<float> area (0.0f, 2.0f, (float) width, (float) (content.getHeight() - 4));
    paintPlayheadGlow (g, area, position, ! isGenerationRoll && ! inputEngineLooping);
}
