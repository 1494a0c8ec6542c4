/*
 * Builds a riff in stages: chord tones are collected per bar, a preset's bar pattern decides which
 * bars play them, and the ordered pitches are paired with template onsets to make notes. process
 * picks the presets and calls generateVariant once per variant, which passes makeRiff to
 * AlgorithmVariation::run as the callback; makeRiff then calls the static helpers in turn and
 * writes the file. Errors travel as text, an empty string meaning success. The order of steps
 * matters: notes are sorted before the content end is read, and chord tones are ordered before
 * they are mirrored.
 */
#include "algorithms/RiffGeneratorAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "theory/SeededRandom.h"

#include <algorithm>

namespace
{
    // The traits, the fallback seed and the output file name all read this one catalogue entry, so
    // they cannot disagree.
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::riffGenerator); }

    // Gives 0, which makeRiff takes as "as long as the content", when the parameters are no
    // object, lack the property or hold a method there.
    int readNumBars (const juce::var& parameters)
    {
        auto* object = parameters.getDynamicObject();
        if (object == nullptr || ! object->hasProperty ("numBars") || parameters["numBars"].isMethod())
            return 0;
        return (int) parameters["numBars"];
    }

}

juce::String RiffGeneratorAlgorithm::getId() const { return entry().id; }
juce::String RiffGeneratorAlgorithm::getName() const { return entry().displayName; }
juce::String RiffGeneratorAlgorithm::getShortName() const { return entry().shortName; }
juce::String RiffGeneratorAlgorithm::getDescription() const { return entry().description; }
int RiffGeneratorAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool RiffGeneratorAlgorithm::getFlagTrait() const { return entry().flagTrait; }

const std::vector<RiffPreset>& RiffGeneratorAlgorithm::getArrangementPresets()
{
    // The row count must match maxVariants: process wraps its index with that constant, so a
    // shorter table would be read past its end. The first row reads as two tones in A and B bars,
    // pattern "A_BA", pitch order 2, rhythm 0, sixteenth notes.
    static const std::vector<RiffPreset> presets {
        { 2, 2, "A_BA", 2, 0, 0 },
        { 2, 3, "AA_B", 0, 2, 0 },
        { 2, 2, "A_B_", 3, 1, 1 },
        { 3, 2, "AAB_", 1, 3, 0 },
        { 2, 2, "A__B", 2, 0, 1 },
    };
    return presets;
}

void RiffGeneratorAlgorithm::process (std::vector<AlgorithmResult>& results,
                                      const juce::File& sourceFile,
                                      const juce::File& outputFolder,
                                      const AlgorithmParams& params,
                                      int variationCount)
{
    const auto numBars = readNumBars (params.parameters);
    const auto variants = std::min (maxVariants, variationCount);

    // A run seed of 0 counts as not set and is replaced by one made from the source path and the
    // short name.
    const auto seed = params.seed != 0 ? (juce::uint64) params.seed
                                       : makeAlgorithmSeed (sourceFile.getFullPathName(), entry().shortName, 0);
    SeededRandom random (seed);
    // Several variants start at preset 0 and walk the table in order, so the seed changes the
    // outcome only when a single variant is asked for.
    const auto presetIndex = variants == 1 ? random.nextInt (0, 4) : 0;

    const auto sourceName = afterLastBackslash (sourceFile);
    PluginLogger::getInstance().debug ("RiffGenerator: Processing " + sourceName + " variants=" + juce::String (variants)
                                       + " presetIdx=" + juce::String (presetIndex));

    const auto& presets = getArrangementPresets();
    for (int i = 0; i < variants; ++i)
    {
        auto result = generateVariant (sourceFile, outputFolder, presets[(size_t) ((presetIndex + i) % maxVariants)], numBars, i);
        // The name is set whether or not the variant succeeded, and a failed one is appended too,
        // so result positions match variant numbers.
        result.name = "Riff" + juce::String (i + 1);
        results.push_back (std::move (result));
    }
}

