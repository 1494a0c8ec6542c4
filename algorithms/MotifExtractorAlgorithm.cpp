/*
 * Finds melodic patterns that recur in a file and builds a new arrangement from the strongest
 * ones. Each variation reads the pitched notes, sorts them by start, collects repeated windows of
 * intervals and rhythm, shuffles the best and lays out the first two as A and B in a four-part
 * form, which is repeated and cut to the target length. The random source acts only on that
 * shuffle, so variations differ in which motifs take the two roles. Motif occurrences store
 * indices into the sorted note list, so the search and the arrangement must be given the same list
 * in the same order.
 */
#include "algorithms/MotifExtractorAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "theory/MusicUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace
{
    // The short name from this record also goes into the seed and the output path, so it is more
    // than a label.
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::motifExtractor); }

    // Applied to all notes and again to the melody line, which is shorter when chords are present.
    // The error text in generateVariation spells the number out and has to change with it.
    constexpr int minimumNotes = 6;

    MotifExtractorAlgorithm::RunSettings readSettings (const juce::var& parameters)
    {
        // A missing parameter leaves the default of RunSettings in place. Values are taken as they
        // come: the motif lengths are limited in findMotifs, and a bar count below 1 means that
        // the source sets the length.
        MotifExtractorAlgorithm::RunSettings settings;
        if (hasParameter (parameters, "arrangement"))
            settings.arrangement = parameters["arrangement"].toString();
        if (hasParameter (parameters, "maxMotifLength"))
            settings.maxMotifLength = (int) parameters["maxMotifLength"];
        if (hasParameter (parameters, "minMotifLength"))
            settings.minMotifLength = (int) parameters["minMotifLength"];
        if (hasParameter (parameters, "numBars"))
            settings.numBars = (int) parameters["numBars"];
        return settings;
    }

    juce::String joinNumbers (const std::vector<int>& values)
    {
        juce::StringArray parts;
        for (auto value : values)
            parts.add (juce::String (value));
        return parts.joinIntoString (",");
    }

    /** Stands in when nothing recurs: the first few notes of all voices, played once. */
    MotifExtractorAlgorithm::Motif makeFallbackMotif (const std::vector<MidiNote>& notes)
    {
        // Six notes give 4, twelve give 6, sixteen or more give 8. The caller has made sure of at
        // least six notes, so the first n exist.
        const auto n = juce::jlimit (4, 8, (int) notes.size() / 2);

        MotifExtractorAlgorithm::Motif motif;
        for (int i = 1; i < n; ++i)
        {
            motif.intervals.push_back (notes[(size_t) i].pitch - notes[(size_t) i - 1].pitch);
            motif.rhythm.push_back (notes[(size_t) i].startTick - notes[(size_t) i - 1].startTick);
        }
        motif.length = n;
        motif.occurrenceCount = 1;
        motif.coverage = n;
        motif.score = 0;
        // The note indices stay empty on purpose: placeMotifCopy then counts upward from index 0
        // in the note list itself, rather than following a melody line and adding its chord tones.
        motif.occurrences.push_back ({ 0, notes.front().startTick, notes.front().pitch, {} });
        return motif;
    }

    /** Keeps the motifs scoring at least three quarters of the best and puts them in the
        variation's own order (Fisher-Yates). */
    void keepStrongestInRandomOrder (std::vector<MotifExtractorAlgorithm::Motif>& motifs, SeededRandom& random)
    {
        if (motifs.size() < 2)
            return;

        // Relies on findMotifs having put the best score in front, so the cut must come before the
        // shuffle. A best score of 6 gives a threshold of 5, a best score of 8 gives 6.
        const auto threshold = (int) std::ceil (0.75 * motifs.front().score);
        motifs.erase (std::remove_if (motifs.begin(), motifs.end(),
                                      [threshold] (const auto& motif) { return motif.score < threshold; }),
                      motifs.end());

        if (motifs.size() < 2)
            return;

        // The order left here decides which motif becomes A and which B. A single motif returns
        // earlier without a draw.
        for (auto k = (int) motifs.size() - 1; k >= 1; --k)
            std::swap (motifs[(size_t) k], motifs[(size_t) random.nextInt (0, k)]);
    }

    /** The output length in ticks. A bar count too large for the tick range is held at its end
        rather than wrapped around. */
    int computeTargetLength (const MotifExtractorAlgorithm::RunSettings& settings, const std::vector<MidiNote>& sortedNotes, int q)
    {
        // A bar is taken as four quarter notes whatever the time signature: 2 bars at 480 ticks
        // give 3840. The cast on the first factor makes the whole product 64-bit.
        if (settings.numBars >= 1)
            return (int) std::min ((juce::int64) settings.numBars * 4 * q, (juce::int64) std::numeric_limits<int>::max());

        // This is the note that starts last; one that began earlier and rings longer does not
        // extend the result. An end below 1 falls back to one bar.
        const auto& last = sortedNotes.back();
        const auto end = (juce::int64) last.startTick + last.durationTicks;
        return end < 1 ? 4 * q : (int) std::min (end, (juce::int64) std::numeric_limits<int>::max());
    }
}

