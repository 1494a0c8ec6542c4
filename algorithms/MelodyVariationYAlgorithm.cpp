/*
 * Turns one MIDI file into several varied ones by judging what a pitched track plays and rewriting
 * its notes with a fitting strategy. process stores the caller's chords in members, then gives
 * each variation its own random source and hands it to generateVariation. There a track with
 * events but no drum channel passes through analyzeInput, chooseStrategy and a folding of its
 * pitches, while a drum track goes to varyDrumTrack. The order of the random draws is part of the
 * result: adding, removing or moving one changes what a given seed produces.
 */
#include "algorithms/MelodyVariationYAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/MelodyVariationYChordStrategies.h"
#include "algorithms/MelodyVariationYMelodicStrategies.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "theory/KeyDetector.h"
#include "theory/MusicTables.h"
#include "theory/MusicUtilities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace
{
    // The reported id, names and traits come from this record, and so does the short name that
    // feeds both the seed and the output path; changing that one alters the generated notes as
    // well as the file names.
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::melodyVariationY); }

    constexpr double defaultIntensity = 50.0;

    juce::String readText (const juce::var& parameters, const juce::Identifier& key, const juce::String& fallback)
    {
        return hasParameter (parameters, key) ? parameters[key].toString() : fallback;
    }

    double readIntensity (const juce::var& parameters)
    {
        if (! hasParameter (parameters, "intensity"))
            return defaultIntensity;

        // The panel sends 0 ... 100; absurd values are held to a range whose tick arithmetic
        // cannot overflow, and a value that is not a number counts as the default.
        const auto value = parameters["intensity"].toString().getDoubleValue();
        if (std::isnan (value))
            return defaultIntensity;
        return juce::jlimit (-1000.0, 1000.0, value);
    }

    /** (int) of a chord time in ticks, saturated: given chord times are caller data. */
    int truncateToInt (double value)
    {
        // NaN fails both comparisons of a clamp and would pass through it, and casting it to int
        // is undefined, so it is caught first.
        if (std::isnan (value))
            return 0;
        // Both int limits are exactly representable as double, so a clamped value is sure to fit
        // the cast.
        constexpr auto lowest = (double) std::numeric_limits<int>::min();
        constexpr auto highest = (double) std::numeric_limits<int>::max();
        return (int) juce::jlimit (lowest, highest, value);
    }

    int pitchClassOf (int pitch)
    {
        // The remainder of a negative number is negative in C++, hence the second step: -1 % 12 is
        // -1, plus 12 is 11, which is the right class.
        return ((pitch % 12) + 12) % 12;
    }

    bool contains (const std::vector<int>& values, int value)
    {
        return std::find (values.begin(), values.end(), value) != values.end();
    }

    // A variation drawn again this often before it is reported as the input.
    constexpr int attemptsToDiffer = 4;

    // What a line plays, whatever its lengths and velocities: pitches at starts.
    bool samePitchesAtStarts (const std::vector<MidiNote>& a, const std::vector<MidiNote>& b)
    {
        // Notes without length are left out, and sorting makes the order inside a chord
        // irrelevant. A list rather than a set keeps duplicates, so dropping one of two identical
        // notes counts as a difference.
        const auto played = [] (const std::vector<MidiNote>& notes) {
            std::vector<std::pair<int, int>> list;
            for (const auto& note : notes)
                if (note.durationTicks > 0)
                    list.emplace_back (note.startTick, note.pitch);
            std::sort (list.begin(), list.end());
            return list;
        };
        return played (a) == played (b);
    }

}

juce::String MelodyVariationYAlgorithm::getId() const { return entry().id; }
juce::String MelodyVariationYAlgorithm::getName() const { return entry().displayName; }
juce::String MelodyVariationYAlgorithm::getShortName() const { return entry().shortName; }
juce::String MelodyVariationYAlgorithm::getDescription() const { return entry().description; }
int MelodyVariationYAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool MelodyVariationYAlgorithm::getFlagTrait() const { return entry().flagTrait; }

