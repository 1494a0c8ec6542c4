#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The create-from-scratch chord generator: a chord-Markov progression (one chord per bar of
    1920 ticks at 480 per quarter note), turned into diatonic chords in the "mid" register by the
    chord generator's vocabulary and laid out in a chord rhythm, delivered as note-on/note-off
    pairs at sample positions for the given tempo and sample rate (velocity 90, MIDI channel 1).

    rhythm is a row of chordRhythmPatternTable, or "Mixed" for a genre style per bar that never
    repeats the previous bar's. humanize picks a random rhythm variant per bar, moves every onset
    off the bar start by up to 15 ticks (the notes of one onset together) and spreads velocities
    within 40 ... 127, keeping every note inside the clip.

    Every draw comes from the caller's random source, in a fixed order, so one state of it and one
    set of arguments give one clip. Runs on the calling panel's message thread; allocates.
*/

/** Fills out (cleared first) with a new progression of count chords; empty when tempo or
    sampleRate is 0 or less or count is below 1. mode and mood are parseMode / parseMood
    indexes, genre a genreIndexFromName index; complexity goes to the diatonic chord types
    ("triads", "7ths", "9ths"); genreName (exact, e.g. "House") chooses the "Mixed" styles. */
juce::MidiBuffer& generateChordProgressionClip (juce::MidiBuffer& out, int keyIndex, int mode, int genre, int mood, int count,
                                                const juce::String& rhythm, const juce::String& complexity, double tempo,
                                                double sampleRate, juce::Random& random, const juce::String& genreName,
                                                bool humanize);

/** Renders the given scale degrees, one bar each, into out (cleared first). */
juce::MidiBuffer& renderChordProgressionClip (juce::MidiBuffer& out, const std::vector<int>& degrees, int keyIndex, int mode,
                                              const juce::String& complexity, const juce::String& rhythm, double tempo,
                                              double sampleRate, const juce::String& genreName, juce::Random& random,
                                              bool humanize);

/** Up to n non-empty clips of pairwise different degree lists, from at most 3 x n progressions.
    A count below 1 makes four-chord progressions here. */
std::vector<juce::MidiBuffer> generateChordProgressionVariations (int keyIndex, int mode, int genre, int mood, int count,
                                                                  const juce::String& rhythm, const juce::String& complexity,
                                                                  double tempo, double sampleRate, int n, juce::Random& random,
                                                                  const juce::String& genreName, bool humanize);

/** The rhythm of one bar: rhythm itself unless it is "Mixed", else a style of the genre's row
    (the "House" row for a name without one) that differs from previousRhythm. */
juce::String pickRhythmForGenre (const juce::String& rhythm, const juce::String& genreName, const juce::String& previousRhythm,
                                 juce::Random& random);
