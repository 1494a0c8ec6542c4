/*
 * Builds a band around one input by running other algorithms and collecting one result per track.
 * The process method reads the parameters, settles the bass and chord pattern names, and then
 * either hands over to generateSong or checks the source and calls arrangeLoop. In a loop the
 * tracks are made in a fixed order, because the bass and the motif fallback may read the file the
 * companion track has just written. A member that fails yields a failed track in its place and the
 * loop goes on; only a failed copy of the input ends it early. Seeds are offsets from the caller's
 * seed, one per purpose.
 */
#include "algorithms/ArrangerAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/ArrangerSubRuns.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "platform/FileIO.h"

namespace
{
    // The identity getters below read the same catalogue entry, so ids, names and traits are
    // changed there and not here.
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::arranger); }

    // The UTF-8 bytes go through CharPointer_UTF8 because juce::String's plain char constructor
    // expects ASCII.
    const juce::String emDash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    /** The draw of the band panel's choices: JUCE's Random, seeded without scrambling. */
    juce::String drawCandidate (const juce::StringArray& candidates, juce::int64& seed)
    {
        juce::Random random (seed);
        // nextInt gives 0 to size - 1 and needs a size above 0, so candidate lists must not be
        // empty. Three candidates give index 0, 1 or 2.
        const auto index = random.nextInt (candidates.size());
        // Handing the state back lets a second draw with the same variable continue the sequence
        // instead of repeating the first pick.
        seed = random.getSeed();
        return candidates[index];
    }

    int countSuccessful (const std::vector<AlgorithmResult>& results)
    {
        int successful = 0;
        for (const auto& result : results)
            successful += result.success ? 1 : 0;
        return successful;
    }

    bool namesExistingFile (const juce::String& path)
    {
        // The path is tested first because juce::File expects an absolute path. An empty path, as
        // a failed run leaves behind, gives false.
        return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
    }
}

juce::String ArrangerAlgorithm::getId() const { return entry().id; }
juce::String ArrangerAlgorithm::getName() const { return entry().displayName; }
juce::String ArrangerAlgorithm::getShortName() const { return entry().shortName; }
juce::String ArrangerAlgorithm::getDescription() const { return entry().description; }
int ArrangerAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool ArrangerAlgorithm::getFlagTrait() const { return entry().flagTrait; }

juce::String ArrangerAlgorithm::complexityForGenre (const juce::String& genre)
{
    // The chord generator's own spelling: it extends a chord only for texts starting "7th".
    return genre.toLowerCase() == "trap" ? "triads" : "7ths";
}

juce::String ArrangerAlgorithm::bassPatternForGenre (const juce::String& genre)
{
    // Both spellings of R&B and of hip-hop are listed because only case is normalised. "House"
    // matches neither test and gets "Rolling 8th".
    const auto lower = genre.toLowerCase();
    if (lower == "trap" || lower == "rnb" || lower == "r&b")
        return "Root";
    if (lower == "hiphop" || lower == "hip-hop")
        return "Walking";
    return "Rolling 8th";
}

juce::String ArrangerAlgorithm::mapBassPatternName (const juce::String& choice, juce::int64& seed)
{
    // Choices are compared with their case, unlike genres: "roots" would fall through to the mixed
    // draw at the end. In process, "Mixed" itself is settled by genre and does not come here.
    if (choice == "Roots")
        return drawCandidate ({ "Root", "Walking", "Lowest" }, seed);   // the bass algorithm's own names
    if (choice == "Rolling")
        return drawCandidate ({ "Rolling 8th", "Rolling 16th" }, seed);
    if (choice == "Other")
        return drawCandidate ({ "Velmor Style", "Pitch Bender" }, seed);
    return drawCandidate ({ "Root", "Walking", "Rolling 8th", "Velmor Style" }, seed);
}

juce::String ArrangerAlgorithm::mapChordPatternName (const juce::String& choice, juce::int64& seed)
{
    // Here "Mixed" does arrive from process and takes the last line, a draw among all five
    // rhythms. The two fixed choices return before any draw.
    if (choice == "Sustained")
        return "Sustained 1 bar";
    if (choice == "Block")
        return "Block Chords";
    if (choice == "Stabs")
        return drawCandidate ({ "Offbeat Stabs", "House Stab", "Trance Gate" }, seed);
    return drawCandidate ({ "Sustained 1 bar", "Block Chords", "Offbeat Stabs", "House Stab", "Trance Gate" }, seed);
}

