/*
 * Writes shuffled variations of a MIDI file, cutting the notes of each track into units and
 * putting these in a new order. process first reads the parameters into the settings member, since
 * shuffleTrack takes mode, depth, chords and keepEnd from there. Each variation then gets its own
 * random source and goes through generateVariation, which runs shuffleTrack on one track after
 * another and writes a file only if the notes of at least one track changed. Inside shuffleTrack
 * the order is fixed: choose units, keep a copy, shuffle, then rebuild from both.
 */
#include "algorithms/ChordMelodyShuffleAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/ChordMelodyShuffleReordering.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace
{
    namespace cms = chord_melody_shuffle;

    // Identity texts and traits all come from this one catalogue entry. The short name also goes
    // into the seed and the output path, so changing it there changes both.
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::chordMelodyShuffle); }

    // Attempts to find an order whose labels differ: unique chord labels need more luck than
    // repeated bar or phrase contents.
    constexpr int attemptsWithPrecomputedChords = 50;
    constexpr int attemptsOtherwise = 6;

    // The same pitches at the same ticks, whatever their order in the lists: a unit that stayed in
    // its slot but lost the tail it held over the slot's end still plays the input.
    bool sameNotes (std::vector<MidiNote> a, std::vector<MidiNote> b)
    {
        // Notes of no length are dropped when the track is written.
        for (auto* notes : { &a, &b })
            notes->erase (std::remove_if (notes->begin(), notes->end(), [] (const MidiNote& n) { return n.durationTicks <= 0; }),
                          notes->end());
        // Besides being a quick answer, this protects std::equal below, which gets no end for b
        // and would read past it if b were shorter.
        if (a.size() != b.size())
            return false;
        // Length and velocity are not in the key, so a track in which only those differ counts as
        // the same.
        const auto key = [] (const MidiNote& n) { return std::make_tuple (n.startTick, n.pitch, n.channel); };
        const auto byKey = [&key] (const MidiNote& x, const MidiNote& y) { return key (x) < key (y); };
        std::sort (a.begin(), a.end(), byKey);
        std::sort (b.begin(), b.end(), byKey);
        return std::equal (a.begin(), a.end(), b.begin(), [&key] (const MidiNote& x, const MidiNote& y) { return key (x) == key (y); });
    }

    cms::ShuffleMode parseMode (const juce::String& text)
    {
        // The comparison is case-sensitive, and any other text selects automatic detection.
        if (text == "Bars")
            return cms::ShuffleMode::bars;
        if (text == "Chords")
            return cms::ShuffleMode::chords;
        if (text == "Phrases")
            return cms::ShuffleMode::phrases;
        return cms::ShuffleMode::automatic;
    }
}

juce::String ChordMelodyShuffleAlgorithm::getId() const { return entry().id; }
juce::String ChordMelodyShuffleAlgorithm::getName() const { return entry().displayName; }
juce::String ChordMelodyShuffleAlgorithm::getShortName() const { return entry().shortName; }
juce::String ChordMelodyShuffleAlgorithm::getDescription() const { return entry().description; }
int ChordMelodyShuffleAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool ChordMelodyShuffleAlgorithm::getFlagTrait() const { return entry().flagTrait; }

int ChordMelodyShuffleAlgorithm::parseLeadingInteger (const juce::String& text)
{
    // The text ends in a null character, which is neither white space nor a digit, so the loops
    // below stop there without a length check.
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    // One more than the largest int, so that the smallest int can still be read after the sign is
    // applied. Capping at each digit keeps value * 10 far inside 64 bits: "99999999999" stops at
    // 2147483648 and is returned as 2147483647.
    constexpr auto limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    while (*p >= '0' && *p <= '9')
    {
        value = std::min (limit, value * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    const auto signedValue = negative ? -value : value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), signedValue);
}

ChordMelodyShuffleAlgorithm::Settings ChordMelodyShuffleAlgorithm::readSettings (const juce::var& parameters)
{
    // Starts from the defaults of Settings, which stay in force for each parameter that is absent.
    Settings read;

    if (hasParameter (parameters, "mode"))
        read.mode = parseMode (parameters["mode"].toString());
    // Text after the number is ignored, so "75%" gives 75.
    if (hasParameter (parameters, "depth"))
        read.depth = parseLeadingInteger (parameters["depth"].toString());
    if (hasParameter (parameters, "keepEnd"))
        read.keepEnd = parameters["keepEnd"].toString() == "true";

    const auto chords = readPrecomputedChords (parameters);
    read.precomputedChords = chords.segments;
    read.chordTempo = chords.chordTempo;
    if (hasParameter (parameters, "precomputedChords") && parameters["precomputedChords"].isArray())
        PluginLogger::getInstance().debug ("Shuffle: Loaded " + juce::String ((int) read.precomputedChords.size())
                                           + " precomputed chord segments");
    return read;
}

void ChordMelodyShuffleAlgorithm::process (std::vector<AlgorithmResult>& results,
                                           const juce::File& sourceFile,
                                           const juce::File& outputFolder,
                                           const AlgorithmParams& params,
                                           int variationCount)
{
    // Must come before the loop: generateVariation and shuffleTrack receive no settings of their
    // own and read this member.
    settings = readSettings (params.parameters);
    PluginLogger::getInstance().debug ("Shuffle: mode=" + juce::String ((int) settings.mode) + " depth=" + juce::String (settings.depth)
                                       + " keepEnd=" + (settings.keepEnd ? "true" : "false"));

    for (int i = 0; i < variationCount; ++i)
    {
        // A fresh source per variation, with the index in the seed, keeps one variation
        // independent of how many draws the previous one made.
        SeededRandom random (makeAlgorithmSeed (sourceFile.getFullPathName(), getShortName(), (juce::uint32) i));
        AlgorithmResult result;
        generateVariation (result, sourceFile, outputFolder, "Shuffle" + juce::String (i + 1), random);
        // Failed variations are added too, so results grows by variationCount entries, in order.
        results.push_back (std::move (result));
    }
}