// The upper bounds are inclusive: 33 is still "subtle", 33.5 and 66 are "moderate", 66.5 is
// "strong". The word ends up in the result name and is compared literally by selectStrategyName
// and varyDrumTrack, so a renamed word has to change there too.
juce::String MelodyVariationYAlgorithm::styleWordFor (double intensity)
{
    if (intensity <= 33.0)
        return "subtle";
    if (intensity <= 66.0)
        return "moderate";
    return "strong";
}

juce::String MelodyVariationYAlgorithm::formatIntensity (double intensity)
{
    // The classic locale, so a host under a German locale still logs "62.5".
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // Six significant digits without trailing zeros: 50.0 is logged as "50".
    text.precision (6);
    text << intensity;
    return juce::String (text.str());
}

// Replaces what an earlier call stored. The chords live in members, so one object must finish a
// process call before the next one starts on it.
void MelodyVariationYAlgorithm::setPrecomputedChords (const PrecomputedChords& chords)
{
    precomputedChords = chords.segments;
    chordTempo = chords.chordTempo;
}

void MelodyVariationYAlgorithm::process (std::vector<AlgorithmResult>& results,
                                         const juce::File& sourceFile,
                                         const juce::File& outputFolder,
                                         const AlgorithmParams& params,
                                         int variationCount)
{
    const auto& parameters = params.parameters;

    // Has to precede the loop, because analyzeInput reads the members for every variation. It also
    // runs when no chords were passed, so that those of a former call do not linger.
    setPrecomputedChords (readPrecomputedChords (parameters));
    if (hasParameter (parameters, "precomputedChords") && parameters["precomputedChords"].isArray())
        PluginLogger::getInstance().debug ("MelodyVarY: Loaded " + juce::String ((int) precomputedChords.size())
                                           + " precomputed chord segments");

    const auto intensity = readIntensity (parameters);
    const auto rhythm = readText (parameters, "rhythm", "Preserve");
    const auto tonality = readText (parameters, "tonality", "In Key");
    // An exact, case-sensitive match: any other text lets the drum pass drop and shift notes, and
    // is passed on to the strategies as "not preserved".
    const auto preserveRhythm = rhythm == "Preserve";
    const auto styleWord = styleWordFor (intensity);
    const auto sourceName = afterLastBackslash (sourceFile);

    for (int i = 0; i < variationCount; ++i)
    {
        // The zero-based index goes into the seed while the name counts from one, so "v1_..." is
        // seeded with 0. As no random source is shared, the third variation does not depend on how
        // many numbers the first two drew.
        const auto seed = makeAlgorithmSeed (sourceFile.getFullPathName(), entry().shortName, (juce::uint32) i);
        SeededRandom random (seed);

        PluginLogger::getInstance().info ("VariationY: " + sourceName + " intensity=" + formatIntensity (intensity)
                                          + " rhythm=" + rhythm + " tonality=" + tonality
                                          + " [" + juce::String (i + 1) + "/" + juce::String (variationCount) + "] seed="
                                          + juce::String (seed));

        AlgorithmResult result;
        generateVariation (result, sourceFile, outputFolder, styleWord, "v" + juce::String (i + 1) + "_" + styleWord,
                           random, intensity, preserveRhythm);
        // Appended whether or not the variation succeeded, so the caller gets one entry per
        // requested variation, and none for a count of 0 or less.
        results.push_back (std::move (result));
    }
}

