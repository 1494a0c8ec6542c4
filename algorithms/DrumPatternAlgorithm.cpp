/*
 * Generates a drum file by choosing one pattern per instrument from the built-in table and
 * repeating it over the bars. process makes one seeded random source per variation and calls
 * generateVariation, which passes makePattern to AlgorithmVariation::run as the step that builds
 * and writes the file. The source supplies only its time division, its length and whether its
 * first track holds events. Within makePattern an instrument draws its pattern and then finishes
 * its bars before the next one starts, so a change to the mask, bar count or density also shifts
 * the draws of later instruments.
 */
#include "algorithms/DrumPatternAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/DrumPatternTable.h"
#include "core/NoteTrack.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "theory/MusicUtilities.h"

#include <algorithm>
#include <cmath>

namespace
{
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::drumPattern); }

    // An odd constant, so multiplying by it modulo 2^64 gives different products for different
    // indexes, and the variations of one run get different seeds.
    constexpr juce::uint64 variationSeedStep = 0x9E3779B97F4A7C15ULL;
    constexpr int drumChannelIndex = 9;   // MIDI channel 10

    juce::String readText (const juce::var& parameters, const juce::Identifier& key, const juce::String& fallback)
    {
        return hasParameter (parameters, key) ? parameters[key].toString() : fallback;
    }

    int readInt (const juce::var& parameters, const juce::Identifier& key, int fallback)
    {
        return hasParameter (parameters, key) ? (int) parameters[key] : fallback;
    }

    /** The largest event time of the file in whole ticks, 0 for a file without events. */
    juce::int64 findLastEventTick (const juce::MidiFile& file)
    {
        // Counts events of every kind, not just notes. The clamp comes before the cast because a
        // negative or huge time stamp would give a wrong length or not fit the integer.
        juce::int64 last = 0;
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* event : *file.getTrack (t))
                last = std::max (last, (juce::int64) juce::jlimit (0.0, 1.0e15, event->message.getTimeStamp()));
        return last;
    }
}

juce::String DrumPatternAlgorithm::getId() const { return entry().id; }
juce::String DrumPatternAlgorithm::getName() const { return entry().displayName; }
juce::String DrumPatternAlgorithm::getShortName() const { return entry().shortName; }
juce::String DrumPatternAlgorithm::getDescription() const { return entry().description; }
int DrumPatternAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool DrumPatternAlgorithm::getFlagTrait() const { return entry().flagTrait; }

juce::uint64 DrumPatternAlgorithm::getVariationSeed (juce::int64 runSeed, const juce::File& sourceFile, int index)
{
    // Index 0 returns the run seed unchanged, since 0 times the step is 0. The product is unsigned
    // and may wrap.
    if (runSeed != 0)
        return (juce::uint64) runSeed ^ ((juce::uint64) index * variationSeedStep);
    return makeAlgorithmSeed (sourceFile.getFullPathName(), entry().shortName, (juce::uint32) index);
}

int DrumPatternAlgorithm::getInstrumentMask (int genreIndex, const juce::String& preset)
{
    // The presets match exactly and ignore the genre: "Snare only" gives 1 << 1 = 2 and "Clap
    // only" 1 << 2 = 4. Other texts fall through to the genre's mask.
    if (preset == "Snare only")
        return 1 << snareIndex;
    if (preset == "Clap only")
        return 1 << clapIndex;
    return drumGenreMasks[juce::isPositiveAndBelow (genreIndex, numDrumGenres) ? genreIndex : 0];
}

void DrumPatternAlgorithm::process (std::vector<AlgorithmResult>& results,
                                    const juce::File& sourceFile,
                                    const juce::File& outputFolder,
                                    const AlgorithmParams& params,
                                    int variationCount)
{
    const auto& parameters = params.parameters;
    const auto genre = readText (parameters, "genre", "House");
    const auto numBars = readInt (parameters, "numBars", 0);
    const auto density = juce::jlimit (0, 100, readInt (parameters, "drumDensity", 100));
    const auto preset = readText (parameters, "drumPreset", {});

    PluginLogger::getInstance().debug ("DrumPattern: genre=" + genre + " density=" + juce::String (density)
                                       + " preset=" + (preset.isEmpty() ? juce::String ("none") : preset)
                                       + " variations=" + juce::String (variationCount));

    const auto genreIndex = genreIndexFromName (genre);
    for (int i = 0; i < variationCount; ++i)
    {
        // A fresh source per index means that, with a run seed set, variation 3 comes out the same
        // whether or not the earlier ones are generated.
        SeededRandom random (getVariationSeed (params.seed, sourceFile, i));
        auto result = generateVariation (sourceFile, outputFolder, genreIndex, numBars, density, preset, random);
        // A single variation keeps the plain name that generateVariation gave it.
        if (variationCount > 1)
            result.name = entry().shortName + juce::String (i + 1);
        results.push_back (std::move (result));
    }
}

AlgorithmResult DrumPatternAlgorithm::generateVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                                         int genreIndex, int numBars, int density,
                                                         const juce::String& preset, SeededRandom& random)
{
    AlgorithmResult result;
    result.name = entry().shortName;

    // 0 and frame-based (negative) divisions have no quarter note, and below 4 ticks per quarter
    // note the sixteenth steps would collapse to zero-length notes that no file can hold.
    AlgorithmVariation::Rules rules { "DrumPattern" };
    rules.minimumTicksPerQuarter = minTicksPerQuarter;
    rules.unsupportedMessage = "Unsupported MIDI time division";
    rules.parseFailure = "Failed to parse source MIDI";
    // makePattern never reads the input's notes, so a source without them can still set the
    // length.
    rules.needsNotes = false;

    AlgorithmVariation::run (result, sourceFile, rules, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        return makePattern (input, sourceFile, outputFolder, genreIndex, numBars, density, preset, random, r);
    });
    return result;
}

