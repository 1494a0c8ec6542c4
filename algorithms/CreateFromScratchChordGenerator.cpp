/*
 * Turns a chord progression, given as scale degrees with one bar each, into a buffer of note-on
 * and note-off events timed in samples. For each degree a block chord is built, cut up by a rhythm
 * pattern, optionally humanized in ticks and only then converted to samples. The generating
 * functions draw the degrees first and pass them to the renderer. All random choices come from the
 * caller's generator, so their order matters: adding or moving a draw changes the later results
 * for a given seed.
 */
#include "algorithms/CreateFromScratchChordGenerator.h"

#include "algorithms/ChordGeneratorAlgorithm.h"
#include "algorithms/ChordMarkovProgressionBuilder.h"
#include "theory/NamedTable.h"

#include <algorithm>

namespace
{
    constexpr int ticksPerQuarter = 480;
    constexpr int ticksPerBar = 1920;

    // Built once, on first use. The "House" entry must stay, because pickRhythmForGenre falls back
    // to it and dereferences the result. Names must not repeat within a list, or its step away
    // from the previous rhythm could land on the same name.
    const NamedTable<juce::StringArray>& genreRhythmStyleTable()
    {
        static const NamedTable<juce::StringArray> table {
            { "House", { "House Stab", "Block Chords", "Offbeat Stabs", "Sustained 0.50 bar" } },
            { "Techno", { "Trance Gate", "Offbeat Stabs", "Block Chords", "House Stab" } },
            { "HipHop", { "Block Chords", "Sustained 0.50 bar", "Offbeat Stabs", "Sustained 1 bar" } },
            { "Trap", { "Trap Halftime", "Trap Sparse", "Sustained 1 bar", "Block Chords" } },
            { "RnB", { "Sustained 1 bar", "Sustained 0.50 bar", "Block Chords", "House Stab" } },
        };
        return table;
    }

    // Truncates to a whole sample: tick 480 at tempo 120 and 44100 Hz gives 1 x 0.5 x 44100 =
    // 22050. The tempo must not be zero; the renderer checks this before any event is emitted.
    int toSamples (int tick, double tempo, double sampleRate) noexcept
    {
        return (int) (tick / 480.0 * (60.0 / tempo) * sampleRate);
    }

    /** Onsets off the bar start move together; every note stays inside the clip. */
    void humanizeBar (std::vector<MidiNote>& notes, int barStartTick, int clipLengthTicks, juce::Random& random)
    {
        int offset = 0;
        int previousStart = 0;
        for (size_t k = 0; k < notes.size(); ++k)
        {
            auto& note = notes[k];
            const auto originalStart = note.startTick;
            // A new offset from -15 to 15 is drawn only when the original start changes, so the
            // notes of a chord must be adjacent in the list to move together. The comparison uses
            // the unshifted start, since note.startTick is overwritten below.
            if (k == 0 || originalStart != previousStart)
                offset = originalStart == barStartTick ? 0 : random.nextInt (31) - 15;
            previousStart = originalStart;

            note.startTick = juce::jlimit (barStartTick, barStartTick + ticksPerBar - 1, originalStart + offset);
            // Measured from the shifted start: in a clip of 1920 ticks, a note moved from 1440 to
            // 1450 has 470 left, so a length of 480 becomes 470. The floor of 1 keeps every note
            // audible in ticks.
            const auto left = std::max (1, clipLengthTicks - note.startTick);
            note.durationTicks = note.durationTicks < 1 ? 1 : std::min (note.durationTicks, left);
            // Each note draws its own change from -12 to 12, so a chord's notes differ in
            // loudness: 90 becomes 78 to 102.
            note.velocity = juce::jlimit (40, 127, note.velocity + random.nextInt (25) - 12);
        }
    }

    void emit (juce::MidiBuffer& out, const MidiNote& note, double tempo, double sampleRate)
    {
        const auto channel = (juce::uint8) juce::jlimit (0, 15, note.channel);
        // Keeps the low seven bits, so a pitch out of range wraps instead of being clamped: 128
        // becomes 0.
        const auto pitch = (juce::uint8) (note.pitch & 0x7f);
        const auto velocity = (juce::uint8) juce::jlimit (0, 127, note.velocity);

        out.addEvent (juce::MidiMessage ((juce::uint8) (0x90 | channel), pitch, velocity), toSamples (note.startTick, tempo, sampleRate));
        // MidiBuffer places an event after those already at the same sample. As bars are emitted
        // in order, a chord held to the bar line is released before the next bar strikes the same
        // pitch.
        out.addEvent (juce::MidiMessage ((juce::uint8) (0x80 | channel), pitch, (juce::uint8) 0),
                      toSamples (note.startTick + note.durationTicks, tempo, sampleRate));
    }
}