void MelodyVariationYAlgorithm::generateVariation (AlgorithmResult& result, const juce::File& sourceFile,
                                                   const juce::File& outputFolder, const juce::String& styleWord,
                                                   const juce::String& resultName, SeededRandom& random,
                                                   double intensity, bool preserveRhythm) const
{
    // Set before anything can fail, so that a failed result still carries its name.
    result.name = resultName;

    // Time-code timing (or 0) has no ticks per quarter note for the chord windows and lengths to
    // work in: refused rather than guessed.
    AlgorithmVariation::run (result, sourceFile, { "VariationY" }, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto& source = input.midi;
        const auto ppq = input.ticksPerQuarter;
        juce::MidiFile output;
        int totalEvents = 0;
        bool changed = false;

        // The random source runs on between attempts instead of being reseeded; otherwise each
        // retry would repeat the same notes. The output and the event count start afresh each
        // time, and the loop ends at the first attempt that differs.
        for (int attempt = 0; attempt < attemptsToDiffer && ! changed; ++attempt)
        {
            output = juce::MidiFile();
            output.setTicksPerQuarterNote (ppq);
            totalEvents = 0;

            for (int t = 0; t < source.getNumTracks(); ++t)
            {
                const auto& sequence = *source.getTrack (t);
                juce::MidiMessageSequence rewritten;

                // A track without events is still added below as an empty one, which keeps the
                // number and order of tracks as in the source.
                if (sequence.getNumEvents() > 0)
                {
                    auto track = fromJuce (sequence, ppq);
                    // A copy, since track.notes is overwritten before the comparison.
                    const auto before = track.notes;
                    // On a drum channel a pitch selects an instrument, not a tone, so neither key
                    // analysis nor octave folding may touch it.
                    if (track.hasDrumChannel)
                    {
                        track.notes = varyDrumTrack (track.notes, random, styleWord, preserveRhythm);
                    }
                    else
                    {
                        // The analysis copes with a track that has events but no notes
                        // (estimateKey and classifyContour return early); the strategies are not
                        // called with an empty list.
                        const auto analysis = analyzeInput (track);
                        if (! track.notes.empty())
                            track.notes = chooseStrategy (track.notes, analysis, random, styleWord, preserveRhythm, ppq, intensity);
                        // Folding comes before the comparison, so that what is compared is what
                        // gets written: a strategy's pitch that folds back onto the original does
                        // not count as a change.
                        for (auto& note : track.notes)
                            note.pitch = foldIntoKeyboard (note.pitch);
                    }
                    // One changed track is enough for the whole file. Lengths and velocities do
                    // not count, so a drum track that only had its velocities varied leaves this
                    // as it was.
                    changed = changed || ! samePitchesAtStarts (before, track.notes);
                    rewritten = toJuce (track);
                }

                totalEvents += rewritten.getNumEvents();
                output.addTrack (rewritten);
            }

            if (! changed)
                PluginLogger::getInstance().debug ("VariationY: " + resultName + " came out as its input, attempt " + juce::String (attempt + 1));
        }

        // Also the outcome for a file without any notes, after all attempts. Returning here means
        // writeOutput is not called for an unchanged result.
        if (! changed)
            return juce::String (sameAsInput);

        const auto target = makeOutputMidiPath (outputFolder, sourceFile.getFileName(), entry().shortName, resultName);
        if (const auto error = AlgorithmVariation::writeOutput (output, target, r); error.isNotEmpty())
            return error;

        PluginLogger::getInstance().info ("VariationY output: " + afterLastBackslash (target)
                                          + " events=" + juce::String (totalEvents));
        return juce::String();
    });
}

