/*
 * Turns the chords of a MIDI file into acid bass lines, one output file per variation. process
 * reads settings and chord segments once, then gives each variation its own seeded random source.
 * Within a variation each melodic track passes through the same chain: chords, onsets, a phrase of
 * notes, slides, accents, tiling. One random source runs through that chain and on to the next
 * track, so adding or reordering a draw changes what is generated after it for the same seed.
 */
#include "algorithms/AcidBassAlgorithm.h"

#include "algorithms/AcidPatternMelody.h"
#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/TickResolution.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "theory/ChordProgression.h"
#include "theory/ChordSegment.h"
#include "theory/MusicTables.h"

#include <algorithm>
#include <limits>
#include <set>

namespace
{
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::acidBass); }

    constexpr juce::uint64 variationSeedStep = 0x9E3779B97F4A7C15ull;

    int limitToInt (juce::int64 value)
    {
        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
    }

    // The end tick is exclusive, so a tick on the border of two adjoining chords belongs to the
    // later one. Where chords overlap, the first in the list wins; a gap gives nullptr.
    const ChordSpan* findChordAt (const std::vector<ChordSpan>& chords, int tick)
    {
        for (const auto& chord : chords)
            if (chord.startTick <= tick && tick < chord.endTick)
                return &chord;
        return nullptr;
    }
}

juce::String AcidBassAlgorithm::getId() const { return entry().id; }
juce::String AcidBassAlgorithm::getName() const { return entry().displayName; }
juce::String AcidBassAlgorithm::getShortName() const { return entry().shortName; }
juce::String AcidBassAlgorithm::getDescription() const { return entry().description; }
int AcidBassAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool AcidBassAlgorithm::getFlagTrait() const { return entry().flagTrait; }

AcidBassSettings AcidBassAlgorithm::readSettings (const juce::var& parameters)
{
    AcidBassSettings settings;
    if (hasParameter (parameters, "melodySource"))
        settings.melodySource = parameters["melodySource"].toString();
    if (hasParameter (parameters, "accentPattern"))
        settings.accentPattern = parameters["accentPattern"].toString();
    if (hasParameter (parameters, "slideAmount"))
        settings.slideAmount = (int) parameters["slideAmount"];
    if (hasParameter (parameters, "noteDensity"))
        settings.noteDensity = parameters["noteDensity"].toString().getDoubleValue();
    return settings;
}

void AcidBassAlgorithm::process (std::vector<AlgorithmResult>& results,
                                 const juce::File& sourceFile,
                                 const juce::File& outputFolder,
                                 const AlgorithmParams& params,
                                 int variationCount)
{
    results.clear();

    const auto settings = readSettings (params.parameters);
    PluginLogger::getInstance().debug ("AcidBass: Processing " + afterLastBackslash (sourceFile) + " melody=" + settings.melodySource
                                       + " accent=" + settings.accentPattern + " slide=" + juce::String (settings.slideAmount) + "%"
                                       + " density=" + formatTwoDecimals (settings.noteDensity)
                                       + " variations=" + juce::String (variationCount));

    const auto chords = readPrecomputedChords (params.parameters);
    // Set before the loop because findChords reads both members for each melodic track. Assigning
    // them on every run also drops the segments of the run before.
    chordSegments = chords.segments;
    chordTempo = chords.chordTempo;
    if (params.parameters["precomputedChords"].isArray())
        PluginLogger::getInstance().debug ("AcidBass: Loaded " + juce::String ((int) chordSegments.size()) + " precomputed chord segments");

    // Shared by every variation and track of this run, so that they take different motifs.
    juce::StringArray usedPatternNames;

    for (int i = 0; i < variationCount; ++i)
    {
        // Seed 0 stands for no seed. With seed 5, variation 0 keeps 5, since 0 times the step is
        // 0, and variation 1 gets 0x9E3779B97F4A7C10.
        const auto seed = params.seed != 0 ? (juce::uint64) params.seed ^ ((juce::uint64) i * variationSeedStep)
                                           : makeAlgorithmSeed (sourceFile.getFullPathName(), entry().shortName, (juce::uint32) i);
        SeededRandom random (seed);

        auto result = generateVariation (sourceFile, outputFolder, settings, random, usedPatternNames);
        if (variationCount > 1)
            result.name = "Acid" + juce::String (i + 1);
        results.push_back (std::move (result));
    }
}

