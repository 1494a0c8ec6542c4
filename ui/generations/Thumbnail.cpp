/*
 * Turns the notes of a MIDI file or buffer into a flat list with its time and pitch extremes, then
 * draws that list scaled to the component. Both loaders work alike: note-ons wait in queues, a
 * note-off turns the matching one into a note, and whatever stays open gets a fixed length.
 * Painting computes positions afresh from the list, the loop region and the current size, so
 * nothing in pixels is stored. While a playback is tracked, timerCallback polls the processor,
 * keeps the progress and asks for a repaint; it also ends the tracking itself once the playback is
 * over.
 */
#include "ui/generations/Thumbnail.h"

#include "generator/MelvantaAudioProcessor.h"
#include "ui/generations/CommonWidgets.h"
#include "ui/generations/GenerationPlayhead.h"
#include "ui/generations/GenerationViewColours.h"
#include "ui/generations/NoteOnQueues.h"
#include "ui/generations/NoteShading.h"

#include <cmath>

namespace
{
    namespace colours = GenerationViewColours;

    constexpr int timerIntervalMs = 16;
    // Progress is a fraction of the clip, so at 150 pixels wide this is 0.15 of a pixel. Smaller
    // steps are not lost: the comparison is with the last stored position, so a 60-second clip,
    // which moves about 0.00027 per tick, repaints roughly every fourth tick.
    constexpr float minPlayheadMove = 0.001f;

    // What a note-on leaves behind until its note-off arrives. Channel and pitch are missing
    // because they are the key it is queued under.
    struct PendingNote
    {
        double start = 0.0;
        float velocity = 0.0f;
    };

    // Passing true counts a note-on with velocity 0 as a note-off, the form that many MIDI files
    // use for releases.
    bool isNoteOff (const juce::MidiMessage& m) { return m.isNoteOff (true); }
}

Thumbnail::Thumbnail()
{
    setSize (150, 80);
}

Thumbnail::~Thumbnail()
{
    stopTimer();
}

void Thumbnail::clearNotes()
{
    // clearQuick keeps the allocation, which the next call then gives back.
    notes.clearQuick();
    notes.minimiseStorageOverheads();
    totalLength = 0.0;
    // The extremes start crossed, so the first note sets both: pitch 60 gives min(127, 60) and
    // max(0, 60). While there are no notes the minimum stays above the maximum, which
    // computeNoteRects checks for.
    minPitch = 127;
    maxPitch = 0;
}

void Thumbnail::addNote (double start, double duration, int pitch, float velocity, int channel)
{
    notes.add ({ start, duration, pitch, velocity, channel });
    minPitch = juce::jmin (minPitch, pitch);
    maxPitch = juce::jmax (maxPitch, pitch);
    // Notes arrive in the order of their releases, so the last one added need not end last. A note
    // from 1 to 2 followed by one from 0 to 4 gives 4.
    totalLength = juce::jmax (totalLength, start + duration);
}

void Thumbnail::setNotesFromSequence (const juce::MidiFile& midiFile)
{
    clearNotes();

    const int timeFormat = midiFile.getTimeFormat();
    if (timeFormat <= 0)
        return;

    // Fallback lengths in ticks: a sixteenth for a note that ends no later than it starts, a
    // quarter for one without a release. At 480 ticks per quarter these are 120 and 480.
    const double zeroLengthTicks = (double) (timeFormat / 4);
    const double unreleasedTicks = (double) timeFormat;

    NoteOnQueues<PendingNote> pending;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        const auto* track = midiFile.getTrack (t);
        for (const auto* holder : *track)
        {
            const auto& m = holder->message;
            const auto time = m.getTimeStamp();

            if (m.isNoteOn())
            {
                pending.push (m.getChannel(), m.getNoteNumber(), { time, m.getFloatVelocity() });
            }
            else if (isNoteOff (m))
            {
                PendingNote on;
                // A note-off that finds no waiting note-on adds nothing.
                if (pending.popOldest (m.getChannel(), m.getNoteNumber(), on))
                {
                    const auto duration = time - on.start;
                    addNote (on.start, duration > 0.0 ? duration : zeroLengthTicks, m.getNoteNumber(), on.velocity, m.getChannel());
                }
            }
        }
    }

    // This must wait until all tracks are through, because a note-on from one track may be
    // released by a note-off in a later one.
    pending.drainRemaining ([&] (int channel, int note, const PendingNote& on) {
        addNote (on.start, unreleasedTicks, note, on.velocity, channel);
    });

    // The file's last event sets the length, so silence after the last note stays visible: notes
    // ending at 1440 with an end-of-track at 1920 leave the last quarter of the width empty.
    // Without notes the length stays 0 and no bars are drawn.
    if (! notes.isEmpty() && midiFile.getLastTimestamp() > 0.0)
        totalLength = midiFile.getLastTimestamp();
}