// Chords given by the caller take precedence over detection and make the track Chordal whatever
// its notes look like. Only without them are chords derived from the notes that start together.
MelodyInputAnalysis MelodyVariationYAlgorithm::analyzeInput (const NoteTrack& track) const
{
    const auto ppq = track.ticksPerQuarter;
    MelodyInputAnalysis analysis;

    if (! precomputedChords.empty())
    {
        const auto tempo = chordTempo > 0.0 ? chordTempo : 120.0;
        // Chord times are in seconds, notes in ticks. At 480 ticks per quarter and 120 beats per
        // minute this is 960, so a chord from 0.5 s to 2.0 s spans ticks 480 to 1920.
        const auto ticksPerSecond = ppq * tempo / 60.0;

        analysis.kind = InputKind::Chordal;
        analysis.hasChordOnsets = true;

        std::vector<std::pair<int, int>> spans;
        for (const auto& segment : precomputedChords)
        {
            const auto startTick = truncateToInt (segment.startTime * ticksPerSecond);
            spans.emplace_back (startTick, truncateToInt (segment.endTime * ticksPerSecond));
            // The length is truncated from the difference in seconds, not taken from the two
            // truncated ticks, so it can differ from the span by a tick.
            analysis.chords.push_back ({ segment.root, segment.type, startTick,
                                         truncateToInt ((segment.endTime - segment.startTime) * ticksPerSecond) });
        }

        for (const auto& note : track.notes)
        {
            // Only a note's start decides, and the end of a span is exclusive: where two chords
            // adjoin, a note on the boundary belongs to the later one. Overlapping spans do not
            // duplicate a note.
            const auto inside = std::any_of (spans.begin(), spans.end(), [&note] (const auto& span) {
                return span.first <= note.startTick && note.startTick < span.second;
            });
            (inside ? analysis.chordNotes : analysis.melodyNotes).push_back (note);
        }

        PluginLogger::getInstance().debug ("MelodyVarY: Using " + juce::String ((int) analysis.chords.size())
                                           + " precomputed chord segments");
    }
    else
    {
        auto separation = separateChordNotes (track.notes, ppq);
        analysis.kind = separation.kind;
        analysis.hasChordOnsets = separation.hasChordOnsets;
        analysis.melodyNotes = std::move (separation.melodyNotes);
        analysis.chordNotes = std::move (separation.chordNotes);
        if (analysis.hasChordOnsets)
            analysis.chords = analyzeChordSegments (analysis.chordNotes, ppq);
    }

    // The check for an empty list also guards the division. An average of exactly one quarter note
    // counts as sustained: at 480 ticks, lengths of 240 and 600 average 420 and are short, 360 and
    // 600 average 480 and are sustained.
    if (analysis.hasChordOnsets && ! analysis.chords.empty())
    {
        double sum = 0.0;
        for (const auto& chord : analysis.chords)
            sum += chord.lengthTicks;
        analysis.averageChordLength = sum / (double) analysis.chords.size();
        analysis.shortChords = analysis.averageChordLength < ppq;
        analysis.sustainedChords = analysis.averageChordLength >= ppq;
    }

    const auto key = estimateKey (track.notes);
    analysis.scaleName = key.scaleName;
    analysis.tonic = key.tonic;
    // The key is taken from all notes, but the contour from the melody notes if there are any,
    // since chord notes would blur the line's first, middle and last pitch.
    analysis.contour = classifyContour (analysis.melodyNotes.empty() ? track.notes : analysis.melodyNotes);
    return analysis;
}

MelodyVariationYAlgorithm::ChordSeparation MelodyVariationYAlgorithm::separateChordNotes (const std::vector<MidiNote>& notes,
                                                                                          int ticksPerQuarter)
{
    // One fortieth of a quarter note, at least one tick so that the remainder below never divides
    // by zero. At 480 the cell is 12 ticks: starts 480 and 491 share a cell, while 479 and 480
    // fall into different ones.
    const auto cellTicks = ticksPerQuarter / 40;
    const auto grid = cellTicks < 2 ? 1 : cellTicks;

    // Onset cell to the notes in it, input order kept inside a cell.
    std::map<int, std::vector<size_t>> onsets;
    for (size_t i = 0; i < notes.size(); ++i)
        onsets[notes[i].startTick - notes[i].startTick % grid].push_back (i);

    ChordSeparation separation;
    int chordOnsets = 0;
    for (const auto& [onset, members] : onsets)
    {
        juce::ignoreUnused (onset);
        auto& destination = members.size() >= 2 ? separation.chordNotes : separation.melodyNotes;
        for (auto i : members)
            destination.push_back (notes[i]);
        if (members.size() >= 2)
            ++chordOnsets;
    }

    // The share counts onsets, not notes, so a thick chord weighs no more than a single note. With
    // ten onsets, seven chords give 0.7 and are still Mixed, eight are Chordal, and three are
    // still Melodic. hasChordOnsets is set by a single chord, so even Melodic input can carry a
    // chord list.
    const auto share = onsets.empty() ? 0.0 : (double) chordOnsets / (double) onsets.size();
    separation.hasChordOnsets = chordOnsets > 0;
    separation.kind = share > 0.7 ? InputKind::Chordal : (share > 0.3 ? InputKind::Mixed : InputKind::Melodic);
    return separation;
}