AlgorithmResult ArrangerAlgorithm::copySourceAsOriginal (const juce::File& sourceFile, const juce::File& outputFolder)
{
    // The result starts as a failure and is turned into a success only at the very end, so each
    // early return already reports the right thing.
    auto result = arranger::failedTrack ("Original", "Failed to copy source file");
    const auto target = makeOutputMidiPath (outputFolder, afterLastBackslash (sourceFile), "Band", "Original");

    juce::MemoryBlock bytes;
    // The source is read whole before the target is opened, so an unreadable source creates no
    // target file.
    if (platform::readWholeFile (sourceFile, bytes) != platform::ReadStatus::ok)
        return result;

    juce::FileOutputStream stream (target);
    if (stream.failedToOpen())
        return result;

    // FileOutputStream opens an existing file at its end. Without the rewind and truncate, new
    // bytes would be appended to an older copy.
    stream.setPosition (0);
    stream.truncate();
    const bool written = bytes.getSize() == 0 || stream.write (bytes.getData(), bytes.getSize());
    // Flushing pushes buffered bytes out, so that a late write error shows in the status tested
    // next.
    stream.flush();
    if (! written || stream.getStatus().failed())
    {
        // No half copy may pass for the input.
        target.deleteFile();
        return result;
    }

    result.outputPath = target.getFullPathName();
    result.success = true;
    result.errorMessage = {};
    return result;
}

void ArrangerAlgorithm::process (std::vector<AlgorithmResult>& results,
                                 const juce::File& sourceFile,
                                 const juce::File& outputFolder,
                                 const AlgorithmParams& params,
                                 int /*variationCount: always one arrangement*/)
{
    const auto& parameters = params.parameters;
    const auto inputType = arranger::readText (parameters, "inputType", "Chords");
    const auto genre = arranger::readText (parameters, "genre", "House");
    const auto energy = arranger::readText (parameters, "energy", "Mid");
    const auto numBars = arranger::readInt (parameters, "numBars", 0);
    const auto chordPattern = arranger::readText (parameters, "chordPattern", "Mixed");
    const auto bassPattern = arranger::readText (parameters, "bassPattern", "Mixed");
    const auto structure = arranger::readText (parameters, "structure", "Loop");
    const auto isChordInput = inputType == "Chords";

    // Bass and chords draw from separate offsets, 42 and 43, so choosing another bass pattern does
    // not shift the chord rhythm. The same params.seed and choices give the same names again.
    auto bassSeed = arranger::offsetSeed (params.seed, 42);
    const auto bassName = bassPattern == "Mixed" ? bassPatternForGenre (genre) : mapBassPatternName (bassPattern, bassSeed);
    auto chordSeed = arranger::offsetSeed (params.seed, 43);
    const auto chordRhythm = mapChordPatternName (chordPattern, chordSeed);

    PluginLogger::getInstance().info ("Arranger: inputType=" + inputType + " genre=" + genre + " energy=" + energy
                                      + " chords=" + chordRhythm + " bass=" + bassName);

    // The pattern names settled above serve only the log line in this branch: generateSong
    // receives params and not the drawn names.
    if (structure == "Song")
    {
        generateSong (results, sourceFile, outputFolder, params, isChordInput, genre, numBars);
        return;
    }

    // A loop is built from the take: without notes or beats there is no band to build, one clear
    // failure instead of members copied from or made of nothing. A song is written from scratch.
    AlgorithmVariation::Input input;
    // Only the component is set, so the other rules keep their defaults. The comparison below
    // depends on that: a custom unsupportedMessage would no longer equal unsupportedTimeFormat,
    // and needsNotes set to false would let an input without notes through.
    const auto refusal = AlgorithmVariation::readInput (sourceFile, { "Arranger" }, input);
    if (refusal == AlgorithmVariation::noInputNotes || refusal == AlgorithmVariation::unsupportedTimeFormat)
    {
        results.push_back (arranger::failedTrack ("Original", refusal));
        return;
    }

    arrangeLoop (results, sourceFile, outputFolder, params, isChordInput, genre, energy, chordRhythm, bassName);
}