void Thumbnail::setNotesFromBuffer (const juce::MidiBuffer& midi, double sampleRate)
{
    clearNotes();

    // Written as a negation so that NaN is turned away too. The notes are already cleared by then,
    // so the thumbnail ends up empty rather than showing the previous clip.
    if (! (sampleRate > 0.0))
        return;   // callers pass a positive rate; nothing sensible can be drawn without one

    // A buffer carries no tempo to derive note values from, so the fallback lengths are fixed
    // times.
    constexpr double zeroLengthSeconds = 0.1;
    constexpr double unreleasedSeconds = 0.25;

    NoteOnQueues<PendingNote> pending;
    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        const auto time = metadata.samplePosition / sampleRate;

        if (m.isNoteOn())
        {
            pending.push (m.getChannel(), m.getNoteNumber(), { time, m.getFloatVelocity() });
        }
        else if (isNoteOff (m))
        {
            PendingNote on;
            if (pending.popOldest (m.getChannel(), m.getNoteNumber(), on))
            {
                const auto duration = time - on.start;
                addNote (on.start, duration > 0.0 ? duration : zeroLengthSeconds, m.getNoteNumber(), on.velocity, m.getChannel());
            }
        }
    }

    // Unlike the file loader, nothing replaces totalLength afterwards: the clip ends with its last
    // note.
    pending.drainRemaining ([&] (int channel, int note, const PendingNote& on) {
        addNote (on.start, unreleasedSeconds, note, on.velocity, channel);
    });
}

void Thumbnail::setLoopRegion (double start, double end)
{
    loopStart = start;
    loopEnd = end;
    repaint();
}

void Thumbnail::startPlaybackTracking (MelvantaAudioProcessor* processorToTrack, const juce::String& generationId)
{
    processor = processorToTrack;
    playingGenerationId = generationId;
    // Paint draws no playhead until the first timer tick has stored a real position.
    playheadPosition = -1.0f;
    startTimer (timerIntervalMs);
}

void Thumbnail::stopPlaybackTracking()
{
    stopTimer();
    processor = nullptr;
    playingGenerationId.clear();
    playheadPosition = -1.0f;
    repaint();
}

double Thumbnail::getTimeSpan() const noexcept
{
    // A loop that reaches past the notes widens the picture: notes up to 1440 with a loop end of
    // 1920 give a span of 1920. A shorter loop leaves the whole clip in view.
    return loopEnd > loopStart ? juce::jmax (loopEnd, totalLength) : totalLength;
}

int Thumbnail::timeToX (double t) const noexcept
{
    const auto span = getTimeSpan();
    if (totalLength <= 0.0 || span <= 0.0)
        return 0;

    // For example, tick 480 of a 1920 span at 150 pixels is 37.5, which gives 37. The result is
    // not clamped to the width.
    return (int) (t / span * getWidth());
}

juce::Range<int> Thumbnail::getDrawnPitchRange() const noexcept
{
    return { juce::jmax (minPitch - 2, 0), juce::jmin (maxPitch + 2, 127) };
}

juce::Array<Thumbnail::NoteRect> Thumbnail::computeNoteRects (int width, int height) const
{
    juce::Array<NoteRect> rects;
    const auto span = getTimeSpan();

    if (notes.isEmpty() || totalLength <= 0.0 || minPitch > maxPitch || width <= 0 || height <= 0 || span <= 0.0)
        return rects;

    const auto pitchRange = getDrawnPitchRange();
    const int top = pitchRange.getEnd();
    const int range = juce::jmax (1, top - pitchRange.getStart());

    for (const auto& n : notes)
    {
        // Both ends are truncated separately, so adjoining notes meet without a gap. With a span
        // of 1920 and a width of 150, a note at 480 lasting 240 runs from 37 to 56. Very short
        // notes still get 2 pixels.
        int x = (int) (n.start / span * width);
        const int xEnd = (int) ((n.start + n.duration) / span * width);
        int w = juce::jmax (xEnd - x, 2);
        // The highest drawn pitch lands on row 0. For pitches 60 to 72 the drawn range is 58 to
        // 74, so in 80 pixels pitch 60 falls on 14 / 16 × 79, row 69.
        int yc = (int) ((double) (top - n.pitch) / range * (height - 1));

        // x must be clamped before the width is cut, since the room left to the right depends on
        // it.
        x = juce::jlimit (0, width - 1, x);
        yc = juce::jlimit (0, height - 1, yc);
        w = juce::jmin (w, width - x);
        const int h = juce::jmin (3, height - yc);

        if (w > 0 && h > 0)
            rects.add ({ x, yc, w, h, n.velocity });
    }

    return rects;
}

