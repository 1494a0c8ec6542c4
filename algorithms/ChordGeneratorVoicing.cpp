// The chord vocabulary of ChordGeneratorAlgorithm: chord types, chord notes, voicings and rhythm
// rendering. Pure functions over the constant music tables.
#include "algorithms/ChordGeneratorAlgorithm.h"

#include "theory/MusicTables.h"
#include "theory/MusicUtilities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace
{
    using Pitches = ChordGeneratorAlgorithm::Pitches;

    // Rows: major triads, sevenths, ninths, then the same for minor.
    const std::array<std::array<const char*, 7>, 6> diatonicChordTypes { {
        { "major", "minor", "minor", "major", "major", "minor", "diminished" },
        { "major7", "minor7", "minor7", "major7", "dominant7", "minor7", "halfDiminished7" },
        { "major9", "minor9", "minor9", "major9", "dominant9", "minor9", "minor9" },
        { "minor", "diminished", "major", "minor", "minor", "major", "major" },
        { "minor7", "halfDiminished7", "major7", "minor7", "minor7", "major7", "dominant7" },
        { "minor9", "minor9", "major9", "minor9", "minor9", "major9", "dominant9" },
    } };

    // Single precision on purpose: the hit lengths depend on the rounding of these constants.
    const std::array<float, 4> variantDurationFactors { 1.0f, 0.6f, 1.3f, 0.8f };

    // C++ division truncates towards zero; this rounds down, so -13 by 12 gives -2, not -1.
    // Callers add 11 before dividing by 12 to round up to whole octaves.
    int floorDiv (int a, int b) noexcept
    {
        const auto q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }

    // Gives a result from 0 to divisor - 1 for a positive divisor: -1 modulo 7 is 6, where % alone
    // would give -1 and index outside a table.
    int positiveModulo (int value, int divisor) noexcept
    {
        return ((value % divisor) + divisor) % divisor;
    }

    const Pitches& intervalsOf (const juce::String& chordType)
    {
        if (const auto* intervals = chordTypeIntervalTable.find (chordType))
            return *intervals;
        // The fallback is dereferenced without a test, so the table must keep its "major" entry.
        // The same holds for "mid" in registerOf.
        return *chordTypeIntervalTable.find ("major");
    }

    RegisterRange registerOf (const juce::String& registerName)
    {
        if (const auto* range = findRegisterRange (registerName))
            return *range;
        return *findRegisterRange ("mid");
    }
}

juce::String ChordGeneratorAlgorithm::diatonicChordType (int degree, const juce::String& mode, const juce::String& complexity)
{
    const auto size = complexity.startsWith ("9th") ? 2 : complexity.startsWith ("7th") ? 1
                                                                                        : 0;
    // The size selects a row within the mode's block of three. "Minor" with "7ths" gives row 3 + 1
    // = 4, where degree 6 is "dominant7".
    const auto row = (mode == "Major" ? 0 : 3) + size;
    return diatonicChordTypes[(size_t) row][(size_t) positiveModulo (degree, 7)];
}

// Places the root first, then folds each chord note into the register by whole octaves, so pitch
// classes are kept but the spacing of the chord may not be.
ChordGeneratorAlgorithm::Pitches ChordGeneratorAlgorithm::buildChordNotes (int rootPitchClass, const juce::String& chordType,
                                                                           const juce::String& registerName)
{
    const auto& intervals = intervalsOf (chordType);
    const auto range = registerOf (registerName);
    const auto low = range.lowNote;
    const auto high = range.highNote;

    // Whole octaves by arithmetic, so an absurd root cannot make these loops long.
    auto base = low + rootPitchClass;
    // Only a negative root gets here. With low 48 and root -5 the base is 43, and (5 + 11) / 12 =
    // 1 octave lifts it to 55.
    if (base < low)
        base += 12 * floorDiv (low - base + 11, 12);
    // Leaves an octave of room above the root. In a range of 48 to 72 the limit is 60, so a base
    // of 63 drops to 51.
    if (base > high - 12)
        base -= 12 * floorDiv (base - (high - 12) + 11, 12);

    Pitches pitches;
    for (auto interval : intervals)
    {
        auto p = base + interval;
        if (p < low)
            p += 12 * floorDiv (low - p + 11, 12);
        // Intervals beyond an octave can still overshoot: base 59 plus 14 is 73, which folds to 61
        // when high is 72.
        if (p > high)
            p -= 12 * floorDiv (p - high + 11, 12);
        // In a range narrower than an octave a folded note may fit nowhere and is dropped, so the
        // result can be shorter than the chord or empty.
        if (p >= low && p <= high)
            pitches.push_back (p);
    }

    // Folding can put a ninth below the third, so interval order is no longer pitch order.
    std::sort (pitches.begin(), pitches.end());
    return pitches;
}

