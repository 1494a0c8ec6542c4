/*
 * Stretches or compresses a MIDI file in time by multiplying the tick positions and note lengths
 * of each track by one factor. process reads the factor, passes it through acceptFactor and hands
 * it to generateVariation, which rewrites the file track by track, or copies it when the factor is
 * about 1. For each track, scaleEventTimes must run before scaleNoteLengths, because the second
 * compares new lengths with start ticks and a track length that are already scaled. Resolution and
 * tempo values stay as they are, so the music itself gets longer or shorter.
 */
#include "algorithms/ShrinkExpandAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace
{
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::shrinkExpand); }

    constexpr double acceptedFactors[] = { 0.1, 0.25, 0.5, 0.75, 1.25, 1.5, 2.0, 3.0, 4.0 };
    constexpr double fallbackFactor = 1.25;

    // Accepts "2", "2x" or " 1.25X". Text without a leading number reads as 0, which acceptFactor
    // then replaces with the fallback.
    double parseFactorText (juce::String text)
    {
        text = text.trim();
        if (text.endsWithIgnoreCase ("x"))
            text = text.dropLastCharacters (1);
        return text.getDoubleValue();
    }

    // A file's ticks may lie anywhere an int reaches. Scaled ones stop at half of that: still
    // days of music, and a start plus a length stays an int.
    constexpr double maxScaledTick = std::numeric_limits<int>::max() / 2;

    // The product is limited while still a double, because converting a double beyond the int
    // range is undefined. Halves round away from zero: tick 101 at 0.5 is 50.5 and becomes 51.
    int scaleTick (int tick, double factor)
    {
        return (int) std::round (juce::jlimit (-maxScaledTick, maxScaledTick, (double) tick * factor));
    }

    juce::MidiMessageSequence transformTrack (const juce::MidiMessageSequence& source, int trackIndex, int ppq, double factor)
    {
        auto track = fromJuce (source, ppq);

        // Only the log line depends on notes; a track holding just tempos or controllers is still
        // scaled below, so it stays aligned with the others. The bar count assumes four quarters
        // per bar.
        if (! track.notes.empty())
        {
            const auto barsBefore = track.lengthTicks / (4.0 * ppq);
            PluginLogger::getInstance().info ("ShrinkExpand Track " + juce::String (trackIndex) + ": "
                                              + juce::String (barsBefore, 1) + " bars " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92"))
                                              + " " + juce::String (factor * barsBefore, 1) + " bars");
        }

        ShrinkExpandAlgorithm::scaleEventTimes (track, factor);
        ShrinkExpandAlgorithm::scaleNoteLengths (track, factor);
        return toJuce (track);
    }

}

juce::String ShrinkExpandAlgorithm::getId() const { return entry().id; }
juce::String ShrinkExpandAlgorithm::getName() const { return entry().displayName; }
juce::String ShrinkExpandAlgorithm::getShortName() const { return entry().shortName; }
juce::String ShrinkExpandAlgorithm::getDescription() const { return entry().description; }
int ShrinkExpandAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool ShrinkExpandAlgorithm::getFlagTrait() const { return entry().flagTrait; }

// The parameters may be the factor itself, as text or number, or an object with an
// "expansionFactor" property. Anything else gives 1.0.
double ShrinkExpandAlgorithm::readRequestedFactor (const juce::var& parameters)
{
    if (parameters.isString())
        return parseFactorText (parameters.toString());
    if (parameters.isInt() || parameters.isInt64() || parameters.isDouble())
        return (double) parameters;
    if (auto* object = parameters.getDynamicObject(); object != nullptr && object->hasProperty ("expansionFactor"))
        return parseFactorText (parameters["expansionFactor"].toString());
    return 1.0;
}

// Returns the requested value, not the listed one it matched: 1.255 lies within 0.01 of 1.25 and
// stays 1.255. Since 1.0 is not in the list, a missing factor ends up as 1.25.
double ShrinkExpandAlgorithm::acceptFactor (double requested)
{
    for (auto accepted : acceptedFactors)
        if (std::abs (requested - accepted) <= 0.01)
            return requested;
    return fallbackFactor;
}

juce::String ShrinkExpandAlgorithm::formatFactor (double factor)
{
    // The classic locale: a host running under a German locale must still write "1.25".
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // Six significant digits without trailing zeros, so 2.0 is written as "2" and makeResultName
    // turns 0.25 into "0_25x".
    text.precision (6);
    text << factor;
    return juce::String (text.str());
}

juce::String ShrinkExpandAlgorithm::makeResultName (double factor)
{
    return formatFactor (factor).replace (".", "_") + "x";
}