RiffGeneratorAlgorithm::ChordTonesPerBar RiffGeneratorAlgorithm::detectChordTonesPerBar (const std::vector<MidiNote>& notes,
                                                                                         int ticksPerQuarter)
{
    // A note counts with its full length in the bar where it starts, even if it rings past the bar
    // line. At 480 ticks per quarter a bar is 1920 ticks, so a note at 2000 lasting 960 adds 960
    // to bar 1 and nothing to bar 2.
    const auto barTicks = 4 * ticksPerQuarter;
    std::map<int, std::map<int, juce::int64>> weightsPerBar;
    for (const auto& note : notes)
        weightsPerBar[barTicks > 0 ? note.startTick / barTicks : 0][note.pitch] += note.durationTicks;

    ChordTonesPerBar tones;
    for (const auto& [bar, weights] : weightsPerBar)
    {
        std::vector<std::pair<int, juce::int64>> byWeight (weights.begin(), weights.end());
        // Stable over the ascending pitch order: equal weights keep the lower pitches.
        std::stable_sort (byWeight.begin(), byWeight.end(),
                          [] (const auto& a, const auto& b) { return a.second > b.second; });

        std::vector<int> pitches;
        for (size_t i = 0; i < std::min<size_t> (4, byWeight.size()); ++i)
            pitches.push_back (byWeight[i].first);
        // Back to pitch order after the sort by weight, because orderChordTones and
        // mirrorChordTones treat the index as height in the chord. Weights of 960 for 67, 480 for
        // 60 and 240 for 64 come out as 60, 64, 67.
        std::sort (pitches.begin(), pitches.end());
        tones[bar] = std::move (pitches);
    }
    return tones;
}

std::vector<int> RiffGeneratorAlgorithm::makeRhythmTemplate (int rhythm, int ticksPerQuarter, int maxCount)
{
    const auto q = ticksPerQuarter;
    // Fractions of a tick are cut off; at 480 ticks per quarter, 0.75 gives 360 and 3.5 gives
    // 1680.
    const auto at = [q] (double quarters) { return (int) (quarters * q); };

    std::vector<int> onsets;
    switch (rhythm)
    {
        case 0: onsets = { 0, at (0.75), at (1.5), at (2.25), 3 * q, at (3.5) }; break;
        case 1: onsets = { 0, q, 2 * q, 3 * q }; break;
        case 2: onsets = { q / 2, q / 2 + q, q / 2 + 2 * q, q / 2 + 3 * q }; break;
        case 3: onsets = { 0, at (0.75), at (1.5), at (2.25), 3 * q }; break;
        default: break;
    }

    // The smaller of the two sizes is used so that resize can only shorten the list; growing it
    // would add extra onsets at tick 0. An unknown rhythm stays empty and yields no notes.
    onsets.resize (std::min (onsets.size(), (size_t) std::max (0, maxCount)));
    return onsets;
}

std::vector<int> RiffGeneratorAlgorithm::orderChordTones (const std::vector<int>& tones, int count, int pitchOrder)
{
    if (tones.empty() || count <= 0)
        return {};

    std::vector<int> indices;
    for (int i = 0; i < count; ++i)
    {
        switch (pitchOrder)
        {
            case 0: indices.push_back (i); break;
            case 1: indices.push_back (count - 1 - i); break;
            // Climbs to the middle and returns: a count of 4 gives the indices 0, 1, 1, 0, and a
            // count of 3 gives 0, 1, 0.
            case 2: indices.push_back (i <= (int) ((count - 1) * 0.5) ? i : (count - 1) - i); break;
            case 3: indices.push_back (i % 2 == 0 ? 0 : count - 1); break;
            default: return {};
        }
    }

    std::vector<int> pitches;
    const auto last = (int) tones.size() - 1;
    for (auto index : indices)
        pitches.push_back (tones[(size_t) std::min (index, last)]);
    // The clamp repeats the top tone when the chord has fewer tones than count: one tone of 60
    // with a count of 3 gives 60, 60, 60.
    return pitches;
}

std::vector<int> RiffGeneratorAlgorithm::mirrorChordTones (const std::vector<int>& pitches, const std::vector<int>& tones)
{
    // Without this exit, tones.size() - 1 would wrap around and index far outside the list.
    if (tones.empty())
        return pitches;

    std::vector<int> mirrored;
    mirrored.reserve (pitches.size());
    for (auto pitch : pitches)
    {
        const auto found = std::find (tones.begin(), tones.end(), pitch);
        const auto k = found != tones.end() ? (size_t) (found - tones.begin()) : 0;
        // In the chord 60, 64, 67 the figure 60, 64 becomes 67, 64.
        mirrored.push_back (tones[tones.size() - 1 - k]);
    }
    return mirrored;
}

AlgorithmResult RiffGeneratorAlgorithm::generateVariant (const juce::File& sourceFile, const juce::File& outputFolder,
                                                         const RiffPreset& preset, int numBars, int variantIndex)
{
    AlgorithmResult result;
    AlgorithmVariation::run (result, sourceFile, { "RiffGenerator" }, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        return makeRiff (input, sourceFile, outputFolder, preset, numBars, variantIndex, r);
    });
    return result;
}