juce::String pickRhythmForGenre (const juce::String& rhythm, const juce::String& genreName, const juce::String& previousRhythm,
                                 juce::Random& random)
{
    if (rhythm != "Mixed")
        return rhythm;

    const auto& table = genreRhythmStyleTable();
    const auto* styles = table.find (genreName);
    if (styles == nullptr)
        styles = table.find ("House");

    const auto m = styles->size();
    auto i = random.nextInt (m);
    // Steps 1 to m - 1 places on, which can't return to i: with m = 4 and i = 2 the result is 3, 0
    // or 1. The second draw is taken only on a repeat.
    if ((*styles)[i] == previousRhythm && m > 1)
        i = (i + 1 + random.nextInt (m - 1)) % m;
    return (*styles)[i];
}

juce::MidiBuffer& renderChordProgressionClip (juce::MidiBuffer& out, const std::vector<int>& degrees, int keyIndex, int mode,
                                              const juce::String& complexity, const juce::String& rhythm, double tempo,
                                              double sampleRate, const juce::String& genreName, juce::Random& random,
                                              bool humanize)
{
    // Cleared before the checks, so a rejected call leaves an empty buffer and not the previous
    // content.
    out.clear();
    if (tempo <= 0.0 || sampleRate <= 0.0)
        return out;

    const auto& scale = scaleIntervalsForMode (mode);
    const auto modeWord = majorOrMinorForMode (mode);
    const auto clipLengthTicks = (int) degrees.size() * ticksPerBar;
    juce::String previousRhythm;

    for (size_t b = 0; b < degrees.size(); ++b)
    {
        const auto d = degrees[b];
        const auto barStartTick = (int) b * ticksPerBar;

        const auto type = ChordGeneratorAlgorithm::diatonicChordType (d, modeWord, complexity);
        // Degrees wrap into 0 to 6, so -1 reads the seventh interval, and scale must hold at least
        // seven. Key 9 plus an interval of 7 gives 16, which wraps to pitch class 4.
        const auto rootPitchClass = (((keyIndex + scale[(size_t) (((d % 7) + 7) % 7)]) % 12) + 12) % 12;
        const auto pitches = ChordGeneratorAlgorithm::buildChordNotes (rootPitchClass, type, "mid");

        std::vector<MidiNote> chord;
        // One note per pitch, filling the whole bar at velocity 90 on channel 0; the rhythm
        // pattern works from this block.
        for (auto pitch : pitches)
            chord.push_back ({ pitch, barStartTick, ticksPerBar, 90, 0 });

        const auto barRhythm = pickRhythmForGenre (rhythm, genreName, previousRhythm, random);
        previousRhythm = barRhythm;

        std::vector<MidiNote> notes;
        if (humanize)
        {
            // Drawn after the rhythm and before the note offsets. Without humanize the variant is
            // fixed at 0, and only a "Mixed" rhythm uses random here.
            const auto variant = random.nextInt (4);
            notes = ChordGeneratorAlgorithm::applyRhythmPattern (chord, barRhythm, barStartTick, ticksPerQuarter, variant);
            humanizeBar (notes, barStartTick, clipLengthTicks, random);
        }
        else
        {
            notes = ChordGeneratorAlgorithm::applyRhythmPattern (chord, barRhythm, barStartTick, ticksPerQuarter, 0);
        }

        for (const auto& note : notes)
            emit (out, note, tempo, sampleRate);
    }
    return out;
}

juce::MidiBuffer& generateChordProgressionClip (juce::MidiBuffer& out, int keyIndex, int mode, int genre, int mood, int count,
                                                const juce::String& rhythm, const juce::String& complexity, double tempo,
                                                double sampleRate, juce::Random& random, const juce::String& genreName,
                                                bool humanize)
{
    out.clear();
    if (tempo <= 0.0 || sampleRate <= 0.0 || count < 1)
        return out;

    const auto degrees = buildChordMarkovProgression (genre, mood, count, random);
    return renderChordProgressionClip (out, degrees, keyIndex, mode, complexity, rhythm, tempo, sampleRate, genreName, random,
                                       humanize);
}

std::vector<juce::MidiBuffer> generateChordProgressionVariations (int keyIndex, int mode, int genre, int mood, int count,
                                                                  const juce::String& rhythm, const juce::String& complexity,
                                                                  double tempo, double sampleRate, int n, juce::Random& random,
                                                                  const juce::String& genreName, bool humanize)
{
    std::vector<juce::MidiBuffer> results;
    std::vector<std::vector<int>> seen;

    // Allows three tries per wanted clip, so n = 4 stops after 12 even with fewer than four
    // results; callers must accept a shorter list. An n of 0 or less gives an empty one.
    for (int attempts = 0; attempts < 3 * n && (int) results.size() < n;)
    {
        ++attempts;
        auto degrees = buildChordMarkovProgression (genre, mood, count, random);
        // Only degrees are compared, so a repeated progression is dropped even if its rhythm would
        // have differed. The try still counts, which guarantees that the loop ends.
        if (std::find (seen.begin(), seen.end(), degrees) != seen.end())
            continue;
        seen.push_back (degrees);

        juce::MidiBuffer buffer;
        renderChordProgressionClip (buffer, degrees, keyIndex, mode, complexity, rhythm, tempo, sampleRate, genreName, random,
                                    humanize);
        if (! buffer.isEmpty())
            results.push_back (std::move (buffer));
    }
    return results;
}