std::vector<VariationChord> MelodyVariationYAlgorithm::analyzeChordSegments (const std::vector<MidiNote>& chordNotes,
                                                                             int ticksPerQuarter)
{
    // Windows of two quarter notes: at 480 they are 960 ticks wide, and a note at 1000 belongs to
    // the window starting at 960. The minimum of 1 protects the division.
    const auto windowTicks = std::max (1, 2 * ticksPerQuarter);

    std::map<int, std::vector<const MidiNote*>> windows;
    for (const auto& note : chordNotes)
        windows[(note.startTick / windowTicks) * windowTicks].push_back (&note);

    std::vector<VariationChord> chords;
    for (const auto& [windowStart, members] : windows)
    {
        if (members.size() < 2)
            continue;

        // The lowest note of the window is taken as the root, and the longest note gives the
        // length. That length may reach past the window, and the chord starts at the window's
        // start even if its first note comes later.
        int lowest = members.front()->pitch;
        int longest = 0;
        for (const auto* note : members)
        {
            lowest = std::min (lowest, note->pitch);
            longest = std::max (longest, note->durationTicks);
        }

        std::array<bool, 12> present {};
        for (const auto* note : members)
            present[(size_t) pitchClassOf (note->pitch - lowest)] = true;

        // Intervals above the lowest note, with "Major" for whatever matches no test. Pitches 60,
        // 63, 67 give 0, 3, 7 and so "Minor"; the minor third is tested first, so it wins when
        // both thirds and the fifth are present.
        juce::String quality = "Major";
        if (present[3] && present[7])
            quality = "Minor";
        else if (present[4] && present[7])
            quality = "Major";
        else if (present[3] && present[6])
            quality = "Diminished";

        chords.push_back ({ pitchClassOf (lowest), quality, windowStart, longest });
    }
    return chords;
}

// Tries each tonic with each scale of the table and keeps the one whose tones cover the most note
// duration. Scales built from the same pitch classes cover the same amount, so ties are decided by
// the detector's key, then by the duration spent on the tonic, then by the first and last note. A
// tie that survives all three keeps the earlier candidate.
MelodyVariationYAlgorithm::KeyChoice MelodyVariationYAlgorithm::estimateKey (const std::vector<MidiNote>& notes)
{
    if (notes.empty())
        return {};

    // 64 bits, so that summing many long notes cannot overflow.
    std::array<juce::int64, 12> weight {};
    for (const auto& note : notes)
        weight[(size_t) pitchClassOf (note.pitch)] += note.durationTicks;

    // At 480 always: the tie-break must not depend on the file's resolution.
    const auto reference = detectKey (notes, 480);
    const auto first = pitchClassOf (notes.front().pitch);
    const auto last = pitchClassOf (notes.back().pitch);

    const auto isReference = [&reference] (int tonic, const juce::String& name) {
        return tonic == reference.tonic && name == reference.mode;
    };
    // Scores 0 to 2: a tonic on which the tune both starts and ends beats one that matches a
    // single end.
    const auto endpointMatches = [first, last] (int tonic) { return (tonic == first ? 1 : 0) + (tonic == last ? 1 : 0); };

    // Covered duration instead of its share of the total: the same order, without rounding.
    KeyChoice best;
    juce::int64 bestCovered = 0;

    for (int tonic = 0; tonic < 12; ++tonic)
    {
        for (const auto& [name, intervals] : scaleIntervalTable)
        {
            juce::int64 covered = 0;
            for (int pc = 0; pc < 12; ++pc)
                if (contains (intervals, (pc - tonic + 12) % 12))
                    covered += weight[(size_t) pc];

            bool preferred;
            const auto candidateIsReference = isReference (tonic, name);
            // The detector's key settles a tie only when exactly one of the two candidates is that
            // key; otherwise the tonic weights decide.
            if (candidateIsReference != isReference (best.tonic, best.scaleName))
                preferred = candidateIsReference;
            else if (weight[(size_t) tonic] == weight[(size_t) best.tonic])
                preferred = endpointMatches (tonic) > endpointMatches (best.tonic);
            else
                preferred = weight[(size_t) tonic] > weight[(size_t) best.tonic];

            if (covered > bestCovered || (covered == bestCovered && preferred))
            {
                best = { name, tonic };
                bestCovered = covered;
            }
        }
    }
    return best;
}

