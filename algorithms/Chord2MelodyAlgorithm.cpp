/*
 * Turns the chords of a MIDI file's tracks into single-line melodies and writes one result per
 * requested variation. Settings and optional precomputed chords are read first. Then each
 * variation reads the source, finds the chords of a pitched track, builds new notes over a loop of
 * whole bars and writes an output file, which phrasing may edit afterwards. The two modes differ
 * only in the note-building function they hand to the shared track loop. Precomputed chords and
 * their tempo are members set at the start of a run and read during chord finding, so one object
 * handles one run at a time.
 */
#include "algorithms/Chord2MelodyAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/Chord2MelodyLines.h"
#include "algorithms/Chord2MelodyMotifs.h"
#include "algorithms/Chord2MelodyPhrasing.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "theory/ChordProgression.h"
#include "theory/MusicUtilities.h"
#include "theory/PatternLibraries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // The catalogue entry supplies the getters below, and its short name also goes into the random
    // seed and the output path. Changing the short name therefore changes the generated melodies
    // as well as the label.
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::chord2Melody); }

    const juce::String resultName { "C2M" };
    // The setting value that skips the phrasing step; the comparison is exact, so any other text
    // is passed on to applyPhrasing.
    const juce::String noPhrasing { "None/Legato" };

    // A property that is there and is not a method, the way every parameter key is tested.
    double onsetDensityFor (double density)
    {
        // Squaring keeps the low half of the control sparse, and the offset keeps the result above
        // zero. Density 0 gives 0.05, 0.5 gives 0.2375 and 1 gives 0.8, so a full control still
        // stays below 1.
        return density * density * 0.75 + 0.05;
    }

    // Seconds times ticks per second, truncated and kept within [0, int max]: a caller's negative
    // or absurd time must not turn into an undefined conversion or a chord before the file starts.
    int secondsToTicks (double seconds, double ticksPerSecond)
    {
        const auto ticks = std::trunc (seconds * ticksPerSecond);
        // Written as a negated comparison so that NaN, which fails every comparison, also ends up
        // as 0 along with zero and negative times.
        if (! (ticks > 0.0))
            return 0;
        return ticks >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) ticks;
    }

    // Returns the tick where the last-sounding note ends, or 0 for no notes. The maximum runs over
    // all notes because a long early note can end after a later one.
    int latestNoteEnd (const std::vector<MidiNote>& notes)
    {
        // Start plus duration is summed in 64 bits, since two large int values could overflow
        // before the final clamp.
        juce::int64 end = 0;
        for (const auto& note : notes)
            end = std::max (end, (juce::int64) note.startTick + note.durationTicks);
        return (int) std::min (end, (juce::int64) std::numeric_limits<int>::max());
    }

    // Drops notes that start at or after the loop end; a note starting exactly on the end tick
    // belongs to the next pass and goes too.
    void cutAtLoopEnd (std::vector<MidiNote>& notes, int loopLengthTicks)
    {
        notes.erase (std::remove_if (notes.begin(), notes.end(),
                                     [loopLengthTicks] (const MidiNote& note) { return note.startTick >= loopLengthTicks; }),
                     notes.end());
    }

    // Trims notes that ring past the loop end. It needs cutAtLoopEnd to have run first: a note
    // starting beyond the end would get a negative duration here.
    void shortenToLoopEnd (std::vector<MidiNote>& notes, int loopLengthTicks)
    {
        for (auto& note : notes)
            if ((juce::int64) note.startTick + note.durationTicks > loopLengthTicks)
                note.durationTicks = loopLengthTicks - note.startTick;
    }
}

juce::String Chord2MelodyAlgorithm::getId() const { return entry().id; }
juce::String Chord2MelodyAlgorithm::getName() const { return entry().displayName; }
juce::String Chord2MelodyAlgorithm::getShortName() const { return entry().shortName; }
juce::String Chord2MelodyAlgorithm::getDescription() const { return entry().description; }
int Chord2MelodyAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool Chord2MelodyAlgorithm::getFlagTrait() const { return entry().flagTrait; }