juce::String MotifExtractorAlgorithm::getId() const { return entry().id; }
juce::String MotifExtractorAlgorithm::getName() const { return entry().displayName; }
juce::String MotifExtractorAlgorithm::getShortName() const { return entry().shortName; }
juce::String MotifExtractorAlgorithm::getDescription() const { return entry().description; }
int MotifExtractorAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool MotifExtractorAlgorithm::getFlagTrait() const { return entry().flagTrait; }

void MotifExtractorAlgorithm::process (std::vector<AlgorithmResult>& results,
                                       const juce::File& sourceFile,
                                       const juce::File& outputFolder,
                                       const AlgorithmParams& params,
                                       int variationCount)
{
    // The list is refilled from scratch, and a count of zero or less leaves it empty.
    results.clear();
    const auto settings = readSettings (params.parameters);

    PluginLogger::getInstance().debug ("MotifExtractor: Processing " + sourceFile.getFileName()
                                       + " arrangement=" + settings.arrangement
                                       + " minLength=" + juce::String (settings.minMotifLength)
                                       + " maxLength=" + juce::String (settings.maxMotifLength)
                                       + " variations=" + juce::String (variationCount));

    for (int i = 0; i < variationCount; ++i)
    {
        // Each variation has its own source, seeded from path, short name and index, so it does
        // not depend on the draws of the variations before it.
        SeededRandom random (makeAlgorithmSeed (sourceFile.getFullPathName(), entry().shortName, (juce::uint32) i));

        AlgorithmResult result;
        generateVariation (result, sourceFile, outputFolder, settings, random);
        // Set after generateVariation, which puts the arrangement's name there on success; with
        // several variations the numbered name replaces it. The result is added whether or not the
        // variation succeeded.
        if (variationCount > 1)
            result.name = "Motif" + juce::String (i + 1);
        results.push_back (std::move (result));
    }
}

void MotifExtractorAlgorithm::generateVariation (AlgorithmResult& result, const juce::File& sourceFile, const juce::File& outputFolder,
                                                 const RunSettings& settings, SeededRandom& random)
{
    // The callback returns an error text, and an empty one means success. Each early return
    // therefore ends the variation with its message before anything is written.
    AlgorithmVariation::run (result, sourceFile, { "MotifExtractor" }, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto q = input.ticksPerQuarter;

        // Drum notes make no motif of pitches.
        auto notes = AlgorithmVariation::readPitchedNotes (input.midi, q);
        if (notes.empty())
            return juce::String (AlgorithmVariation::noPitchedNotes);

        // Stable, so that one input always gives one melody line and one set of note indices.
        std::stable_sort (notes.begin(), notes.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
        if ((int) notes.size() < minimumNotes)
            return juce::String ("Not enough notes for motif extraction (minimum 6 required)");

        // Must follow the sort, since the melody line groups neighbours that share a start tick.
        auto motifs = findMotifs (notes, settings.minMotifLength, settings.maxMotifLength, q);
        if (motifs.empty())
            motifs.push_back (makeFallbackMotif (notes));

        keepStrongestInRandomOrder (motifs, random);
        // Done after the shuffle, so the motifs that survive the limit can differ between
        // variations. A negative limit counts as zero and ends in the "Failed to generate"
        // message.
        if ((int) motifs.size() > settings.maxMotifs)
            motifs.resize ((size_t) std::max (0, settings.maxMotifs));

        const auto targetLength = computeTargetLength (settings, notes, q);

        NoteTrack arranged;
        arranged.notes = buildArrangement (motifs, notes, parseArrangementType (settings.arrangement), targetLength, q);
        if (arranged.notes.empty())
            return juce::String ("Failed to generate arranged motifs");
        arranged.lengthTicks = targetLength;
        // The source's resolution is kept, so copied ticks need no conversion.
        arranged.ticksPerQuarter = q;

        juce::MidiFile output;
        output.setTicksPerQuarterNote (q);
        output.addTrack (toJuce (arranged));

        const auto sourceName = afterLastBackslash (sourceFile);
        const auto target = makeOutputMidiPath (outputFolder, sourceName, entry().shortName, "1");
        const auto error = AlgorithmVariation::writeOutput (output, target, r);
        if (error.isEmpty())
            r.name = settings.arrangement;
        return error;
    });
}