// Compares the first, last and middle note, the middle one by index rather than by time. The
// overall rise or fall is tested first: 60, 72, 64 is Ascending although it peaks in the middle,
// while 60, 64, 61 is an Arch. With two notes the middle is the last one, so neither Arch nor
// Valley can result.
MelodicContour MelodyVariationYAlgorithm::classifyContour (const std::vector<MidiNote>& notes)
{
    if (notes.size() < 2)
        return MelodicContour::Static;

    const auto a = notes.front().pitch;
    const auto b = notes.back().pitch;
    const auto m = notes[notes.size() / 2].pitch;

    if (a + 3 < b)
        return MelodicContour::Ascending;
    if (b < a - 3)
        return MelodicContour::Descending;
    if (m > a + 2 && m > b + 2)
        return MelodicContour::Arch;
    if (m < a - 2 && m < b - 2)
        return MelodicContour::Valley;
    return MelodicContour::Static;
}

// x matters for Mixed and Melodic input only: 0.4 gives "mixed_continuation" for the former and
// "melodic_development" for the latter. Chordal input is decided by chord length, style word and
// number of chords.
juce::String MelodyVariationYAlgorithm::selectStrategyName (const MelodyInputAnalysis& analysis, double x,
                                                            const juce::String& styleWord)
{
    switch (analysis.kind)
    {
        case InputKind::Chordal:
        {
            const auto continuationOrProgression = analysis.chords.size() >= 2 ? "chord_continuation" : "chord_progression";
            if (analysis.shortChords)
                return styleWord == "subtle" ? "sustained_chords" : continuationOrProgression;
            if (analysis.sustainedChords)
                return "chord_contour_aware";
            return continuationOrProgression;
        }
        case InputKind::Mixed:
            return x < 0.5 ? "mixed_continuation" : "melodic_development";
        case InputKind::Melodic:
        default:
            return x < 0.33 ? "melodic_answer" : "melodic_development";
    }
}

std::vector<MidiNote> MelodyVariationYAlgorithm::chooseStrategy (const std::vector<MidiNote>& notes,
                                                                 const MelodyInputAnalysis& analysis, SeededRandom& random,
                                                                 const juce::String& styleWord, bool preserveRhythm,
                                                                 int ticksPerQuarter, double intensity)
{
    using Melodic = MelodyVariationYMelodicStrategies;
    using Chords = MelodyVariationYChordStrategies;

    // Drawn even for chordal input, which ignores it, so that the strategy starts at the same
    // place in the random sequence whichever kind was found.
    const auto x = random.nextDouble();
    const auto name = selectStrategyName (analysis, x, styleWord);

    if (name == "melodic_answer")
        return Melodic::melodicAnswer (notes, analysis, random, preserveRhythm, intensity);
    if (name == "melodic_development")
        return Melodic::melodicDevelopment (notes, analysis, random, styleWord, preserveRhythm, intensity, ticksPerQuarter);
    if (name == "mixed_continuation")
        return Melodic::mixedContinuation (analysis, random, preserveRhythm, intensity);
    if (name == "sustained_chords")
        return Chords::sustainedChordsVariation (notes, analysis, random, ticksPerQuarter);
    if (name == "chord_contour_aware")
        return Chords::chordContourAwareVariation (notes, analysis, random, intensity);
    // Serves both "chord_continuation" and "chord_progression". A name added to selectStrategyName
    // without a branch above would end up here as well.
    return Chords::ChordVar (notes, intensity, random);
}

std::vector<MidiNote> MelodyVariationYAlgorithm::varyDrumTrack (const std::vector<MidiNote>& notes, SeededRandom& random,
                                                                const juce::String& styleWord, bool preserveRhythm)
{
    const auto keepProbability = styleWord == "subtle" ? 0.9 : (styleWord == "moderate" ? 0.7 : 0.5);
    const auto humaniseVelocity = [&random] (int velocity) {
        // Shifts by at most 15 either way. The lower limit is 1 because a MIDI note-on with
        // velocity 0 means note-off.
        return juce::jlimit (1, 127, velocity + (int) ((random.nextDouble() - 0.5) * 30.0));
    };

    std::vector<MidiNote> result;
    result.reserve (notes.size());
    for (auto note : notes)
    {
        if (! preserveRhythm)
        {
            // A draw of 0.25 drops the hit at "moderate" (limit 0.3) but keeps it at "subtle"
            // (limit 0.1). A dropped hit uses up one random number, a kept one three.
            if (random.nextDouble() <= 1.0 - keepProbability)
                continue;
            // At most 6 ticks either way, whatever the file's resolution, and not before tick 0.
            // Hits stay in input order in the result, so close ones can end up with their starts
            // out of order.
            note.startTick = std::max (0, note.startTick + (int) ((random.nextDouble() - 0.5) * 12.0));
        }
        note.velocity = humaniseVelocity (note.velocity);
        result.push_back (note);
    }
    return result;
}