void ChordMelodyShuffleAlgorithm::generateVariation (AlgorithmResult& result, const juce::File& sourceFile,
                                                     const juce::File& outputFolder, const juce::String& variationName,
                                                     SeededRandom& random)
{
    result.name = variationName;

    AlgorithmVariation::Rules rules { "ChordMelodyShuffle" };
    rules.exceptionPrefix = "Variant processing failed: ";
    rules.unknownException = "Variant processing failed: unknown exception";

    AlgorithmVariation::run (result, sourceFile, rules, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto ticksPerQuarter = input.ticksPerQuarter;
        juce::MidiFile output;
        // Ticks are carried over from the input unconverted, so the output needs the same
        // resolution to keep its timing.
        output.setTicksPerQuarterNote (ticksPerQuarter);
        bool anyChanged = false;
        // The tracks share one random source, so the draws made for one track influence the order
        // of the tracks after it. Unchanged tracks are added as well, which keeps track numbers
        // aligned with the input.
        for (int t = 0; t < input.midi.getNumTracks(); ++t)
        {
            bool changed = false;
            output.addTrack (shuffleTrack (input.midi.getTrack (t), t, ticksPerQuarter, random, changed));
            anyChanged = anyChanged || changed;
        }

        // A copy of the take is no variation.
        if (! anyChanged)
        {
            PluginLogger::getInstance().debug ("ChordMelodyShuffle: " + variationName + " - " + notEnoughSections);
            return juce::String (notEnoughSections);
        }

        const auto sourceName = afterLastBackslash (sourceFile);
        const auto target = makeOutputMidiPath (outputFolder, sourceName, getShortName(), variationName);
        const auto error = AlgorithmVariation::writeOutput (output, target, r);
        // emptyOutput is passed on as it is. Other write errors are logged with the path and
        // replaced by a general text in the result.
        if (error.isNotEmpty() && error != AlgorithmVariation::emptyOutput)
        {
            PluginLogger::getInstance().debug ("ChordMelodyShuffle: " + error + ": " + target.getFullPathName());
            return juce::String ("Failed to write output file");
        }
        return error;
    });
}

juce::MidiMessageSequence ChordMelodyShuffleAlgorithm::shuffleTrack (const juce::MidiMessageSequence* source, int trackIndex,
                                                                     int ticksPerQuarter, SeededRandom& random, bool& changed) const
{
    changed = false;
    if (source == nullptr || source->getNumEvents() == 0)
        return {};

    const auto track = fromJuce (*source, ticksPerQuarter);
    // A plain copy leaves changed at false, so a file made only of such tracks ends as
    // notEnoughSections.
    if (track.notes.empty() || settings.depth <= 0)
        return *source;

    auto chosen = cms::chooseTrackUnits (track, ticksPerQuarter, settings.mode, settings.precomputedChords, settings.chordTempo);
    auto& units = chosen.units;
    const auto isDrums = chosen.kind == cms::TrackKind::drums;

    if (! isDrums)
        PluginLogger::getInstance().debug ("ChordMelodyShuffle: Track " + juce::String (trackIndex) + " detected as "
                                           + cms::getTrackKindName (chosen.kind) + ", segments=" + juce::String ((int) units.size()));

    if (units.size() < 2)
        return *source;

    NoteTrack rebuilt;
    int lengthTicks = 0;

    if (isDrums)
    {
        // shuffleSegments works in place, and rebuildEvents needs the original order beside the
        // new one, so the copy has to be taken first.
        const auto unshuffled = units;
        cms::shuffleSegments (units, random, settings.depth);
        rebuilt.notes = cms::rebuildEvents (units, unshuffled, lengthTicks);
    }
    else
    {
        // Precomputed chords already carry a label from segmentByPrecomputedChords. The copy below
        // is taken after labelling, so both orders hold the same labels.
        if (! chosen.fromPrecomputedChords)
            cms::labelSegments (units);

        const auto unshuffled = units;
        const auto attempts = chosen.fromPrecomputedChords ? attemptsWithPrecomputedChords : attemptsOtherwise;
        // depth is not passed here: for melodic and chord tracks it only decides, through the
        // check above, whether to shuffle at all. keepEnd in turn has no effect on drums.
        cms::shuffleMelodicUnits (units, unshuffled, random, settings.keepEnd, attempts);
        rebuilt.notes = cms::retimeSegments (units, unshuffled, lengthTicks);
        PluginLogger::getInstance().debug ("ChordMelodyShuffle: Rebuilt " + juce::String ((int) rebuilt.notes.size())
                                           + " events, length=" + juce::String (lengthTicks) + " ticks");
    }

    // The track keeps its input length; the lengthTicks filled in while rebuilding is only logged.
    rebuilt.lengthTicks = track.lengthTicks;
    rebuilt.ticksPerQuarter = ticksPerQuarter;
    rebuilt.hasDrumChannel = false;
    // Only notes move. Tempos, time signatures, controllers and pitch bends stay at their original
    // ticks and do not follow their units.
    rebuilt.tempos = track.tempos;
    rebuilt.timeSignatures = track.timeSignatures;
    rebuilt.controllers = track.controllers;
    rebuilt.pitchBends = track.pitchBends;
    // Compares notes rather than unit orders, because trading two units with equal contents gives
    // a new order but the same music.
    changed = ! sameNotes (rebuilt.notes, track.notes);
    return toJuce (rebuilt);
}