// Each stage appends exactly one result whether it succeeds or fails, which keeps the tracks at
// fixed positions: Original, companion, bass, motif, drums. Keep that when changing a stage, and
// keep the companion ahead of the bass and motif.
void ArrangerAlgorithm::arrangeLoop (std::vector<AlgorithmResult>& results, const juce::File& sourceFile,
                                     const juce::File& outputFolder, const AlgorithmParams& params, bool isChordInput,
                                     const juce::String& genre, const juce::String& energy,
                                     const juce::String& chordRhythm, const juce::String& bassName)
{
    auto& logger = PluginLogger::getInstance();
    const auto& parameters = params.parameters;
    const auto energyValue = arranger::energyValue (energy);
    // The offsets are spaced by track: 100 melody, 200 chords, 300 bass, 400 motif, 500 drums. A
    // new member needs an offset of its own, or it would share another's seed.
    const auto seedPlus = [&params] (int offset) { return arranger::offsetSeed (params.seed, offset); };

    results.push_back (copySourceAsOriginal (sourceFile, outputFolder));
    if (! results.back().success)
    {
        logger.debug ("Arranger: Failed to create passthrough, aborting");
        return;
    }

    AlgorithmResult companion;
    if (isChordInput)
    {
        const auto runs = arranger::runMember (chord2Melody, sourceFile, outputFolder,
                                               arranger::makeMelodyParams (parameters, energyValue), seedPlus (100));
        // The first run may be read only after this test, since the list can be empty.
        if (arranger::succeeded (runs))
        {
            companion = arranger::asTrack (runs.front(), "Melody");
            logger.info ("Arranger: Melody generated from chords");
        }
        else
        {
            companion = arranger::failedTrack ("Melody", "Failed to generate melody");
            logger.debug ("Arranger: Chord2Melody failed");
        }
    }
    else
    {
        const auto runs = arranger::runMember (chordGenerator, sourceFile, outputFolder,
                                               arranger::makeChordParams (parameters, chordRhythm, complexityForGenre (genre)),
                                               seedPlus (200));
        if (arranger::succeeded (runs))
        {
            companion = arranger::asTrack (runs.front(), "Chords");
            logger.info ("Arranger: Chords generated from melody");
        }
        else
        {
            companion = arranger::failedTrack ("Chords", "Failed to generate chords");
            logger.debug ("Arranger: ChordGen failed");
        }
    }
    results.push_back (companion);

    // The bass needs chords. For a chord input they are the source itself, so the bass does not
    // depend on the melody made above; for a melody input they are the companion's file, and
    // without that file the bass becomes a failed track.
    const auto chordFilePath = isChordInput ? sourceFile.getFullPathName() : companion.outputPath;
    if (namesExistingFile (chordFilePath))
    {
        const auto runs = arranger::runMember (bassFromChord, juce::File (chordFilePath), outputFolder,
                                               arranger::makeBassParams (parameters, bassName, energyValue, isChordInput),
                                               seedPlus (300));
        if (arranger::succeeded (runs))
        {
            results.push_back (arranger::asTrack (runs.front(), "Bass"));
            logger.info ("Arranger: Bass generated");
        }
        else
        {
            results.push_back (arranger::failedTrack ("Bass", "Failed to generate bass"));
            logger.debug ("Arranger: BassFromChord failed");
        }
    }
    else
    {
        results.push_back (arranger::failedTrack ("Bass", "No chord data available for bass"));
        logger.debug ("Arranger: No chord input file for bass");
    }

    // The mirror image of the bass's choice: a chord input takes its melody from the companion, a
    // melody input from the source. The path matters only if the riff generator fails.
    const auto melodyFilePath = isChordInput ? companion.outputPath : sourceFile.getFullPathName();
    results.push_back (makeLoopMotif (sourceFile, outputFolder, params, melodyFilePath));

    // Drums read the source and none of the generated files, so they are attempted even when the
    // companion, bass and motif have all failed.
    const auto drumRuns = arranger::runMember (drumPattern, sourceFile, outputFolder,
                                               arranger::makeDrumParams (parameters, genre), seedPlus (500));
    // Unlike the other members, this tests only for an empty list. A drum run that failed goes
    // through asTrack with its own result instead of a fixed text, so success is checked again
    // before logging.
    if (drumRuns.empty())
    {
        results.push_back (arranger::failedTrack ("Drums", "Failed to generate drums"));
    }
    else
    {
        results.push_back (arranger::asTrack (drumRuns.front(), "Drums"));
        if (results.back().success)
            logger.info ("Arranger: Drums generated");
    }

    // The count includes "Original": if only the bass failed, the line reads 4/5.
    logger.info ("Arranger: Complete " + emDash + " " + juce::String (countSuccessful (results)) + "/"
                 + juce::String ((int) results.size()) + " tracks, energy=" + energy);
}

// Tries the riff generator on the source first and turns to the motif extractor, which needs a
// melody file, only if that fails. Either way the track is named "Motif", so a caller cannot tell
// from the name which of the two made it.
AlgorithmResult ArrangerAlgorithm::makeLoopMotif (const juce::File& sourceFile, const juce::File& outputFolder,
                                                  const AlgorithmParams& params, const juce::String& melodyFilePath)
{
    auto& logger = PluginLogger::getInstance();
    // Both attempts share one seed, as at most one of them ends up in the band.
    const auto seed = arranger::offsetSeed (params.seed, 400);

    const auto riffRuns = arranger::runMember (riffGenerator, sourceFile, outputFolder,
                                               arranger::makeRiffParams (params.parameters), seed);
    if (arranger::succeeded (riffRuns))
    {
        logger.info ("Arranger: Riff generated (replaced MotifExtractor)");
        return arranger::asTrack (riffRuns.front(), "Motif");
    }

    logger.debug ("Arranger: RiffGenerator failed, falling back to MotifExtractor");
    // The extractor works on an existing melody. After a failed companion on a chord input there
    // may be none, so the path is checked before the run.
    if (! namesExistingFile (melodyFilePath))
        return arranger::failedTrack ("Motif", {});

    const auto motifRuns = arranger::runMember (motifExtractor, juce::File (melodyFilePath), outputFolder,
                                                arranger::makeMotifParams (params.parameters), seed);
    if (arranger::succeeded (motifRuns))
    {
        logger.info ("Arranger: Motif generated (fallback)");
        return arranger::asTrack (motifRuns.front(), "Motif");
    }
    return arranger::failedTrack ("Motif", "Both RiffGenerator and MotifExtractor failed");
}