MotifExtractorAlgorithm::ArrangementType MotifExtractorAlgorithm::parseArrangementType (const juce::String& text)
{
    // Matching is by part of the text and the first hit wins: a text with both "ABAB" and "Call"
    // is Alternating. Anything unknown, the empty text included, becomes Sequential.
    const auto has = [&text] (const char* word) { return text.containsIgnoreCase (word); };

    if (has ("Alternating") || has ("ABAB"))
        return ArrangementType::Alternating;
    if (has ("Call") || has ("AABA"))
        return ArrangementType::CallResponse;
    if (has ("Progressive") || has ("ABCD"))
        return ArrangementType::Progressive;
    return ArrangementType::Sequential;
}

juce::String MotifExtractorAlgorithm::makeMotifKey (const std::vector<int>& intervals, const std::vector<int>& rhythm)
{
    // Intervals 2, -1 with gaps 240, 240 give "P:2,-1_R:240,240". The separators do not occur in
    // numbers, so two windows share a key only if both lists are equal.
    return "P:" + joinNumbers (intervals) + "_R:" + joinNumbers (rhythm);
}

// Takes the highest note of each start tick and returns indices, not notes. It needs the list
// sorted by start, and groups only exact matches: a chord spread over several ticks gives several
// melody notes.
std::vector<int> MotifExtractorAlgorithm::extractMelodyLine (const std::vector<MidiNote>& notes)
{
    std::vector<int> melody;
    for (size_t i = 0; i < notes.size();)
    {
        auto top = i;
        auto j = i + 1;
        // A strict comparison, so of two equal top pitches the earlier one stays. Pitches 60, 64,
        // 67 on tick 0 and 62 on tick 480 give the indices 2 and 3.
        for (; j < notes.size() && notes[j].startTick == notes[i].startTick; ++j)
            if (notes[j].pitch > notes[top].pitch)
                top = j;

        melody.push_back ((int) top);
        i = j;
    }
    return melody;
}

bool MotifExtractorAlgorithm::isContainedIn (const Motif& inner, const Motif& outer)
{
    const auto innerSize = inner.intervals.size();
    // Besides ruling out an inner motif that is too long, this ensures that both rhythms are as
    // long as their intervals, so the comparisons below stay within the lists.
    if (innerSize > outer.intervals.size() || inner.rhythm.size() != innerSize || outer.rhythm.size() != outer.intervals.size())
        return false;

    for (size_t offset = 0; offset + innerSize <= outer.intervals.size(); ++offset)
    {
        // Intervals and rhythm must match at the same offset: 2, 2 lies within 0, 2, 2 at offset 1
        // only if the two gaps there agree as well.
        if (std::equal (inner.intervals.begin(), inner.intervals.end(), outer.intervals.begin() + (std::ptrdiff_t) offset)
            && std::equal (inner.rhythm.begin(), inner.rhythm.end(), outer.rhythm.begin() + (std::ptrdiff_t) offset))
            return true;
    }
    return false;
}

bool MotifExtractorAlgorithm::compareMotifs (const Motif& a, const Motif& b)
{
    if (a.score != b.score)
        return a.score > b.score;
    // For motifs from findMotifs coverage is score plus length, so at equal score the longer one
    // wins: 2 times 6 notes and 3 times 3 notes both score 6, but cover 12 and 9.
    if (a.coverage != b.coverage)
        return a.coverage > b.coverage;

    const auto firstTick = [] (const Motif& m) { return m.occurrences.empty() ? 0 : m.occurrences.front().startTick; };
    return firstTick (a) < firstTick (b);
}