juce::String DrumPatternAlgorithm::makePattern (const AlgorithmVariation::Input& input, const juce::File& sourceFile,
                                                const juce::File& outputFolder, int genreIndex, int numBars, int density,
                                                const juce::String& preset, SeededRandom& random, AlgorithmResult& result)
{
    const auto& source = input.midi;
    const int ppq = input.ticksPerQuarter;
    const int barTicks = 4 * ppq;
    // Rounds down, so sixteen steps never run past the bar: 480 gives 120, and 10 gives 2, which
    // covers 32 of 40 ticks.
    const int stepTicks = ppq / 4;

    juce::int64 requestedBars = numBars;
    // Rounds up to whole bars, at least one: at 480 ticks per quarter note a last event at 1920
    // gives 1 bar and one at 1921 gives 2.
    if (numBars <= 0)
        requestedBars = std::max ((juce::int64) 1, (findLastEventTick (source) + barTicks - 1) / barTicks);

    // The cut happens in 64 bits, before the narrowing. Even at 32767 ticks per quarter note, 4096
    // bars come to 536854528 ticks, which fits an int.
    const int bars = (int) std::min (requestedBars, (juce::int64) maxBars);
    if (requestedBars > maxBars)
        PluginLogger::getInstance().debug ("DrumPattern: " + juce::String (requestedBars) + " bars cut to " + juce::String (maxBars));

    const int totalTicks = bars * barTicks;
    PluginLogger::getInstance().debug ("DrumPattern: " + juce::String (bars) + " bars (param=" + juce::String (numBars)
                                       + "), ppq=" + juce::String (ppq));

    genreIndex = juce::isPositiveAndBelow (genreIndex, numDrumGenres) ? genreIndex : 0;
    density = juce::jlimit (0, 100, density);
    const int mask = getInstrumentMask (genreIndex, preset);
    const bool thinning = preset.isEmpty() && density < 100;
    const double keepChance = density / 100.0;

    NoteTrack drums;
    for (int j = 0; j < numDrumInstruments; ++j)
    {
        const auto& cell = drumPatternTable[genreIndex][j];
        // Skipped instruments take no draw, so the mask decides which draw each later instrument
        // gets.
        if ((mask & (1 << j)) == 0 || cell.entries == nullptr || cell.count <= 0)
            continue;

        const auto u = random.nextDouble();
        // With 10 patterns a draw of 0.37 picks index 3. The remainder keeps the index valid even
        // if the product reached the count.
        const auto& pattern = cell.entries[((int) (u * cell.count)) % cell.count];
        const auto note = SettingsManager::getInstance().getAlgorithmInt ("drumMapping", drumInstruments[j].name,
                                                                          drumInstruments[j].note);

        // A sparse kick keeps the groove standing, so only very low densities thin it.
        const bool thinThisInstrument = thinning && (j != kickIndex || density < 20);

        for (int b = 0; b < bars; ++b)
        {
            const int barStart = b * barTicks;
            for (int k = 0; k < numDrumSteps; ++k)
            {
                const int velocity = pattern.steps[k];
                if (velocity == 0)
                    continue;
                // This test stands before the thinning and velocity draws, so the crash uses up
                // none after the first bar.
                if (j == crashIndex && b > 0)
                    continue;   // a crash marks only the start
                // At density 70 a draw of 0.85 drops the hit and 0.5 keeps it. The draw is made
                // only for an instrument being thinned, so full density has a different draw
                // sequence.
                if (thinThisInstrument && random.nextDouble() > keepChance)
                    continue;

                const int tick = barStart + k * stepTicks;
                if (tick >= totalTicks)
                    break;

                // Shifts the velocity by at most 5: a draw of 0.125 gives 3.75, cut to 3, and
                // velocity 100 becomes 97. The lower limit of 1 matters because a note-on with
                // velocity 0 means note-off in MIDI.
                const auto jitter = (int) std::trunc ((random.nextDouble() - 0.5) * -10.0);
                drums.notes.push_back ({ note, tick, stepTicks, juce::jlimit (1, 127, velocity - jitter), drumChannelIndex });
            }
        }
    }

    // The hits were collected instrument by instrument and have to be put in time order. The
    // stable sort keeps instrument order within a tick, so one seed gives one event order.
    std::stable_sort (drums.notes.begin(), drums.notes.end(),
                      [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
    drums.ticksPerQuarter = ppq;
    drums.lengthTicks = totalTicks;
    drums.hasDrumChannel = true;
    // Testing the track count first avoids reading track 0 of a file without tracks. The default
    // of 120 BPM is added only when that track is missing or empty.
    if (source.getNumTracks() == 0 || source.getTrack (0)->getNumEvents() == 0)
        drums.tempos.push_back ({ 0, 120.0 });

    juce::MidiFile output;
    output.setTicksPerQuarterNote (ppq);
    output.addTrack (toJuce (drums));

    const auto sourceName = afterLastBackslash (sourceFile);
    const auto target = makeOutputMidiPath (outputFolder, sourceName, entry().shortName, entry().shortName);
    // A density of 0 may leave no hit: an empty pattern is still this member's answer.
    if (const auto error = writeAlgorithmMidiFile (output, target); error.isNotEmpty())
        return error;
    // Set only after the file is written; a failed write has already returned its error text,
    // while the empty text below reports success.
    result.outputPath = target.getFullPathName();
    result.success = true;

    PluginLogger::getInstance().debug ("DrumPattern: Generated " + juce::String ((int) drums.notes.size()) + " events");
    return {};
}