std::vector<MidiNote> ChordGeneratorAlgorithm::applyRhythmPattern (const std::vector<MidiNote>& chordNotes,
                                                                   const juce::String& patternName, int barStartTick,
                                                                   int ticksPerQuarter, int variantIndex)
{
    if (chordNotes.empty())
        return {};

    auto name = patternName;
    if (variantIndex >= 1)
    {
        // Indices 1, 2, 3 and 4 try the suffixes ".2", ".3", ".4" and ".1", then the cycle
        // repeats. Without such an entry the plain name stays in use.
        const auto candidate = patternName + "." + juce::String (variantIndex % 4 + 1);
        if (chordRhythmPatternTable.contains (candidate))
            name = candidate;
    }

    const auto* pattern = chordRhythmPatternTable.find (name);
    if (pattern == nullptr || name == "Follow melody" || pattern->onsetTicks.empty())
        return chordNotes;

    // Table times are in ticks at 480 per quarter. At 96 the scale is 0.2, so an onset of 960
    // becomes 192.
    const auto scale = ticksPerQuarter / 480.0;
    // The factor depends on the index alone, so a pattern without a named variant still gets
    // different hit lengths.
    const auto factor = (double) variantDurationFactors[(size_t) positiveModulo (variantIndex, 4)];
    // At a coarse resolution a hit could truncate to no length and vanish from the file.
    const auto durationTicks = std::max (1, (int) (factor * (pattern->durationTicks * scale)));

    std::vector<MidiNote> notes;
    notes.reserve (pattern->onsetTicks.size() * chordNotes.size());
    for (auto onset : pattern->onsetTicks)
    {
        const auto startTick = barStartTick + (int) (onset * scale);
        // Each pass works on a copy, so pitch, velocity and channel carry over to every hit while
        // the input chord stays intact.
        for (auto note : chordNotes)
        {
            note.startTick = startTick;
            note.durationTicks = durationTicks;
            notes.push_back (note);
        }
    }
    return notes;
}

std::vector<ChordGeneratorAlgorithm::Pitches> ChordGeneratorAlgorithm::buildVoicingCandidates (const Pitches& intervals,
                                                                                               int rootPitchClass, int lowNote,
                                                                                               int highNote)
{
    std::vector<Pitches> candidates;
    for (size_t inversion = 0; inversion < intervals.size(); ++inversion)
    {
        auto shape = intervals;
        // Raises the lowest notes by an octave, one more per inversion: { 0, 4, 7 } becomes { 4,
        // 7, 12 } in the first. Sorting matters for ninths, where a raised 0 lands at 12, below
        // the 14.
        for (size_t k = 0; k < inversion; ++k)
            shape[k] += 12;
        std::sort (shape.begin(), shape.end());

        // The order counts, because the first candidate opens a track and wins ties. For root 0 in
        // a range of 48 to 72, the uninverted triad fits at -12 and 0, and the one starting at 48
        // comes first.
        for (auto offset : { -24, -12, 0, 12, 24 })
        {
            Pitches voicing;
            for (auto step : shape)
                voicing.push_back (60 + rootPitchClass + offset + step);

            const auto fits = std::all_of (voicing.begin(), voicing.end(),
                                           [=] (int p) { return p >= lowNote && p <= highNote; });
            if (fits)
                candidates.push_back (std::move (voicing));
        }
    }
    return candidates;
}

std::vector<ChordGeneratorAlgorithm::Pitches> ChordGeneratorAlgorithm::voiceChordInRegister (int rootPitchClass,
                                                                                             const juce::String& chordType,
                                                                                             const juce::String& registerName)
{
    const auto& intervals = intervalsOf (chordType);
    const auto range = registerOf (registerName);

    auto candidates = buildVoicingCandidates (intervals, rootPitchClass, range.lowNote, range.highNote);
    // Voicings from this second try may lie up to an octave outside the named register.
    if (candidates.empty())
        candidates = buildVoicingCandidates (intervals, rootPitchClass, range.lowNote - 12, range.highNote + 12);
    // The list returned is therefore never empty, though its only voicing can be when
    // buildChordNotes finds no fitting note.
    if (candidates.empty())
        candidates.push_back (buildChordNotes (rootPitchClass, chordType, registerName));
    return candidates;
}

int ChordGeneratorAlgorithm::voiceLeadingDistance (const Pitches& a, const Pitches& b)
{
    auto sortedA = a;
    auto sortedB = b;
    std::sort (sortedA.begin(), sortedA.end());
    std::sort (sortedB.begin(), sortedB.end());

    int distance = 0;
    // Pairs the voices from the bottom up: { 60, 64, 67 } and { 59, 62, 67 } give 1 + 2 + 0 = 3.
    // Extra top notes of the longer list add nothing.
    for (size_t k = 0; k < std::min (sortedA.size(), sortedB.size()); ++k)
        distance += std::abs (sortedA[k] - sortedB[k]);
    return distance;
}

// After { 60, 64, 67 }, the candidate { 53, 57, 60 } scores 21 and { 60, 65, 69 } scores 3, so the
// second wins and the common note 60 is held.
ChordGeneratorAlgorithm::Pitches ChordGeneratorAlgorithm::pickNearestVoicing (const std::vector<Pitches>& candidates,
                                                                              const Pitches& previousVoicing)
{
    if (candidates.empty())
        return {};
    if (previousVoicing.empty())
        return candidates.front();

    size_t best = 0;
    auto bestDistance = voiceLeadingDistance (candidates.front(), previousVoicing);
    for (size_t i = 1; i < candidates.size(); ++i)
    {
        const auto distance = voiceLeadingDistance (candidates[i], previousVoicing);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return candidates[best];
}
