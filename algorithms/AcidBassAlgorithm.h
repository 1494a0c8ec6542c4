#pragma once

#include "algorithms/AcidBassSettings.h"
#include "algorithms/BaseAlgorithm.h"
#include "algorithms/ChordSpan.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <vector>

/** Writes repeating 303-style acid bass lines over the chords of a MIDI file, one file per
    variation.

    For every melodic track it finds the chords (the caller's chord segments, the chord detector on
    a chord track, or one chord per bar inferred from a melody), builds a two-bar phrase of
    sixteenth-grid notes over the chords of those two bars (from the acid motif library, see
    AcidPatternMelody, or from free random chord tones), ties some pitch changes into slides,
    accents steps of the bar, and tiles the phrase over the track's length, varying only the
    velocity of the repeats. Drum tracks and tracks without notes are copied unchanged. A file whose
    time format is not at least 4 ticks per quarter note is refused.

    Parameters: "melodySource" ("Patterns" or anything else for random notes), "accentPattern" (a
    name of acidAccentPresetTable; any other name accents nothing), "slideAmount" (percent),
    "noteDensity" (a probability, used as is), "precomputedChords" and "chordTempo".

    Keeps the chord segments of the current run in members: not re-entrant, callers serialise runs
    on one instance. Any thread except the audio thread (reads and writes files, logs).
*/
class AcidBassAlgorithm : public BaseAlgorithm
{
public:
    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Appends exactly variationCount results (none below 1), named "Acid" for one variation and
        "Acid1", "Acid2", ... for more. With a seed, variation i (from 0) uses seed XOR
        i x 0x9E3779B97F4A7C15; without one, the clock-based seed of its index. */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** The settings a parameter object asks for; missing keys keep the defaults. */
    static AcidBassSettings readSettings (const juce::var& parameters);

    /** Onsets on the sixteenth grid inside the phrase: each chord starting in it adds its start and,
        with a chance of noteDensity each, its later sixteenths up to the phrase's end; then random
        sixteenths are added until the phrase holds two onsets per bar. Ascending; repeated ticks of
        overlapping chords stay. ticksPerQuarter must be at least 4. */
    static std::vector<int> buildRhythmOnsets (const std::vector<ChordSpan>& chords, const AcidBassSettings& settings,
                                               int ticksPerQuarter, SeededRandom& random);

    /** The pitches the random source falls back on: the roots and fifths of all chords, lowest
        pitch classes first, at most pitchPoolSize of them, placed in the base octave. */
    static std::vector<int> buildPitchPool (const std::vector<ChordSpan>& chords, const AcidBassSettings& settings);

    /** The random melody source: one note per onset, mostly the root or fifth of the chord
        sounding there, else a pool pitch (36 when the pool is empty). */
    static std::vector<MidiNote> generateRandomNotes (const std::vector<int>& onsetTicks, const std::vector<ChordSpan>& chords,
                                                      const std::vector<int>& pitchPool, const AcidBassSettings& settings,
                                                      int ticksPerQuarter, SeededRandom& random);

    /** Ties a note into the next one when the pitch changes, with a chance of slideAmount percent;
        every other note ends at 90 % of the gap to the next, the last at 90 % of its length.
        Expects the notes sorted by start. */
    static void applySlides (std::vector<MidiNote>& notes, int slideAmount, SeededRandom& random);

    /** Adds 25 to the velocity (at most 127) of notes on the pattern's sixteenth steps of each bar;
        nothing for "None" or an unknown name. */
    static void applyAccents (std::vector<MidiNote>& notes, const juce::String& accentPattern, int ticksPerQuarter);

    /** The phrase repeated every phraseTicks up to totalTicks (notes starting at or after it
        dropped, notes running past it cut there); repeats after the first get a velocity change of
        -10 ... +9, limited to 60 ... 127. */
    static std::vector<MidiNote> tilePhrase (const std::vector<MidiNote>& phrase, int phraseTicks, int totalTicks, SeededRandom& random);

private:
    AlgorithmResult generateVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                       const AcidBassSettings& settings, SeededRandom& random, juce::StringArray& usedNames);
    juce::MidiMessageSequence transformTrack (const juce::MidiMessageSequence& track, int ticksPerQuarter,
                                              const AcidBassSettings& settings, SeededRandom& random, juce::StringArray& usedNames);
    std::vector<ChordSpan> findChords (const NoteTrack& track, int ticksPerQuarter, int totalTicks) const;

    std::vector<PrecomputedChordSegment> chordSegments;
    double chordTempo = 0.0;   // 0: no chord segments given
};