float Thumbnail::computeDrawnPlayheadPosition() const
{
    // The stored progress decides whether there is a playhead at all; where it stands is worked
    // out below from the processor's current time.
    if (playheadPosition < 0.0f || playheadPosition > 1.0f)
        return -1.0f;

    auto p = playheadPosition;
    if (processor != nullptr)
    {
        auto t = playingGenerationId.isNotEmpty() ? processor->getGenerationPlayheadSeconds (playingGenerationId)
                                                  : processor->getPlayheadSeconds();
        const auto span = getTimeSpan();

        if (t >= 0.0 && span > 0.0)
        {
            // The time counts from the loop start and wraps at the loop length. With a loop from 2
            // to 6 in a span of 8, a time of 5 wraps to 1 and gives (2 + 1) / 8 = 0.375. A
            // negative time leaves the stored progress in use.
            const auto loopLength = loopEnd - loopStart;
            if (loopLength > 0.001)
                t = std::fmod (t, loopLength);

            p = (float) juce::jlimit (0.0, 1.0, (loopStart + t) / span);
        }
    }

    return p;
}

void Thumbnail::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    g.fillAll (juce::Colour (colours::ground));

    for (const auto& r : computeNoteRects (width, height))
    {
        const auto base = velocityBaseColour (juce::Colour (colours::note), r.velocity);
        const auto shades = shadeForVelocity (base, r.velocity);
        const int y = r.yCentre - r.height / 2;

        g.setGradientFill (makeNoteGradient (shades, (float) r.x, (float) y, (float) (r.yCentre + r.height / 2)));
        g.fillRect (r.x, y, r.width, r.height);
        g.setColour (juce::Colour (colours::noteOutline));
        g.drawRect (juce::Rectangle<int> (r.x, y, r.width, r.height).toFloat(), 0.5f);
    }

    const bool regionExists = loopEnd > loopStart;
    // A loop over the whole clip gets no shading; the 0.001 absorbs rounding in the loop end. The
    // tints go over the notes, so they colour the bars as well.
    const bool coversWholeClip = ! (loopStart > 0.0 || loopEnd < totalLength - 0.001);
    if (regionExists && totalLength > 0.0 && ! coversWholeClip)
    {
        const int xs = timeToX (loopStart);
        const int xe = timeToX (loopEnd);

        g.setColour (juce::Colour (colours::outsideLoop));
        g.fillRect (0, 0, xs, height);
        g.fillRect (xe, 0, width - xe, height);

        const int regionWidth = xe - xs;
        // Under 20 pixels the region gets a flat tint instead of the five-stop gradient, and at 0
        // none.
        if (regionWidth >= 20)
        {
            juce::ColourGradient tint (juce::Colour (colours::loopEdgeTint), (float) xs, 0.0f,
                                       juce::Colour (colours::loopEdgeTint), (float) xe, 0.0f, false);
            tint.addColour (0.15, juce::Colour (colours::loopInnerTint));
            tint.addColour (0.5, juce::Colour (colours::loopCentreTint));
            tint.addColour (0.85, juce::Colour (colours::loopInnerTint));
            g.setGradientFill (tint);
            g.fillRect (xs, 0, regionWidth, height);
        }
        else if (regionWidth > 0)
        {
            g.setColour (juce::Colour (colours::loopNarrowTint));
            g.fillRect (xs, 0, regionWidth, height);
        }
    }

    const auto p = computeDrawnPlayheadPosition();
    if (p >= 0.0f)
    {
        const juce::Rectangle<float> area (2.0f, 2.0f, (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));
        paintPlayheadGlow (g, area, p, false);
    }
}

void Thumbnail::resized()
{
    repaint();
}

void Thumbnail::timerCallback()
{
    if (processor == nullptr)
    {
        stopPlaybackTracking();
        return;
    }

    const auto store = [this] (float p) {
        // From the initial -1, any position from 0 upwards is far enough away to be stored at
        // once.
        if (std::abs (p - playheadPosition) > minPlayheadMove)
        {
            playheadPosition = p;
            repaint();
        }
    };

    if (playingGenerationId.isNotEmpty())
    {
        const auto p = processor->getGenerationProgress (playingGenerationId);
        // A negative progress is taken as the end of this generation's playback.
        if (p < 0.0f)
            stopPlaybackTracking();
        else
            store (p);
        return;
    }

    // A start that is still pending keeps the timer running. Until a position from 0 upwards is
    // reported, nothing is stored and the tracking goes on.
    if (isGenerationPlaybackActive (*processor) || processor->isGenStartPending())
    {
        const auto p = getGenerationPlayheadPosition (*processor);
        if (p >= 0.0f)
            store (p);
        return;
    }

    stopPlaybackTracking();
}
