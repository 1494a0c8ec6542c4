/*
 * Builds a ten-section song from one input file as five parallel tracks. Each section runs the
 * members it calls for with seeds of its own, reads back the files they wrote and appends the
 * notes at the section's start tick. The sections share one motif theme, made before the loop, and
 * the input's tempo map. Within a section the order matters: the companion comes before the bass,
 * since for a melody input the bass is built on the chord file made there. After the last section
 * all tracks get the same length and are written out one by one.
 */
#include "algorithms/ArrangerAlgorithm.h"

#include "algorithms/ArrangerSongTracks.h"
#include "algorithms/ArrangerSubRuns.h"
#include "core/PluginLogger.h"

#include <array>

namespace
{
    // The values index both the tracks array and the trackNames list in generateSong, so a new
    // track needs a name at the same position. numSongTracks must stay last, because its value is
    // the track count.
    enum SongTrack
    {
        originalTrack,
        companionTrack,
        bassTrack,
        motifTrack,
        drumTrack,
        numSongTracks
    };

    /** The notes a successful member run wrote, at the song's resolution; none after a failure. */
    NoteTrack loadMemberOutput (const std::vector<AlgorithmResult>& runs)
    {
        // The path is tested before a juce::File is made from it, since that constructor expects
        // an absolute path.
        if (! arranger::succeeded (runs) || ! juce::File::isAbsolutePath (runs.front().outputPath))
            return {};
        return arranger::loadMergedNoteTrack (juce::File (runs.front().outputPath));
    }
}