std::vector<MotifExtractorAlgorithm::Motif> MotifExtractorAlgorithm::findMotifs (const std::vector<MidiNote>& notes, int minLength,
                                                                                 int maxLength, int ticksPerQuarter)
{
    if ((int) notes.size() < minimumNotes)
        return {};

    const auto melody = extractMelodyLine (notes);
    const auto m = (int) melody.size();
    // Chords shrink the line: six notes in two triads leave two melody notes, too few to search.
    if (m < minimumNotes)
        return {};

    // Both lists are one shorter than the melody; entry j leads from melody note j to j + 1. Gaps
    // are above zero, since each melody note has its own start tick.
    std::vector<int> intervals, gaps;
    for (int j = 1; j < m; ++j)
    {
        const auto& note = notes[(size_t) melody[(size_t) j]];
        const auto& previous = notes[(size_t) melody[(size_t) j - 1]];
        intervals.push_back (note.pitch - previous.pitch);
        gaps.push_back (note.startTick - previous.startTick);
    }

    struct Windows
    {
        std::vector<int> intervals;
        std::vector<int> rhythm;
        std::vector<MotifOccurrence> occurrences;
    };

    // Ordered by key, so that candidates of equal rank always come out in one order.
    std::map<juce::String, Windows> windowsByKey;
    // A 32nd note, 60 ticks at 480 per quarter. Below 8 ticks per quarter it is 0, and the gaps
    // are then compared unrounded.
    const auto grid = ticksPerQuarter / 8;

    // The lengths count intervals, not notes: a maximum of 4 allows motifs of five notes. The
    // limits keep k at 1 or above and within the melody, whatever the settings say.
    for (int k = std::max (minLength, 1); k <= std::min (maxLength, m - 1); ++k)
    {
        for (int l = 0; l <= (m - 1) - k; ++l)
        {
            std::vector<int> windowIntervals (intervals.begin() + l, intervals.begin() + l + k);
            std::vector<int> windowRhythm (gaps.begin() + l, gaps.begin() + l + k);
            if (grid >= 1)
                for (auto& gap : windowRhythm)
                    gap = (int) std::round ((double) gap / grid) * grid;

            auto& windows = windowsByKey[makeMotifKey (windowIntervals, windowRhythm)];
            // Only the first window of a key hands over its lists, which are the same for later
            // ones. The key is built before this move empties them.
            if (windows.occurrences.empty())
            {
                windows.intervals = std::move (windowIntervals);
                windows.rhythm = std::move (windowRhythm);
            }
            const auto& first = notes[(size_t) melody[(size_t) l]];
            windows.occurrences.push_back ({ l, first.startTick, first.pitch, {} });
        }
    }

    std::vector<Motif> candidates;
    for (auto& [key, windows] : windowsByKey)
    {
        // A pattern that stays on one pitch has no melodic shape and is left out, however often it
        // recurs.
        if (std::all_of (windows.intervals.begin(), windows.intervals.end(), [] (int interval) { return interval == 0; }))
            continue;

        // The selection below keeps the earliest window of each overlapping group, so it depends
        // on this order.
        std::stable_sort (windows.occurrences.begin(), windows.occurrences.end(), [] (const auto& a, const auto& b) {
            return a.melodyIndex != b.melodyIndex ? a.melodyIndex < b.melodyIndex : a.startTick < b.startTick;
        });

        const auto k = (int) windows.intervals.size();
        const auto length = k + 1;

        Motif motif;
        for (const auto& occurrence : windows.occurrences)
        {
            const auto overlaps = std::any_of (motif.occurrences.begin(), motif.occurrences.end(), [&] (const auto& taken) {
                // Windows this close share at least one melody note. With three notes per window
                // and starts 0, 2 and 3, the one at 0 is taken, 2 is refused because of the shared
                // note, and 3 is taken.
                return std::abs (occurrence.melodyIndex - taken.melodyIndex) < length;
            });
            if (! overlaps)
                motif.occurrences.push_back (occurrence);
        }
        // Checked after overlaps are gone, so a figure that only repeats into itself does not
        // count as recurring.
        if (motif.occurrences.size() < 2)
            continue;

        // A complete index list, one more entry than there are intervals, is what tells
        // placeMotifCopy to bring the chord tones along.
        for (auto& occurrence : motif.occurrences)
            for (int p = 0; p <= k; ++p)
                occurrence.noteIndices.push_back (melody[(size_t) (occurrence.melodyIndex + p)]);

        motif.intervals = windows.intervals;
        motif.rhythm = windows.rhythm;
        motif.length = length;
        motif.occurrenceCount = (int) motif.occurrences.size();
        motif.coverage = motif.length * motif.occurrenceCount;
        // Counts the notes in the repeats after the first: three occurrences of four notes score 8
        // and cover 12.
        motif.score = (motif.occurrenceCount - 1) * motif.length;
        candidates.push_back (std::move (motif));
    }

    // Every candidate is tested against all the others, dropped ones included.
    std::vector<Motif> kept;
    for (const auto& a : candidates)
    {
        // A shorter motif goes only if a longer one contains it and occurs at least as often.
        // Three notes heard twice inside five notes heard twice are dropped; heard four times,
        // they stay. The strict length test also keeps a motif from ruling itself out.
        const auto isSubMotif = std::any_of (candidates.begin(), candidates.end(), [&a] (const Motif& b) {
            return b.length > a.length && a.occurrenceCount <= b.occurrenceCount && isContainedIn (a, b);
        });
        if (! isSubMotif)
            kept.push_back (a);
    }

    // The best must come first for the threshold in keepStrongestInRandomOrder; full ties stay in
    // key order.
    std::stable_sort (kept.begin(), kept.end(), compareMotifs);
    return kept;
}