// Builds the settings from the parameter object; a missing key leaves the default of
// Chord2MelodySettings in place. Density and note length arrive as percentages and become
// fractions, so 40 turns into 0.4 and 150 is limited to 1.0.
Chord2MelodySettings Chord2MelodyAlgorithm::readSettings (const juce::var& parameters)
{
    Chord2MelodySettings settings;

    if (hasParameter (parameters, "source"))
        settings.source = parameters["source"].toString();
    if (hasParameter (parameters, "density"))
        settings.density = juce::jlimit (0.0, 1.0, (double) parameters["density"] / 100.0);
    if (hasParameter (parameters, "noteLength"))
        settings.noteLength = juce::jlimit (0.0, 1.0, (double) parameters["noteLength"] / 100.0);
    // Both range ends are limited to MIDI pitches before they are compared, so the swap below
    // works on valid values.
    if (hasParameter (parameters, "lowNote"))
        settings.lowNote = juce::jlimit (0, 127, (int) parameters["lowNote"]);
    if (hasParameter (parameters, "highNote"))
        settings.highNote = juce::jlimit (0, 127, (int) parameters["highNote"]);
    if (hasParameter (parameters, "phrasing"))
        settings.phrasing = parameters["phrasing"].toString();

    // An inverted range would leave no pitch to choose: the walk would put every note on
    // highNote and the chord-tone pool would be empty.
    if (settings.lowNote > settings.highNote)
    {
        PluginLogger::getInstance().debug ("Chord2Mel: lowNote=" + juce::String (settings.lowNote) + " is above highNote="
                                           + juce::String (settings.highNote) + ", swapped to range="
                                           + juce::String (settings.highNote) + "-" + juce::String (settings.lowNote));
        std::swap (settings.lowNote, settings.highNote);
    }
    return settings;
}

// Converts chord times from seconds to ticks of the current file. At tempo 120 with 480 ticks per
// quarter there are 960 ticks per second, so a chord at 1.5 s starts at tick 1440. A tempo of zero
// or below counts as 120, which also covers the 0 that process sets before reading the parameters.
std::vector<ChordSpan> Chord2MelodyAlgorithm::convertPrecomputedChords (const std::vector<PrecomputedChordSegment>& segments,
                                                                        double tempo, int ticksPerQuarter)
{
    const auto ticksPerSecond = (tempo > 0.0 ? tempo : 120.0) / 60.0 * ticksPerQuarter;

    std::vector<ChordSpan> spans;
    spans.reserve (segments.size());
    for (const auto& segment : segments)
        spans.push_back ({ segment.root, segment.type, secondsToTicks (segment.startTime, ticksPerSecond),
                           secondsToTicks (segment.endTime, ticksPerSecond) });
    return spans;
}

// Rounds a track length up to whole bars of four quarters, whatever the file's time signature.
// Returns 0 when the length or the resolution is not positive.
int Chord2MelodyAlgorithm::getLoopLengthTicks (int trackLengthTicks, int ticksPerQuarter)
{
    const auto barTicks = 4 * (juce::int64) ticksPerQuarter;
    if (barTicks <= 0 || trackLengthTicks <= 0)
        return 0;

    // Adding one tick less than a bar before the integer division rounds up without lengthening an
    // exact fit. With 480 ticks per quarter a bar is 1920: length 1920 stays 1920, while 1921
    // gives 3840 / 1920 = 2 bars, or 3840.
    const auto loopTicks = barTicks * ((trackLengthTicks + barTicks - 1) / barTicks);
    return (int) std::min (loopTicks, (juce::int64) std::numeric_limits<int>::max());
}

void Chord2MelodyAlgorithm::process (std::vector<AlgorithmResult>& results,
                                     const juce::File& sourceFile,
                                     const juce::File& outputFolder,
                                     const AlgorithmParams& params,
                                     int variationCount)
{
    // Clears what an earlier call left behind; otherwise a run without precomputed chords would
    // reuse the previous file's chords in findChords.
    precomputedChords.clear();
    chordTempo = 0.0;

    const auto& parameters = params.parameters;
    const auto settings = readSettings (parameters);

    if (hasParameter (parameters, "precomputedChords"))
    {
        auto chords = readPrecomputedChords (parameters);
        precomputedChords = std::move (chords.segments);
        chordTempo = chords.chordTempo;
    }

    auto& logger = PluginLogger::getInstance();
    const auto sourceName = afterLastBackslash (sourceFile);
    logger.debug ("Chord2Mel: Processing " + sourceName + " source=" + settings.source
                  + " density=" + juce::String (settings.density, 2) + " noteLength=" + juce::String (settings.noteLength, 2)
                  + " range=" + juce::String (settings.lowNote) + "-" + juce::String (settings.highNote)
                  + " phrasing=" + settings.phrasing + " variations=" + juce::String (variationCount));

    if (hasParameter (parameters, "precomputedChords") && parameters["precomputedChords"].isArray())
        logger.debug ("Chord2Mel: Loaded " + juce::String ((int) precomputedChords.size()) + " precomputed chord segments");

    // Shared by all variations of this run, so the motif choice in Patterns mode can take into
    // account what earlier variations used.
    juce::StringArray usedMotifNames;
    for (int i = 0; i < variationCount; ++i)
    {
        // Each variation gets its own random source, seeded from the full path, the short name and
        // the index. The same file in the same place repeats its random sequence, and the sequence
        // of variation i does not depend on how many are requested.
        SeededRandom random (makeAlgorithmSeed (sourceFile.getFullPathName(), entry().shortName, (juce::uint32) i));

        // Only the exact text "Patterns" selects the motif mode; any other source value falls to
        // the generated mode.
        auto result = settings.source == "Patterns"
                          ? generatePatternsMode (settings, sourceFile, outputFolder, random, usedMotifNames)
                          : generateGeneratedMode (settings, sourceFile, outputFolder, random);

        // Phrasing works on the file already written at outputPath, so it has to follow generation
        // and is skipped when no output succeeded.
        if (result.success && settings.phrasing != noPhrasing)
            chord2melody::applyPhrasing (juce::File (result.outputPath), settings.phrasing);

        // A single variation is called C2M, three are called C2M1 to C2M3. This replaces the plain
        // name set in runVariation, which the output path was built from.
        result.name = variationCount == 1 ? resultName : resultName + juce::String (i + 1);
        // Failed variations are added too, so the caller gets one result per requested variation,
        // in order.
        results.push_back (std::move (result));
    }
}