AlgorithmResult AcidBassAlgorithm::generateVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                                      const AcidBassSettings& settings, SeededRandom& random,
                                                      juce::StringArray& usedNames)
{
    AlgorithmResult result;
    result.name = "Acid";

    // A sixteenth of 0 ticks would leave the onset top-up looping forever.
    AlgorithmVariation::Rules rules { "AcidBass" };
    rules.minimumTicksPerQuarter = TickResolution::minimumTicksPerQuarter;
    rules.unsupportedMessage = TickResolution::unsupportedMessage;

    AlgorithmVariation::run (result, sourceFile, rules, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto ppq = input.ticksPerQuarter;
        const auto output = transformEachTrack (input.midi, ppq, [&] (const juce::MidiMessageSequence& track, int) {
            return transformTrack (track, ppq, settings, random, usedNames);
        });

        const auto target = makeOutputMidiPath (outputFolder, afterLastBackslash (sourceFile), entry().shortName, "Acid");
        const auto error = AlgorithmVariation::writeOutput (output, target, r);
        if (error.isEmpty())
            PluginLogger::getInstance().debug ("AcidBass: Created " + target.getFileName());
        return error;
    });
    return result;
}

juce::MidiMessageSequence AcidBassAlgorithm::transformTrack (const juce::MidiMessageSequence& track, int ppq,
                                                             const AcidBassSettings& settings, SeededRandom& random,
                                                             juce::StringArray& usedNames)
{
    auto noteTrack = fromJuce (track, ppq);
    // Returning before any draw means a copied track does not shift the random sequence of the
    // others. It also guarantees findChords a first note for its fallback.
    if (noteTrack.hasDrumChannel || noteTrack.notes.empty())
        return track;

    const auto barTicks = (juce::int64) 4 * ppq;
    // Rounds the length up to whole bars, in 64 bits: at 480 ticks per quarter a bar has 1920, so
    // 5000 gives (5000 + 1919) / 1920 = 3 bars, or 5760 ticks.
    const auto totalTicks = limitToInt (barTicks * ((noteTrack.lengthTicks + barTicks - 1) / barTicks));
    const auto phraseTicks = limitToInt (barTicks * settings.phraseLengthBars);

    const auto chords = findChords (noteTrack, ppq, totalTicks);
    const auto onsets = buildRhythmOnsets (chords, settings, ppq, random);

    auto phrase = settings.melodySource == "Patterns"
                      ? AcidPatternMelody::generate (onsets, chords, settings, ppq, random, usedNames)
                      : generateRandomNotes (onsets, chords, buildPitchPool (chords, settings), settings, ppq, random);

    // applySlides measures the distance to the following element, so the notes must be in start
    // order; the stable sort keeps notes with equal starts in the order they were generated.
    std::stable_sort (phrase.begin(), phrase.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
    applySlides (phrase, settings.slideAmount, random);
    // Accents come before tiling, so that each repeat copies them and its velocity change is
    // applied on top.
    applyAccents (phrase, settings.accentPattern, ppq);

    noteTrack.notes = tilePhrase (phrase, phraseTicks, totalTicks, random);
    noteTrack.lengthTicks = totalTicks;
    return toJuce (noteTrack);
}

std::vector<ChordSpan> AcidBassAlgorithm::findChords (const NoteTrack& track, int ppq, int totalTicks) const
{
    std::vector<ChordSpan> chords;
    auto& logger = PluginLogger::getInstance();

    // Segments from the caller win over detection and serve all tracks alike. Their ticks are not
    // limited to this track's length; buildRhythmOnsets clips them to the phrase.
    if (! chordSegments.empty())
    {
        for (const auto& segment : chordSegments)
            chords.push_back ({ segment.root, segment.type, precomputedChordTick (segment.startTime, chordTempo, ppq),
                                precomputedChordTick (segment.endTime, chordTempo, ppq) });
        logger.debug ("AcidBass: Using " + juce::String ((int) chords.size()) + " precomputed chord segments");
    }
    else if (isChordProgression (track.notes, ppq))
    {
        chords = detectChordSpans (track.notes, ppq, totalTicks);
        logger.debug ("AcidBass: Input detected as chords, found " + juce::String ((int) chords.size()) + " chords");
    }
    else
    {
        chords = inferChordsPerBar (track.notes, ppq, totalTicks);
        logger.debug ("AcidBass: Input detected as melody, inferred " + juce::String ((int) chords.size()) + " chords");
    }

    // Guarantees at least one chord to the later steps. A first note of 45 gives root 45 % 12 = 9
    // over the whole track; both melody sources read only the roots, so the type does not shape
    // the line.
    if (chords.empty())
        chords.push_back ({ track.notes.front().pitch % 12, "Major", 0, totalTicks });
    return chords;
}

std::vector<int> AcidBassAlgorithm::buildRhythmOnsets (const std::vector<ChordSpan>& chords, const AcidBassSettings& settings,
                                                       int ppq, SeededRandom& random)
{
    const auto sixteenth = (juce::int64) ppq / 4;
    const auto barTicks = (juce::int64) 4 * ppq;
    const auto phraseTicks = barTicks * settings.phraseLengthBars;

    std::vector<int> onsets;
    if (sixteenth <= 0 || phraseTicks <= 0)
        return onsets;

    for (const auto& chord : chords)
    {
        if (chord.startTick >= phraseTicks)
            continue;

        onsets.push_back (chord.startTick);
        // Counts the sixteenths after the start that still have a full sixteenth before the end.
        // At 480 ticks per quarter a chord from 2880 to 5760 is cut at 3840, which leaves 960 /
        // 120 - 1 = 7 steps. A chord shorter than two sixteenths gets 0 or less and adds its start
        // alone.
        const auto steps = (std::min (phraseTicks, (juce::int64) chord.endTick) - chord.startTick) / sixteenth - 1;
        for (juce::int64 k = 1; k <= steps; ++k)
        {
            const auto tick = chord.startTick + k * sixteenth;
            if (settings.noteDensity > random.nextDouble() && tick < phraseTicks)
                onsets.push_back ((int) tick);
        }
    }

    // At least 32 distinct sixteenths fit in the phrase, so finding the few missing ones ends quickly.
    const auto wanted = (size_t) std::max<juce::int64> (0, 2 * (phraseTicks / barTicks));
    const auto slots = phraseTicks / sixteenth;
    while (onsets.size() < wanted)
    {
        // The cast drops the fraction to get a slot number: of 32 slots, a draw of 0.52 gives
        // 16.64, so slot 16 and tick 1920. These ticks count from the phrase's start, the chord
        // steps above from their chord's start.
        const auto tick = (int) (sixteenth * (juce::int64) (random.nextDouble() * (double) slots));
        if (std::find (onsets.begin(), onsets.end(), tick) == onsets.end())
            onsets.push_back (tick);
    }

    std::sort (onsets.begin(), onsets.end());
    return onsets;
}

std::vector<int> AcidBassAlgorithm::buildPitchPool (const std::vector<ChordSpan>& chords, const AcidBassSettings& settings)
{
    // The set removes duplicates and sorts: roots 0 and 5 insert 0, 7, 5 and 0, which leaves 0, 5,
    // 7 and, in octave 2, the pitches 24, 29, 31.
    std::set<int> pitchClasses;
    for (const auto& chord : chords)
    {
        pitchClasses.insert (chord.root);
        pitchClasses.insert ((chord.root + 7) % 12);
    }

    std::vector<int> pool;
    int taken = 0;
    for (auto pitchClass : pitchClasses)
    {
        // Counts the classes looked at, not the pitches kept, so a class rejected by the range
        // check still uses up a place.
        if (taken++ >= settings.pitchPoolSize)
            break;
        const auto pitch = settings.baseOctave * 12 + pitchClass;
        if (pitch >= AcidBassSettings::lowestPitch && pitch <= AcidBassSettings::highestPitch)
            pool.push_back (pitch);
    }
    return pool;
}

std::vector<MidiNote> AcidBassAlgorithm::generateRandomNotes (const std::vector<int>& onsetTicks, const std::vector<ChordSpan>& chords,
                                                              const std::vector<int>& pitchPool, const AcidBassSettings& settings,
                                                              int ppq, SeededRandom& random)
{
    const auto sixteenth = ppq / 4;
    std::vector<MidiNote> notes;
    notes.reserve (onsetTicks.size());

    for (auto tick : onsetTicks)
    {
        const auto* chord = findChordAt (chords, tick);
        const auto r1 = random.nextDouble();

        int pitch = 0;
        bool chordTone = false;
        if (chord != nullptr)
        {
            // A chance from 0.5 to 0.9, new for each note: r1 = 0.5 gives 0.7. When the next draw
            // is not below it, chordTone stays false and the pool supplies the pitch although a
            // chord sounds.
            const auto chordToneChance = r1 * 0.4 + 0.5;
            if (chordToneChance > random.nextDouble())
            {
                chordTone = true;
                // The root gets a chance from 0.3 to 0.7, the fifth the rest. In octave 2, root 9
                // gives 33 and its fifth, (9 + 7) % 12 = 4, gives 28, so the fifth can lie below
                // the root.
                const auto rootChance = random.nextDouble() * 0.4 + 0.3;
                const auto pitchClass = rootChance > random.nextDouble() ? chord->root % 12 : (chord->root + 7) % 12;
                pitch = AcidBassSettings::foldIntoRegister (settings.baseOctave * 12 + pitchClass);
            }
        }

        if (! chordTone)
            pitch = pitchPool.empty() ? 36 : pitchPool[(size_t) (random.nextDouble() * (double) pitchPool.size())];

        // From one sixteenth to just under two: with 120 ticks, a draw of 0.5 gives 180.
        // applySlides later fits this to the real gap.
        const auto duration = sixteenth + (int) (random.nextDouble() * sixteenth);
        const auto velocity = 85 + (int) (15.0 * random.nextDouble());
        notes.push_back ({ pitch, tick, duration, velocity, 0 });
    }

    return notes;
}

void AcidBassAlgorithm::applySlides (std::vector<MidiNote>& notes, int slideAmount, SeededRandom& random)
{
    if (notes.empty())
        return;

    const auto slideChance = slideAmount / 100.0;
    for (size_t i = 0; i + 1 < notes.size(); ++i)
    {
        auto& note = notes[i];
        const auto gap = notes[i + 1].startTick - note.startTick;
        // One tick of overlap makes the tie: a gap of 120 gives 121, which a monophonic synth in
        // legato mode can play as a glide. Equal pitches are left out, because the first note's
        // note-off would fall inside the second; no number is drawn for them. Without a slide, a
        // gap of 120 cuts a length of 180 to 108, while a gap of 480 leaves it at 180.
        if (notes[i + 1].pitch != note.pitch && slideChance > random.nextDouble())
            note.durationTicks = gap + 1;
        else
            note.durationTicks = std::min ((int) (gap * 0.9), note.durationTicks);
    }

    notes.back().durationTicks = (int) (notes.back().durationTicks * 0.9);
}

void AcidBassAlgorithm::applyAccents (std::vector<MidiNote>& notes, const juce::String& accentPattern, int ppq)
{
    const auto sixteenth = ppq / 4;
    if (accentPattern == "None" || sixteenth <= 0)
        return;

    const auto* steps = acidAccentPresetTable.find (accentPattern);
    if (steps == nullptr)
        return;

    for (auto& note : notes)
    {
        // Steps run from 0 to 15 and restart each bar: at 480 ticks per quarter, tick 2520 is
        // sixteenth 21, so step 5 of the second bar. A start off the grid counts for the sixteenth
        // it falls in.
        const auto step = (note.startTick / sixteenth) % 16;
        if (std::find (steps->begin(), steps->end(), step) != steps->end())
            note.velocity = std::min (127, note.velocity + 25);
    }
}

std::vector<MidiNote> AcidBassAlgorithm::tilePhrase (const std::vector<MidiNote>& phrase, int phraseTicks, int totalTicks,
                                                     SeededRandom& random)
{
    std::vector<MidiNote> notes;
    if (phraseTicks <= 0 || totalTicks <= 0)
        return notes;

    // Rounds up so that a partial last repeat is still made: 5760 ticks over a phrase of 3840 give
    // 2 passes.
    const auto repeats = ((juce::int64) totalTicks + phraseTicks - 1) / phraseTicks;
    for (juce::int64 r = 0; r < repeats; ++r)
    {
        for (const auto& source : phrase)
        {
            const auto startTick = source.startTick + r * phraseTicks;
            if (startTick >= totalTicks)
                continue;

            auto note = source;
            note.startTick = (int) startTick;
            // The first pass keeps its velocities and draws nothing. Later ones start from the
            // phrase's own velocity, so changes do not add up; a draw of 0.75 adds 5.
            if (r > 0)
                note.velocity = juce::jlimit (60, 127, note.velocity + (int) (20.0 * (random.nextDouble() - 0.5)));
            // The start is below totalTicks here, so at least 1 tick remains: with a total of
            // 5760, a note at 5640 of length 200 is cut to 120.
            if ((juce::int64) note.startTick + note.durationTicks > totalTicks)
                note.durationTicks = totalTicks - note.startTick;
            notes.push_back (note);
        }
    }
    return notes;
}