int MotifExtractorAlgorithm::getMotifSpanTicks (const Motif& motif, int ticksPerQuarter)
{
    // The gaps reach only to the start of the last note, so a quarter note is added for it: 240,
    // 240, 480 at 480 per quarter give 1440.
    juce::int64 span = ticksPerQuarter;
    for (auto gap : motif.rhythm)
        span += gap;
    // The lower limit of 1 keeps the repeat loop in buildArrangement moving forward.
    return (int) juce::jlimit ((juce::int64) 1, (juce::int64) std::numeric_limits<int>::max(), span);
}

std::vector<MidiNote> MotifExtractorAlgorithm::placeMotifCopy (const Motif& motif, const std::vector<MidiNote>& notes,
                                                               int targetPitch, int targetTick)
{
    if (motif.occurrences.empty() || motif.occurrences.front().melodyIndex < 0)
        return {};

    // The copy is made from the first occurrence, with its own timing, velocities and lengths; the
    // others only counted towards the score.
    const auto& occurrence = motif.occurrences.front();
    const auto numNotes = (int) notes.size();
    const auto firstIndex = occurrence.noteIndices.empty() ? occurrence.melodyIndex : occurrence.noteIndices.front();
    if (firstIndex < 0 || firstIndex >= numNotes)
        return {};

    // The motif's first note is the anchor: it lands on the target pitch and tick, and the rest
    // keep their distance from it.
    const auto firstTick = notes[(size_t) firstIndex].startTick;
    const auto firstPitch = notes[(size_t) firstIndex].pitch;
    // True for motifs from findMotifs. The fallback motif has no index list and is copied as a
    // plain run of notes from its first index.
    const auto withChords = (int) occurrence.noteIndices.size() == motif.length;

    std::vector<MidiNote> placed;
    std::set<int> used;
    auto copy = [&] (int index) {
        if (! used.insert (index).second)
            return;
        auto note = notes[(size_t) index];
        // With the anchor on tick 960 and a target of 1920, a note on tick 1200 goes to 2160.
        note.startTick = note.startTick - firstTick + targetTick;
        // A transposed copy stays on the keyboard, an octave lower where it would leave it.
        note.pitch = foldIntoKeyboard (note.pitch - firstPitch + targetPitch);
        placed.push_back (note);
    };

    for (int position = 0; position < motif.length; ++position)
    {
        const auto index = withChords ? occurrence.noteIndices[(size_t) position] : occurrence.melodyIndex + position;
        if (index < 0 || index >= numNotes)
            break;

        if (! withChords)
        {
            copy (index);
            continue;
        }

        // The chord tones on the melody note's channel come along; notes is sorted by start.
        const auto& melodyNote = notes[(size_t) index];
        const auto byStart = [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; };
        // Finds the notes on the melody note's tick by binary search, which works only while the
        // list is sorted by the same comparison. Notes on other channels are passed over, so an
        // accompaniment there is not copied.
        const auto range = std::equal_range (notes.begin(), notes.end(), melodyNote, byStart);
        for (auto it = range.first; it != range.second; ++it)
            if (it->channel == melodyNote.channel)
                copy ((int) (it - notes.begin()));
    }
    return placed;
}