// Picks the chords for one track from the first source that applies: precomputed chords, detection
// when the notes form a chord progression, or one inference per bar for a melodic track.
// Precomputed chords are reused for each track that gets a melody. The mode affects only the log
// messages, not the chords.
std::vector<ChordSpan> Chord2MelodyAlgorithm::findChords (const NoteTrack& track, int loopLengthTicks, Mode mode) const
{
    auto& logger = PluginLogger::getInstance();
    const auto ppq = track.ticksPerQuarter;
    const auto isGenerated = mode == Mode::generated;
    std::vector<ChordSpan> chords;

    if (! precomputedChords.empty())
    {
        chords = convertPrecomputedChords (precomputedChords, chordTempo, ppq);
        logger.debug (juce::String (isGenerated ? "Chord2Mel [Generated]: Using " : "Chord2Mel [Pattern]: Using ")
                      + juce::String ((int) chords.size()) + " precomputed chord segments");
    }
    else if (isChordProgression (track.notes, ppq))
    {
        chords = detectChordSpans (track.notes, ppq, loopLengthTicks);
        if (isGenerated)
            logger.debug ("Chord2Mel [Generated]: Input = chords, found " + juce::String ((int) chords.size()));
    }
    else
    {
        chords = inferChordsPerBar (track.notes, ppq, loopLengthTicks);
        if (isGenerated)
            logger.debug ("Chord2Mel [Generated]: Input = melody, inferred " + juce::String ((int) chords.size()) + " chords");
    }

    // When detection yields nothing, one major chord on the first note's pitch class spans the
    // whole loop, so the builders still have harmony to follow. The double modulo keeps the root
    // in 0 to 11 even for a negative pitch: -1 gives 11, and 60 gives 0.
    if (chords.empty() && ! track.notes.empty())
        chords.push_back ({ ((track.notes.front().pitch % 12) + 12) % 12, "Major", 0, loopLengthTicks });
    return chords;
}

// Composes a short line from the pool of chord pitches and repeats it over the loop. The random
// source is captured by reference and carries on from track to track, so adding a draw or
// reordering these steps changes this track's melody and those of later tracks.
AlgorithmResult Chord2MelodyAlgorithm::generateGeneratedMode (const Chord2MelodySettings& settings, const juce::File& sourceFile,
                                                              const juce::File& outputFolder, SeededRandom& random) const
{
    return runVariation (sourceFile, outputFolder, [&] (const NoteTrack& track, int loopLengthTicks, int ppq) {
        using namespace chord2melody;

        const auto chords = findChords (track, loopLengthTicks, Mode::generated);
        const auto pool = buildChordPitchPool (chords, settings.lowNote, settings.highNote);
        // The repeated unit is two bars of four quarters, 3840 ticks at 480 per quarter. Onsets
        // are built for this period only, and repeatLine gets the same value to spread the line up
        // to the loop length.
        const auto periodTicks = 2 * 4 * ppq;
        const auto onsets = buildRhythmOnsets (chords, periodTicks, onsetDensityFor (settings.density), ppq, random);
        const auto line = generateMelodyLine (onsets, pool, chords, settings.lowNote, settings.highNote,
                                              settings.noteLength, ppq, random);
        auto notes = repeatLine (line, periodTicks, loopLengthTicks, random);

        PluginLogger::getInstance().debug ("Chord2Mel [Generated]: " + juce::String ((int) chords.size()) + " chords, density="
                                           + juce::String (settings.density, 2) + ", range=" + juce::String (settings.lowNote)
                                           + "-" + juce::String (settings.highNote) + ", " + juce::String ((int) notes.size())
                                           + " notes generated");
        return notes;
    });
}