juce::String RiffGeneratorAlgorithm::makeRiff (const AlgorithmVariation::Input& input, const juce::File& sourceFile,
                                               const juce::File& outputFolder, const RiffPreset& preset, int numBars,
                                               int variantIndex, AlgorithmResult& result)
{
    const auto q = input.ticksPerQuarter;

    // Drum notes carry no pitch to build a riff from.
    auto notes = AlgorithmVariation::readPitchedNotes (input.midi, q);
    if (notes.empty())
        return AlgorithmVariation::noPitchedNotes;

    // Stable, so that notes of equal start keep their track order and contentEnd is defined.
    std::stable_sort (notes.begin(), notes.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });

    const auto barTicks = 4 * q;
    const auto contentEnd = notes.back().startTick + notes.back().durationTicks;
    // Rounds up to whole bars of four quarters, at least one. With 1920 ticks per bar, a content
    // end of 4000 gives (4000 + 1919) / 1920 = 3 bars.
    const auto bars = numBars >= 1 ? numBars : std::max (1, (contentEnd + barTicks - 1) / barTicks);
    const auto totalTicks = bars * barTicks;

    PluginLogger::getInstance().debug ("RiffGenerator: contentEnd=" + juce::String (contentEnd) + " numBars=" + juce::String (numBars)
                                       + " bars=" + juce::String (bars) + " totalTicks=" + juce::String (totalTicks));

    const auto tonesPerBar = detectChordTonesPerBar (notes, q);
    if (tonesPerBar.empty())
        return "Could not detect chord tones";

    // The chord to fall back on until a played bar has notes of its own: bar 0 if present,
    // otherwise the earliest bar that has any. The check above guarantees that begin() is valid.
    const auto firstBar = tonesPerBar.find (0);
    auto previous = firstBar != tonesPerBar.end() ? firstBar->second : tonesPerBar.begin()->second;

    const auto stepTicks = preset.eighthNotes == 1 ? q / 2 : q / 4;
    const auto patternLength = preset.pattern.length();

    NoteTrack riff;
    riff.lengthTicks = totalTicks;
    riff.ticksPerQuarter = q;

    for (int b = 0; b < bars && patternLength > 0; ++b)
    {
        const auto c = preset.pattern[b % patternLength];
        // Skipped before previous is updated, so a chord under a rest bar is never carried on.
        // With "A_BA", a bar 2 without notes reuses the chord of bar 0, not that of bar 1.
        if (c == '_')
            continue;

        const auto own = tonesPerBar.find (b);
        const auto tones = own != tonesPerBar.end() && ! own->second.empty() ? own->second : previous;
        previous = tones;

        const auto isA = c == 'A';
        const auto count = isA ? preset.countA : preset.countB;
        auto pitches = orderChordTones (tones, count, preset.pitchOrder);
        if (! isA)
            pitches = mirrorChordTones (pitches, tones);

        const auto onsets = makeRhythmTemplate (preset.rhythm, q, count);

        // Pitches and onsets pair up by index, and the shorter list decides how many notes the bar
        // gets.
        for (size_t j = 0; j < pitches.size() && j < onsets.size(); ++j)
        {
            const auto startTick = b * barTicks + onsets[j];
            if (startTick >= totalTicks)
                break;

            // Velocities cycle through 82, 88 and 94 within the bar. A length of 0 arises when a
            // quarter has too few ticks to divide, and such notes are dropped.
            const auto lengthTicks = std::min (stepTicks, totalTicks - startTick);
            if (lengthTicks > 0)
                riff.notes.push_back ({ juce::jlimit (0, 127, pitches[j]), startTick, lengthTicks, 82 + 6 * (int) (j % 3), 0 });
        }
    }

    if (riff.notes.empty())
        return "Generated riff is empty";

    juce::MidiFile output;
    output.setTicksPerQuarterNote (q);
    output.addTrack (toJuce (riff));

    // The file number counts from 1, matching the "Riff1", "Riff2" names given in process.
    const auto target = makeOutputMidiPath (outputFolder, sourceFile.getFileName(), entry().shortName, juce::String (variantIndex + 1));
    if (const auto error = AlgorithmVariation::writeOutput (output, target, result); error.isNotEmpty())
        return error;

    PluginLogger::getInstance().debug ("RiffGenerator: Variant " + juce::String (variantIndex + 1)
                                       + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 ")) + juce::String ((int) riff.notes.size())
                                       + " notes" + " arrangement=" + preset.pattern);
    return {};
}