// Appends one result per track to results, in SongTrack order, whether or not the track could be
// written. A failed member only leaves its section silent in that track.
void ArrangerAlgorithm::generateSong (std::vector<AlgorithmResult>& results, const juce::File& sourceFile,
                                      const juce::File& outputFolder, const AlgorithmParams& params,
                                      bool isChordInput, const juce::String& genre, int numBars)
{
    using namespace arranger;

    auto& logger = PluginLogger::getInstance();
    const auto& parameters = params.parameters;

    // Negative bars would run the sections backwards from tick 0; huge ones would overflow ticks.
    const auto sectionLength = juce::jlimit (0, maxSongBarsPerSection, numBars) * songBarTicks;
    // Read once and reused for every section that repeats the input. An unreadable file gives an
    // empty track, and the song is still built.
    const auto inputTrack = loadMergedNoteTrack (sourceFile);

    std::array<NoteTrack, numSongTracks> tracks;
    // The five files share the input's tempo map so that they stay in step when played together.
    // It is copied once at its own ticks and is not repeated with the sections.
    for (auto& track : tracks)
    {
        track.ticksPerQuarter = songTicksPerQuarter;
        track.tempos = inputTrack.tempos;
    }

    const auto multiplier = energyMultiplier (readText (parameters, "energy", "Mid"));
    const auto chordPattern = readText (parameters, "chordPattern", "Mixed");
    const auto bassPattern = readText (parameters, "bassPattern", "Mixed");
    const auto complexity = complexityForGenre (genre);

    // One theme for the whole song, so that the motif sections quote each other.
    NoteTrack theme, mirroredTheme;
    // The theme takes its seed from the song seed plus 400, not from a section seed, because it
    // belongs to no single section.
    theme = loadMemberOutput (runMember (riffGenerator, sourceFile, outputFolder, makeRiffParams (parameters),
                                         offsetSeed (params.seed, 400)));
    const auto themeHasNotes = ! theme.notes.empty();
    // A failed run and a successful run without notes count alike here: both leave the theme empty
    // and make the motif sections generate their own riffs below.
    if (themeHasNotes)
    {
        const auto meanPitch = averagePitch (theme.notes);
        mirroredTheme = mirrorTheme (theme, meanPitch);
        logger.info ("Arranger Song: motif theme generated (" + juce::String ((int) theme.notes.size())
                     + " notes, avgPitch=" + juce::String (meanPitch) + ")");
    }
    else
    {
        logger.info ("Arranger Song: motif pre-generation failed - falling back to per-phase riff");
    }

    // Section seeds are 32-bit, so only the low half of the caller's seed counts. The sum is
    // unsigned because it may wrap. With seed 7, section 3 gets 3007, its bass pattern 3042 and
    // its bass run 3307. Sections lie 1000 apart and the largest offset is 500, so no two sections
    // share a seed; a new offset should stay below 1000.
    const auto lowSeedBits = (juce::uint32) (juce::uint64) params.seed;
    int offset = 0;

    for (int i = 0; i < numSongSections; ++i)
    {
        const auto& section = getSongSections()[(size_t) i];
        const auto sectionSeed = (juce::int32) ((juce::uint32) i * 1000u + lowSeedBits);
        const auto seedPlus = [sectionSeed] (juce::int32 k) { return offsetSectionSeed (sectionSeed, k); };

        const auto companionDensity = scaleSectionDensity (section.companionDensity, multiplier);
        const auto bassDensity = scaleSectionDensity (section.bassDensity, multiplier);
        const auto drumDensity = scaleSectionDensity (section.drumDensity, multiplier);

        logger.info ("Arranger Song: " + juce::String (section.name) + " (offset=" + juce::String (offset) + " ticks)");

        if (section.original)
            appendShiftedNotes (tracks[originalTrack].notes, inputTrack, offset);

        // Declared inside the loop so that the bass follows the chords of its own section and
        // never those of an earlier one. It stays empty for a chord input.
        juce::String chordFilePath;

        if (section.companion && isChordInput)
        {
            const auto runs = runMember (chord2Melody, sourceFile, outputFolder,
                                         makeMelodyParams (parameters, companionDensity), seedPlus (100));
            appendShiftedNotes (tracks[companionTrack].notes, loadMemberOutput (runs), offset);
        }

        if (section.companion && ! isChordInput)
        {
            // The section's own seed goes into the rhythm lookup. The companion density is not
            // used on this path, as the chord member takes none.
            auto rhythmSeed = seedPlus (43);
            const auto rhythm = mapChordPatternName (chordPattern, rhythmSeed);
            const auto runs = runMember (chordGenerator, sourceFile, outputFolder,
                                         makeChordParams (parameters, rhythm, complexity), seedPlus (200));
            appendShiftedNotes (tracks[companionTrack].notes, loadMemberOutput (runs), offset);
            if (succeeded (runs))
                chordFilePath = runs.front().outputPath;
        }

        // The bass needs chords even where no chords sound, or where the companion failed.
        if (! isChordInput && chordFilePath.isEmpty() && section.bass)
        {
            // Needed for a melody input in Intro B and Break A, which have bass but no companion.
            // Only the file's path is used and its notes are not added to the companion track, so
            // the chords stay unheard.
            const auto runs = runMember (chordGenerator, sourceFile, outputFolder,
                                         makeChordParams (parameters, "Sustained 1 bar", complexity), seedPlus (200));
            if (succeeded (runs))
                chordFilePath = runs.front().outputPath;
        }

        if (section.bass)
        {
            const auto bassSource = isChordInput ? sourceFile.getFullPathName() : chordFilePath;
            // If both chord attempts failed, the path is empty and this section simply has no
            // bass.
            if (juce::File::isAbsolutePath (bassSource) && juce::File (bassSource).existsAsFile())
            {
                auto patternSeed = seedPlus (42);
                // An explicit choice by the caller holds for the whole song, while "Mixed" follows
                // the section table, such as "Root" in the builds and "Rolling 8th" in the drops.
                const auto pattern = bassPattern != "Mixed" ? mapBassPatternName (bassPattern, patternSeed)
                                                            : juce::String (section.bassPattern);
                // The caller's chords go along only when the input itself is the chord source. For
                // a melody input the bass source is the chord file generated for this section.
                const auto runs = runMember (bassFromChord, juce::File (bassSource), outputFolder,
                                             makeBassParams (parameters, pattern, bassDensity, isChordInput), seedPlus (300));
                appendShiftedNotes (tracks[bassTrack].notes, loadMemberOutput (runs), offset);
            }
        }

        if (section.motif)
        {
            // The mirrored theme is tied to the name "Break B" in the section table, so renaming
            // that section there would bring back the plain theme. The name is wrapped in a
            // juce::String because comparing the bare pointers would not compare the text.
            if (themeHasNotes)
            {
                appendShiftedNotes (tracks[motifTrack].notes,
                                    juce::String (section.name) == "Break B" ? mirroredTheme : theme, offset);
            }
            else
            {
                const auto runs = runMember (riffGenerator, sourceFile, outputFolder, makeRiffParams (parameters), seedPlus (400));
                appendShiftedNotes (tracks[motifTrack].notes, loadMemberOutput (runs), offset);
            }
        }

        if (section.drums)
        {
            const auto runs = runMember (drumPattern, sourceFile, outputFolder,
                                         makeSectionDrumParams (parameters, genre, drumDensity, section.drumPreset),
                                         seedPlus (500));
            appendShiftedNotes (tracks[drumTrack].notes, loadMemberOutput (runs), offset);
        }

        // With 4 bars a section is 4 x 1920 = 7680 ticks long, so Intro B starts at 7680 and Build
        // A at 15360. The length only places the next section; notes are not cut to it.
        offset += sectionLength;
    }

    // Tracks that fall silent early still get the full length, for example 76800 ticks with 4 bars
    // per section.
    const auto totalTicks = numSongSections * sectionLength;
    for (auto& track : tracks)
        track.lengthTicks = totalTicks;

    const auto sourceName = afterLastBackslash (sourceFile);
    // The order must follow SongTrack. regenerateSongTrack looks for its track by these names, so
    // a change here changes what it can find.
    const juce::String trackNames[numSongTracks] { "Original", isChordInput ? "Melody" : "Chords", "Bass", "Motif", "Drums" };
    int successful = 0;
    for (int t = 0; t < numSongTracks; ++t)
    {
        results.push_back (writeCombinedFile (tracks[(size_t) t], outputFolder, sourceName, trackNames[t]));
        successful += results.back().success ? 1 : 0;
    }

    logger.info ("Arranger Song: Complete " + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) + " "
                 + juce::String (successful) + "/" + juce::String ((int) numSongTracks) + " tracks, "
                 + juce::String (totalTicks) + " total ticks (" + juce::String (totalTicks / songBarTicks) + " bars)");
}