// Walks a library motif over the chords, within the scale detected from the track's own notes.
// Unlike the generated mode, onsets are built for the entire loop, so there is no repeat step.
AlgorithmResult Chord2MelodyAlgorithm::generatePatternsMode (const Chord2MelodySettings& settings, const juce::File& sourceFile,
                                                             const juce::File& outputFolder, SeededRandom& random,
                                                             juce::StringArray& usedMotifNames) const
{
    return runVariation (sourceFile, outputFolder, [&] (const NoteTrack& track, int loopLengthTicks, int ppq) {
        using namespace chord2melody;

        const auto chords = findChords (track, loopLengthTicks, Mode::patterns);
        const auto scale = detectBestScale (track.notes);
        const auto onsets = buildRhythmOnsets (chords, loopLengthTicks, onsetDensityFor (settings.density), ppq, random);
        // The motif is chosen after the rhythm because the number of onsets is one of its inputs.
        // A null result is allowed for: the note list stays empty and the log shows an empty name.
        const auto* motif = chooseMelodicMotif (getMelodicMotifLibrary(), (int) onsets.size(), usedMotifNames, random);

        std::vector<MidiNote> notes;
        if (motif != nullptr)
            notes = walkMotif (onsets, chords, *motif, scale, settings.lowNote, settings.highNote, settings.noteLength, ppq, random);

        // Notes outside the loop go first, then simultaneous notes are thinned to the top one, and
        // the survivors are trimmed. Cutting first guarantees that each remaining start lies
        // before the loop end, which the trimming relies on.
        cutAtLoopEnd (notes, loopLengthTicks);
        keepTopNotePerOnset (notes);
        shortenToLoopEnd (notes, loopLengthTicks);

        PluginLogger::getInstance().debug ("Chord2Mel [Patterns]: Using '" + juce::String (motif != nullptr ? motif->name : "")
                                           + "', scale-locked to " + juce::MidiMessage::getMidiNoteName (scale.rootPitch, true, true, 4)
                                           + " " + scale.scaleName + ", lowNote=" + juce::String (settings.lowNote)
                                           + " highNote=" + juce::String (settings.highNote) + ", "
                                           + juce::String ((int) notes.size()) + " notes");
        return notes;
    });
}

// Shared frame of both modes: reads the source, calls buildMelody for each track that has pitched
// notes, and writes one file. The result is returned on failure as well, with its name already
// set.
AlgorithmResult Chord2MelodyAlgorithm::runVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                                     const MelodyBuilder& buildMelody) const
{
    AlgorithmResult result;
    result.name = resultName;

    // Time format 0 and SMPTE frames give no ticks per quarter note, so no bars to fill.
    AlgorithmVariation::run (result, sourceFile, { "Chord2Mel" }, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto& source = input.midi;
        const auto ppq = input.ticksPerQuarter;
        juce::MidiFile output;
        output.setTicksPerQuarterNote (ppq);

        // Each source track adds exactly one output track, in the same order, so track indices
        // match between input and output.
        for (int t = 0; t < source.getNumTracks(); ++t)
        {
            const auto& track = *source.getTrack (t);
            if (track.getNumEvents() == 0)
            {
                // An empty track still takes its place; skipping it would shift the indices of the
                // tracks after it.
                output.addTrack (juce::MidiMessageSequence());
                continue;
            }

            const auto noteTrack = fromJuce (track, ppq);
            // Tracks without notes, such as those holding only meta events, and tracks that use
            // the drum channel are copied unchanged instead of being given a melody.
            if (noteTrack.notes.empty() || noteTrack.hasDrumChannel)
            {
                output.addTrack (track);
                continue;
            }

            // A note-on without its note-off ends after the track's last event; the loop still covers it.
            const auto loopLengthTicks = getLoopLengthTicks (std::max (noteTrack.lengthTicks, latestNoteEnd (noteTrack.notes)), ppq);
            // Starting from a copy keeps the track's other data; only the notes and the length are
            // replaced before conversion back to MIDI.
            auto melody = noteTrack;
            melody.notes = buildMelody (noteTrack, loopLengthTicks, ppq);
            melody.lengthTicks = loopLengthTicks;
            output.addTrack (toJuce (melody));
        }

        const auto target = makeOutputMidiPath (outputFolder, sourceFile.getFileName(), entry().shortName, resultName);
        const auto error = AlgorithmVariation::writeOutput (output, target, r);
        // The empty-output message is passed on as it is, while other write errors are reduced to
        // one general text. An empty string means no error and is returned unchanged.
        if (error.isNotEmpty() && error != AlgorithmVariation::emptyOutput)
            return juce::String ("Failed to write output file");
        return error;
    });
    return result;
}