// Moves a pitch to the nearest tone of the scale; of two equally near tones the one listed first
// in intervals wins. With C major listed from 0 upwards, 61 is one away from both 60 and 62 and
// becomes 60. An empty scale leaves the pitch alone.
int MelodyVariationYAlgorithm::snapToScale (int pitch, const std::vector<int>& intervals, int tonic)
{
    if (intervals.empty())
        return pitch;

    std::array<bool, 12> allowed {};
    int bestOffset = 0;
    int bestDistance = std::numeric_limits<int>::max();
    const auto pitchClass = pitchClassOf (pitch);

    for (auto interval : intervals)
    {
        const auto c = pitchClassOf (tonic + interval);
        allowed[(size_t) c] = true;

        // Turns the upward distance 0 ... 11 into a signed one, -6 ... 5: 11 semitones up becomes
        // 1 down, and a tritone goes down.
        auto d = pitchClassOf (c - pitchClass);
        if (d >= 6)
            d -= 12;
        if (std::abs (d) < bestDistance)
        {
            bestDistance = std::abs (d);
            bestOffset = d;
        }
    }

    // Beyond the MIDI range: the nearest allowed pitch inside it, searched from the edge.
    const auto result = (juce::int64) pitch + bestOffset;
    if (result > 127)
    {
        for (int p = 127; p >= 0; --p)
            if (allowed[(size_t) pitchClassOf (p)])
                return p;
    }
    if (result < 0)
    {
        for (int p = 0; p <= 127; ++p)
            if (allowed[(size_t) pitchClassOf (p)])
                return p;
    }
    return (int) result;
}

// Moves n places along the scale's list of intervals, which must lie in 0 ... 11 and ascend for a
// positive n to mean upwards. From 71 in C major, one step up leads from degree 6 round to degree
// 0.
int MelodyVariationYAlgorithm::stepInScale (int pitch, const std::vector<int>& intervals, int tonic, int n)
{
    if (intervals.empty())
        return pitch;

    const auto count = (int) intervals.size();
    const auto pitchClass = pitchClassOf (pitch);
    const auto rel = pitchClassOf (pitchClass - tonic);

    int degree = 0;
    const auto exact = std::find (intervals.begin(), intervals.end(), rel);
    if (exact != intervals.end())
    {
        degree = (int) (exact - intervals.begin());
    }
    else
    {
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < count; ++i)
        {
            // A pitch outside the scale starts from its nearest degree, measured around the
            // octave: 11 and 0 are 1 apart, not 11. Equal distances go to the lower index.
            const auto distance = std::abs (rel - intervals[(size_t) i]);
            const auto circular = std::min (distance, 12 - distance);
            if (circular < bestDistance)
            {
                bestDistance = circular;
                degree = i;
            }
        }
    }

    // A non-negative remainder, so that steps larger than the scale cannot index before it.
    const auto index = (((degree + n) % count) + count) % count;
    const auto c = pitchClassOf (tonic + intervals[(size_t) index]);
    const auto octave = pitch / 12;

    // A pitch class below the old one after stepping up means the octave was crossed: 71 plus one
    // step gives class 0 and therefore 72. Downwards it is the reverse, 60 minus one step giving
    // class 11 and 59. With n of 0 the octave stays.
    if (n >= 1 && c < pitchClass)
        return c + 12 * (octave + 1);
    if (n < 0 && c > pitchClass)
        return c + 12 * (octave - 1);
    return c + 12 * octave;
}
