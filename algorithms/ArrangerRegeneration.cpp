/*
 * Rebuilds one named track of a band arrangement without returning the others. The caller's
 * "structure" decides the path: "Song" generates the complete song, keeps the wanted track's
 * result and deletes the other written tracks, while any other text runs a single member algorithm
 * on the input. Both paths end in one result, whose success flag tells whether the track was made,
 * and log the outcome. The loop path draws its pattern names from shifted seeds, but the member
 * itself runs with the caller's seed.
 */
#include "algorithms/ArrangerAlgorithm.h"

#include "algorithms/ArrangerSubRuns.h"
#include "core/PluginLogger.h"

AlgorithmResult ArrangerAlgorithm::regenerateTrack (const juce::File& sourceFile, const juce::File& outputFolder,
                                                    const AlgorithmParams& params, const juce::String& trackName)
{
    const auto& parameters = params.parameters;
    const auto genre = arranger::readText (parameters, "genre", "House");
    const auto energy = arranger::readText (parameters, "energy", "Mid");
    const auto isChordInput = arranger::readText (parameters, "inputType", "Chords") == "Chords";

    // Energy is not handed to the song path, because generateSong reads it from the parameters
    // itself and uses it as a multiplier on the section densities.
    if (arranger::readText (parameters, "structure", "Loop") == "Song")
        return regenerateSongTrack (sourceFile, outputFolder, params, trackName, isChordInput, genre);

    return regenerateLoopTrack (sourceFile, outputFolder, params, trackName, isChordInput, genre, energy);
}

AlgorithmResult ArrangerAlgorithm::regenerateSongTrack (const juce::File& sourceFile, const juce::File& outputFolder,
                                                        const AlgorithmParams& params, const juce::String& trackName,
                                                        bool isChordInput, const juce::String& genre)
{
    // The value goes on as read; generateSong limits it to its allowed range. Without the key a
    // section has 4 bars.
    const auto numBars = arranger::readInt (params.parameters, "numBars", 4);

    std::vector<AlgorithmResult> songResults;
    generateSong (songResults, sourceFile, outputFolder, params, isChordInput, genre, numBars);

    // Keep the one track; the song's other new files would only pile up in the folder.
    AlgorithmResult result;
    for (const auto& songResult : songResults)
    {
        // The names compared here are the ones generateSong gives its files, so "Melody" matches
        // only for a chord input and "Chords" only for a melody input.
        if (songResult.name == trackName)
            result = songResult;
        else if (songResult.success && juce::File::isAbsolutePath (songResult.outputPath))
            juce::File (songResult.outputPath).deleteFile();
    }

    if (! result.success)
        result.errorMessage = "Song regen: track '" + trackName + "' not found";

    PluginLogger::getInstance().info ("Arranger: Single-track Song regen '" + trackName + "' "
                                      + (result.success ? "OK" : "FAILED"));
    return result;
}

AlgorithmResult ArrangerAlgorithm::regenerateLoopTrack (const juce::File& sourceFile, const juce::File& outputFolder,
                                                        const AlgorithmParams& params, const juce::String& trackName,
                                                        bool isChordInput, const juce::String& genre, const juce::String& energy)
{
    const auto& parameters = params.parameters;
    const auto chordPattern = arranger::readText (parameters, "chordPattern", "Mixed");
    const auto bassPattern = arranger::readText (parameters, "bassPattern", "Mixed");
    const auto energyValue = arranger::energyValue (energy);

    // The offsets keep the two pattern draws apart from each other and from the member run: seed
    // 1000 gives 1042 for the bass pattern, 1043 for the chord rhythm and 1000 for the member.
    auto bassSeed = arranger::offsetSeed (params.seed, 42);
    const auto bassName = bassPattern == "Mixed" ? bassPatternForGenre (genre) : mapBassPatternName (bassPattern, bassSeed);
    auto chordSeed = arranger::offsetSeed (params.seed, 43);
    const auto chordRhythm = mapChordPatternName (chordPattern, chordSeed);

    // Every track is made from the input itself, with the caller's seed as it stands.
    std::vector<AlgorithmResult> runs;
    if (trackName == "Bass")
    {
        runs = arranger::runMember (bassFromChord, sourceFile, outputFolder,
                                    arranger::makeBassParams (parameters, bassName, energyValue, true), params.seed);
    }
    else if (trackName == "Motif")
    {
        runs = arranger::runMember (riffGenerator, sourceFile, outputFolder, arranger::makeRiffParams (parameters), params.seed);
    }
    else if (trackName == "Drums")
    {
        runs = arranger::runMember (drumPattern, sourceFile, outputFolder, arranger::makeDrumParams (parameters, genre), params.seed);
    }
    else if (trackName == "Melody" || trackName == "Chords")
    {
        // The input type picks the member, not the requested name, which only labels the result.
        if (isChordInput)
            runs = arranger::runMember (chord2Melody, sourceFile, outputFolder,
                                        arranger::makeMelodyParams (parameters, energyValue), params.seed);
        else
            runs = arranger::runMember (chordGenerator, sourceFile, outputFolder,
                                        arranger::makeChordParams (parameters, chordRhythm, complexityForGenre (genre)),
                                        params.seed);
    }

    // An unknown track name leaves runs empty, as does a member that threw, and the result then
    // stays failed with an empty message.
    AlgorithmResult result;
    if (arranger::succeeded (runs))
        result = runs.front();
    else if (! runs.empty())
        result.errorMessage = runs.front().errorMessage;   // why the member failed, without its file
    // Set last, because copying the member's result also copies the member's own name for it.
    result.name = trackName;

    PluginLogger::getInstance().info ("Arranger: Single-track regen '" + trackName + "' " + (result.success ? "OK" : "FAILED"));
    return result;
}
