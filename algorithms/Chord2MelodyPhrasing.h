#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

/** One note while a written melody file is phrased. */
struct PhrasingNote
{
    double startTick = 0.0;
    double endTick = 0.0;
    int noteNumber = 0;
    int channel = 1;   // 1 to 16
    juce::uint8 velocity = 0;
};

/** The breathing pass of the chord-to-melody algorithm. Any thread except the audio thread. */
namespace chord2melody
{
    /** One phrasing word's shape: notes per phrase, the gap after each phrase and the share of
        its length a note keeps (the last note of a phrase keeps 0.7 of that). */
    struct PhrasingStyle
    {
        int notesPerPhrase = 0;
        int gapTicks = 0;
        double lengthFactor = 1.0;
    };

    /** The style of "Tight", "Natural" or "Loose" (exact words); false for any other word. */
    bool findPhrasingStyle (const juce::String& phrasing, PhrasingStyle& style);

    /** One track rebuilt: its notes in start order and shortened (to 30 ticks at least); every
        phrase after the first is delayed by one gap (less where its notes would otherwise end
        after the track's end or its last note's end, at which they are cut); every other event
        stays at its time, and the track still ends after its last event. A note-on without a
        note-off lasts unmatchedLengthTicks. */
    juce::MidiMessageSequence phraseTrack (const juce::MidiMessageSequence& track, const PhrasingStyle& style,
                                           double unmatchedLengthTicks);

    /** Rewrites a written melody file with the phrasing word's style. Any other word, or a file
        that cannot be read or parsed, leaves the file as it is; so does a failed write, because
        the new content replaces the file only once it is complete. Returns true when the file
        was rewritten. Reads and writes files. */
    bool applyPhrasing (const juce::File& file, const juce::String& phrasing);
}
