#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MelvantaAudioProcessor;

/** One note of a thumbnail, in the time unit of its source (MIDI-file ticks or seconds). */
struct ThumbnailNote
{
    double start = 0.0;
    double duration = 0.0;
    int pitch = 0;
    float velocity = 0.0f;   // note-on velocity / 127
    int channel = 1;         // 1..16
};

/** The small read-only note preview of a MIDI clip: a generation row's picture of its
    generation, and the chord-fit tab's two previews.

    Notes are short bars in a pitch range fitted to the clip; what lies outside the loop region is
    shaded; while a playback is tracked a playhead polled every 16 ms moves across. The notes,
    totalLength and the loop region share one unit, chosen by the source: ticks for a MIDI file,
    seconds for a buffer (only the latter can follow playback, whose playhead is in seconds).

    No mouse behaviour of its own; an owner that wants the clicks sets it not to intercept them.
    Message thread only. The processor is not owned: owners stop tracking before it goes away.
*/
class Thumbnail : public juce::Component,
                  public juce::Timer
{
public:
    Thumbnail();
    ~Thumbnail() override;

    /** Replaces the notes with those of every track of a file whose time stamps are in ticks
        (one set of pending note-ons for the whole file). A file without a positive time format
        leaves the thumbnail empty. Does not repaint. */
    void setNotesFromSequence (const juce::MidiFile& midiFile);

    /** Replaces the notes with those of a buffer at sample positions of sampleRate (positive).
        Times become seconds. Does not repaint. */
    void setNotesFromBuffer (const juce::MidiBuffer& midi, double sampleRate);

    /** Sets the loop region (a region exists only when end > start) and repaints. */
    void setLoopRegion (double start, double end);

    /** Follows a playback: the live clip of generationId, or the processor's main playback when
        the id is empty. Starts the 16 ms timer; does not repaint. */
    void startPlaybackTracking (MelvantaAudioProcessor* processorToTrack, const juce::String& generationId);

    /** Stops the timer, forgets the processor and the id, removes the playhead and repaints. */
    void stopPlaybackTracking();

    /** The width in source units that the full width shows: max(loopEnd, totalLength) while a loop
        region exists, else totalLength. */
    double getTimeSpan() const noexcept;

    /** trunc(t / span × width); 0 when totalLength is not above 0. */
    int timeToX (double t) const noexcept;

    /** A note's bar for a width × height area; yCentre is the row's centre line. */
    struct NoteRect
    {
        int x = 0, yCentre = 0, width = 0, height = 0;
        float velocity = 0.0f;
    };

    /** The bars that paint would draw into a width × height area, in note order (notes with no
        visible bar left out). */
    juce::Array<NoteRect> computeNoteRects (int width, int height) const;

    /** The pitch range drawn: {bottom, top} = {max(minPitch − 2, 0), min(maxPitch + 2, 127)}. */
    juce::Range<int> getDrawnPitchRange() const noexcept;

    const juce::Array<ThumbnailNote>& getNotes() const noexcept { return notes; }
    double getTotalLength() const noexcept { return totalLength; }
    int getMinPitch() const noexcept { return minPitch; }
    int getMaxPitch() const noexcept { return maxPitch; }
    float getPlayheadPosition() const noexcept { return playheadPosition; }
    double getLoopStart() const noexcept { return loopStart; }
    double getLoopEnd() const noexcept { return loopEnd; }

    /** The position paint draws the playhead at, or -1 when it draws none. */
    float computeDrawnPlayheadPosition() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void clearNotes();
    void addNote (double start, double duration, int pitch, float velocity, int channel);

    juce::Array<ThumbnailNote> notes;
    double totalLength = 0.0;
    int minPitch = 127;
    int maxPitch = 0;

    MelvantaAudioProcessor* processor = nullptr;
    juce::String playingGenerationId;
    float playheadPosition = -1.0f;

    double loopStart = 0.0;
    double loopEnd = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Thumbnail)
};