void ShrinkExpandAlgorithm::process (std::vector<AlgorithmResult>& results,
                                     const juce::File& sourceFile,
                                     const juce::File& outputFolder,
                                     const AlgorithmParams& params,
                                     int variationCount)
{
    const auto factor = acceptFactor (readRequestedFactor (params.parameters));

    PluginLogger::getInstance().debug ("ShrinkExpand: Processing " + sourceFile.getFileName() + " with factor "
                                       + formatFactor (factor) + "x" + " variations=" + juce::String (variationCount));

    // One factor has one outcome, so a single result is added whatever variationCount says; the
    // count is only logged.
    results.push_back (generateVariation (sourceFile, outputFolder, factor));
}

AlgorithmResult ShrinkExpandAlgorithm::generateVariation (const juce::File& sourceFile, const juce::File& outputFolder, double factor)
{
    AlgorithmResult result;
    // Set before the run, since the callback builds the output path from the name.
    result.name = makeResultName (factor);

    AlgorithmVariation::run (result, sourceFile, { "ShrinkExpand" }, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto ppq = input.ticksPerQuarter;
        const auto target = makeOutputMidiPath (outputFolder, sourceFile.getFileName(), entry().shortName, r.name);

        // At this factor the file is copied whole instead of being parsed and written again. This
        // branch returns early, so it has to fill in the path and success flag itself.
        if (std::abs (factor - 1.0) < 0.001)
        {
            if (! sourceFile.copyFileTo (target))
                return juce::String ("Failed to copy file");
            r.outputPath = target.getFullPathName();
            r.success = true;
            return juce::String();
        }

        const auto output = transformEachTrack (input.midi, ppq, [&] (const juce::MidiMessageSequence& track, int trackIndex) {
            return transformTrack (track, trackIndex, ppq, factor);
        });
        return AlgorithmVariation::writeOutput (output, target, r);
    });

    if (! result.success)
        PluginLogger::getInstance().debug ("ShrinkExpand error: " + result.errorMessage);
    return result;
}

// Moves events without changing what they hold. When shrinking, neighbouring events can round to
// the same tick.
void ShrinkExpandAlgorithm::scaleEventTimes (NoteTrack& track, double factor)
{
    for (auto& note : track.notes)
        note.startTick = scaleTick (note.startTick, factor);
    for (auto& tempo : track.tempos)
        tempo.tick = scaleTick (tempo.tick, factor);
    for (auto& signature : track.timeSignatures)
        signature.tick = scaleTick (signature.tick, factor);
    for (auto& controller : track.controllers)
        controller.tick = scaleTick (controller.tick, factor);
    track.lengthTicks = scaleTick (track.lengthTicks, factor);
}

// Expects start ticks and track length to be scaled already. Notes are compared only with others
// of the same channel and pitch in this track, where an overlap would make it unclear which note a
// note-off ends.
void ShrinkExpandAlgorithm::scaleNoteLengths (NoteTrack& track, double factor)
{
    // The start ticks of each pitch and channel, sorted: the note that starts next after a note
    // is found by binary search instead of a walk over every later note.
    std::map<std::pair<int, int>, std::vector<int>> startsByKey;
    for (const auto& note : track.notes)
        startsByKey[{ note.channel, note.pitch }].push_back (note.startTick);
    for (auto& [key, starts] : startsByKey)
        std::sort (starts.begin(), starts.end());

    for (auto& note : track.notes)
    {
        // Strong shrinking can round a short note to 0 ticks, so at least 1 is kept.
        note.durationTicks = std::max (1, scaleTick (note.durationTicks, factor));

        // The smallest positive gap comes from the first later start beyond start + 1 (a note one
        // tick later leaves a gap of 0, which does not count).
        const auto& starts = startsByKey[{ note.channel, note.pitch }];
        const auto next = std::upper_bound (starts.begin(), starts.end(), note.startTick + 1);
        if (next != starts.end())
        {
            // Leaves one free tick before the next start. Two notes at 0 and 480, each 480 long,
            // become 600 long at 1.25 with the second at 600; the gap is 600 - 0 - 1 = 599, so the
            // first is cut to 599.
            const auto gap = *next - note.startTick - 1;
            if (gap > 0 && gap < note.durationTicks)
                note.durationTicks = gap;
        }
    }

    // Start, length and track end are rounded separately, so a shrunk note can stick out past the
    // end. At 0.5, a note at 3 lasting 3 in a track of 6 becomes start 2, length 2, end 3, and is
    // cut to 1. A note starting at the very end still keeps 1 tick.
    if (factor < 1.0)
        for (auto& note : track.notes)
            if (note.startTick + note.durationTicks > track.lengthTicks)
                note.durationTicks = std::max (1, track.lengthTicks - note.startTick);
}