std::vector<MidiNote> MotifExtractorAlgorithm::buildArrangement (const std::vector<Motif>& motifs, const std::vector<MidiNote>& notes,
                                                                 ArrangementType type, int targetLengthTicks, int ticksPerQuarter)
{
    if (motifs.empty())
        return {};

    const auto& a = motifs[0];
    const auto* b = motifs.size() >= 2 ? &motifs[1] : nullptr;
    const auto pitchA = a.occurrences.empty() ? 60 : a.occurrences.front().pitch;
    // Each motif starts from its own original pitch, so B keeps its register relative to A.
    // Without a B this falls back to A's pitch and is not used.
    const auto pitchB = b != nullptr && ! b->occurrences.empty() ? b->occurrences.front().pitch : pitchA;

    struct Copy
    {
        bool isB;
        int transpose;
    };
    std::vector<Copy> form;
    // Copies of B appear only where a second motif exists, so the pointer is not followed when it
    // is null. A lone motif gets its contrast from transposition in semitones, except in the
    // sequential form, which repeats it unchanged.
    switch (type)
    {
        case ArrangementType::Alternating:
            form = b != nullptr ? std::vector<Copy> { { false, 0 }, { true, 0 }, { false, 0 }, { true, 0 } }
                                : std::vector<Copy> { { false, 0 }, { false, 5 }, { false, 0 }, { false, -5 } };
            break;
        case ArrangementType::CallResponse:
            form = b != nullptr ? std::vector<Copy> { { false, 0 }, { false, 0 }, { true, 0 }, { false, 0 } }
                                : std::vector<Copy> { { false, 0 }, { false, 0 }, { false, 7 }, { false, 0 } };
            break;
        case ArrangementType::Progressive:
            form = b != nullptr ? std::vector<Copy> { { false, 0 }, { true, 0 }, { false, 5 }, { true, 7 } }
                                : std::vector<Copy> { { false, 0 }, { false, 5 }, { false, 7 }, { false, 12 } };
            break;
        case ArrangementType::Sequential:
        default:
            form = b != nullptr ? std::vector<Copy> { { false, 0 }, { false, 0 }, { true, 0 }, { true, 0 } }
                                : std::vector<Copy> { { false, 0 }, { false, 0 }, { false, 0 }, { false, 0 } };
            break;
    }

    std::vector<MidiNote> arranged;
    juce::int64 position = 0;
    for (const auto& copy : form)
    {
        const auto& motif = copy.isB ? *b : a;
        const auto basePitch = copy.isB ? pitchB : pitchA;
        const auto placed = placeMotifCopy (motif, notes, basePitch + copy.transpose,
                                            (int) std::min (position, (juce::int64) std::numeric_limits<int>::max()));
        arranged.insert (arranged.end(), placed.begin(), placed.end());
        // The next copy starts one span later, whatever the last note's length, so a long final
        // note may sound into it. The sum is 64-bit, since four spans can exceed the int range.
        position += getMotifSpanTicks (motif, ticksPerQuarter);
    }

    const auto cycleTicks = position;   // at least four ticks: every span is at least one
    if (! arranged.empty() && cycleTicks < targetLengthTicks)
    {
        // A separate copy, because adding to the list while walking through it would invalidate
        // the iterators.
        const auto cycle = arranged;
        // Whole cycles are added until the target is covered: a cycle of 5760 and a target of
        // 15360 give repeats at 5760 and 11520, and the excess is cut below.
        for (auto shift = cycleTicks; shift < targetLengthTicks; shift += cycleTicks)
            for (auto note : cycle)
            {
                note.startTick = (int) std::min ((juce::int64) note.startTick + shift, (juce::int64) std::numeric_limits<int>::max());
                arranged.push_back (note);
            }
    }

    // Also needed when a single cycle is longer than the target. With a target of 3840, a note of
    // 480 ticks on 3600 is cut to 240, and one that starts at or after 3840 is marked for removal
    // with length 0.
    for (auto& note : arranged)
    {
        if (note.startTick >= targetLengthTicks)
            note.durationTicks = 0;
        else if ((juce::int64) note.startTick + note.durationTicks > targetLengthTicks)
            note.durationTicks = targetLengthTicks - note.startTick;
    }
    // Takes out the marked notes and any that had no length in the source. If nothing is left, the
    // caller reports an error instead of writing a file.
    arranged.erase (std::remove_if (arranged.begin(), arranged.end(), [] (const MidiNote& n) { return n.durationTicks <= 0; }),
                    arranged.end());
    return arranged;
}
