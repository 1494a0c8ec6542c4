/*
 * Replaces the notes of each melodic track in a MIDI file with chords in the key that track
 * implies, and writes one output file per variation. A track passes through a fixed chain: its
 * notes are thinned to a skeleton, the key is found from that skeleton, each chosen skeleton note
 * becomes a voiced chord, the chord is laid out in a rhythm, and the finished track is humanised.
 * Each chord is voiced against the one before it, so notes must be handled in time order. One
 * random generator serves a whole variation, so adding, removing or reordering a draw changes
 * everything chosen after it.
 */
#include "algorithms/ChordGeneratorAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "theory/KeyDetector.h"
#include "theory/MusicTables.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>

namespace
{
    using Pitches = ChordGeneratorAlgorithm::Pitches;

    // The short name from this entry also goes into the seed and the output path, so changing it
    // in the catalogue alters both.
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::chordGenerator); }

    // Chord degree harmonising each melody degree; substitutes per chord degree (-1: none).
    constexpr std::array<int, 7> majorMelodyToChordDegree { 0, 4, 0, 3, 0, 3, 4 };
    // In both tables the melody degree is a note of the triad it maps to, counting a triad as
    // degrees n, n + 2 and n + 4 modulo 7. Degree 1, for example, maps to chord 4, whose degrees
    // are 4, 6 and 1. An edit that breaks this puts melody notes outside their own chords.
    constexpr std::array<int, 7> minorMelodyToChordDegree { 0, 4, 2, 3, 0, 5, 6 };
    // Row 0 lets the tonic move to the chord on degree 5 or 2. In C major these are A minor and E
    // minor, each sharing two notes with C major.
    constexpr std::array<std::array<int, 2>, 7> majorChordSubstitutes { { { 5, 2 }, { 1, -1 }, { 5, 0 }, { 1, 0 }, { 2, 6 }, { 0, 3 }, { 2, -1 } } };
    constexpr std::array<std::array<int, 2>, 7> minorChordSubstitutes { { { 5, 2 }, { 3, -1 }, { 0, 5 }, { 1, 0 }, { 2, 6 }, { 0, 3 }, { 4, -1 } } };

    // The fallback applies only when there is no parameter object or the key is absent. A key that
    // is present with an empty text still replaces the default.
    juce::String textParameter (const juce::var& parameters, const juce::Identifier& key, const juce::String& fallback)
    {
        auto* object = parameters.getDynamicObject();
        if (object == nullptr || ! object->hasProperty (key))
            return fallback;
        return object->getProperty (key).toString();
    }

    juce::String oneDecimal (double value) { return juce::String (value, 1); }

    double meanPitch (const Pitches& pitches)
    {
        // The 0.0 avoids a division by zero and is what the voicing log shows as the previous
        // centroid of a track's first chord.
        if (pitches.empty())
            return 0.0;
        double sum = 0.0;
        for (auto p : pitches)
            sum += p;
        return sum / (double) pitches.size();
    }

    struct TrackKey
    {
        int root = 0;
        juce::String mode { "Major" };
    };

    // Trusts the profile estimate unless it reports low confidence, then falls back to counting
    // pitch classes. It gets the skeleton rather than the full track, so ornaments between the
    // chosen positions do not sway the key.
    TrackKey determineKey (const std::vector<MidiNote>& skeleton, int ppq)
    {
        const auto estimate = detectKey (skeleton, ppq);
        auto& logger = PluginLogger::getInstance();

        if (! estimate.lowConfidence)
        {
            logger.debug ("ChordGen: K-S detected key root=" + juce::String (estimate.tonic) + " mode=" + estimate.mode
                          + " (r=" + juce::String (estimate.correlation, 3) + " margin=" + juce::String (estimate.margin, 3) + ")");
            return { estimate.tonic, estimate.mode };
        }

        // Too little evidence for the profiles: the commonest pitch class, and its third decides.
        std::array<int, 12> counts {};
        // The double modulo keeps the index within 0 to 11 even for a negative pitch.
        for (const auto& note : skeleton)
            ++counts[(size_t) (((note.pitch % 12) + 12) % 12)];
        // max_element returns the first maximum, so when pitch classes tie, the lowest number
        // becomes the root.
        const auto root = (int) (std::max_element (counts.begin(), counts.end()) - counts.begin());

        int minorThirds = 0, majorThirds = 0;
        for (const auto& note : skeleton)
        {
            const auto interval = (((note.pitch - root) % 12) + 12) % 12;
            minorThirds += interval == 3 ? 1 : 0;
            majorThirds += interval == 4 ? 1 : 0;
        }
        // Minor needs strictly more minor thirds; a tie, including no thirds at all, gives Major.
        // Pitches 57, 60, 64 and 69 count pitch class 9 twice, so the root is 9; 60 lies 3 above
        // it and nothing lies 4 above, so the mode is Minor.
        const TrackKey key { root, minorThirds > majorThirds ? "Minor" : "Major" };

        logger.debug ("ChordGen: K-S low confidence (r=" + juce::String (estimate.correlation, 3) + " margin="
                      + juce::String (estimate.margin, 3) + " beats=" + oneDecimal (estimate.evidenceBeats)
                      + "), fallback to heuristic: root=" + juce::String (key.root) + " mode=" + key.mode);
        return key;
    }

    // Maps a melody note to a scale degree, that degree to a chord degree, and the chord to the
    // voicing nearest the previous one. In G major (root 7) the note 69 gives g = 2, melody degree
    // 1 and chord degree 4, so without variation the chord root is (7 + 7) % 12 = 2, a D chord
    // that contains the melody's A.
    std::vector<MidiNote> chooseAndVoiceChord (const MidiNote& note, const TrackKey& key, const ChordGenSettings& settings,
                                               SeededRandom& random, const Pitches& previousVoicing)
    {
        const auto& scale = key.mode == "Minor" ? naturalMinorScaleIntervals : majorScaleIntervals;
        const auto isMajor = key.mode == "Major";

        const auto g = (((note.pitch - key.root) % 12) + 12) % 12;
        const auto melodyDegree = ChordGeneratorAlgorithm::scaleDegreeOf (g, scale);
        auto chordDegree = (isMajor ? majorMelodyToChordDegree : minorMelodyToChordDegree)[(size_t) melodyDegree];
        // The variation works on the chord degree before type and root are derived, so a
        // substitute gets the chord type that belongs to its own degree.
        chordDegree = ChordGeneratorAlgorithm::decideVariation (chordDegree, key.mode, settings.harmonicVariation, random);

        const auto chordType = ChordGeneratorAlgorithm::diatonicChordType (chordDegree, key.mode, settings.complexity);
        const auto chordRoot = (key.root + scale[(size_t) chordDegree]) % 12;
        const auto candidates = ChordGeneratorAlgorithm::voiceChordInRegister (chordRoot, chordType, settings.registerName);
        const auto voicing = ChordGeneratorAlgorithm::pickNearestVoicing (candidates, previousVoicing);

        if (! voicing.empty())
        {
            const auto centroid = meanPitch (voicing);
            const auto previousCentroid = meanPitch (previousVoicing);
            PluginLogger::getInstance().debug ("ChordGen voicing: chord=" + chordType + " candidates=" + juce::String ((int) candidates.size())
                                               + " centroid=" + oneDecimal (centroid) + " prev_centroid=" + oneDecimal (previousCentroid)
                                               + " distance=" + oneDecimal (std::abs (centroid - previousCentroid)));
        }

        std::vector<MidiNote> chord;
        // The chord takes start, length and channel from the melody note. Velocity is capped at
        // 100 here, before humanise adds its random offset.
        for (auto pitch : voicing)
            chord.push_back ({ pitch, note.startTick, note.durationTicks, std::min (note.velocity, 100), note.channel });
        return chord;
    }

    // The note model drops pitch bends on reading; the rewritten track keeps them.
    void copyPitchBends (const juce::MidiMessageSequence& source, NoteTrack& track)
    {
        for (const auto* event : source)
        {
            const auto& m = event->message;
            // JUCE numbers channels from 1 while the track model counts from 0, hence the
            // subtraction. The time stamp is cut to a whole tick.
            if (m.isPitchWheel())
                track.pitchBends.push_back ({ (int) m.getTimeStamp(), m.getChannel() - 1, m.getPitchWheelValue() });
        }
    }

    juce::MidiMessageSequence harmoniseTrack (const juce::MidiMessageSequence& source, int ppq, const ChordGenSettings& settings,
                                              SeededRandom& random, int variationIndex)
    {
        auto track = fromJuce (source, ppq);
        // The source itself is returned, not a round trip through the note model, so events the
        // model does not hold survive in these tracks.
        if (track.hasDrumChannel || track.notes.empty())
            return source;

        const auto skeleton = ChordGeneratorAlgorithm::buildMelodySkeleton (track.notes, ppq);
        if (skeleton.empty())
            return source;

        const auto key = determineKey (skeleton, ppq);
        const auto followMelody = settings.rhythmPattern == "Follow melody";
        // A bar is taken as four quarter notes; no time signature is consulted.
        const auto barTicks = 4 * ppq;

        std::vector<MidiNote> output;
        Pitches previousVoicing;
        // Bar numbers start at 0, so -1 lets the first bar through.
        int lastBarWithChord = -1;

        for (const auto& note : skeleton)
        {
            const auto bar = note.startTick / barTicks;
            if (! followMelody)
            {
                // Skeleton positions ascend, so a bar's first note is the first one seen.
                if (bar == lastBarWithChord)
                    continue;
                lastBarWithChord = bar;
            }

            const auto chord = chooseAndVoiceChord (note, key, settings, random, previousVoicing);
            // Holds the pitches as voiced, before humanise may move them by an octave, so voice
            // leading follows the planned chords. If a chord comes out empty, the next one starts
            // afresh with its first candidate.
            previousVoicing.clear();
            for (const auto& chordNote : chord)
                previousVoicing.push_back (chordNote.pitch);

            // At 480 ticks per quarter a note at 2400 falls in bar 1, so a table pattern starts at
            // 1920. If neither the pattern nor its variant is in the table, the chord keeps the
            // melody note's own start and length, which then gives one chord per bar.
            const auto placed = ChordGeneratorAlgorithm::applyRhythmPattern (chord, settings.rhythmPattern, bar * barTicks, ppq,
                                                                             variationIndex);
            output.insert (output.end(), placed.begin(), placed.end());
        }

        // Runs once over the whole track, so one velocity spread and one shift probability hold
        // for all of its chords.
        if (! output.empty())
            ChordGeneratorAlgorithm::humanise (output, random);

        copyPitchBends (source, track);
        track.notes = std::move (output);
        return toJuce (track);
    }
}

juce::String ChordGeneratorAlgorithm::getId() const { return entry().id; }
juce::String ChordGeneratorAlgorithm::getName() const { return entry().displayName; }
juce::String ChordGeneratorAlgorithm::getShortName() const { return entry().shortName; }
juce::String ChordGeneratorAlgorithm::getDescription() const { return entry().description; }
int ChordGeneratorAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool ChordGeneratorAlgorithm::getFlagTrait() const { return entry().flagTrait; }

void ChordGeneratorAlgorithm::process (std::vector<AlgorithmResult>& results,
                                       const juce::File& sourceFile,
                                       const juce::File& outputFolder,
                                       const AlgorithmParams& params,
                                       int variationCount)
{
    ChordGenSettings settings;
    settings.rhythmPattern = textParameter (params.parameters, "rhythmPattern", settings.rhythmPattern);
    settings.harmonicVariation = textParameter (params.parameters, "harmonicVariation", settings.harmonicVariation);
    // Lower-casing lets "7THS" match the case-sensitive prefix test in diatonicChordType. The
    // other two texts are compared as given, so "none" is not "None" and still costs a draw per
    // chord.
    settings.complexity = textParameter (params.parameters, "complexity", settings.complexity).toLowerCase();

    PluginLogger::getInstance().debug ("ChordGen: Processing " + afterLastBackslash (sourceFile) + " rhythm=" + settings.rhythmPattern
                                       + " variation=" + settings.harmonicVariation + " complexity=" + settings.complexity
                                       + " variations=" + juce::String (variationCount));

    for (int i = 0; i < variationCount; ++i)
    {
        // A fresh clock reading per variation; the run seed is deliberately not used.
        SeededRandom random (makeAlgorithmSeed (sourceFile.getFullPathName(), getShortName(), (juce::uint32) i));

        AlgorithmResult result;
        // The index i feeds both the seed and the rhythm variant: variation 0 plays the plain
        // pattern at full length, later ones try its variants.
        generateVariation (result, sourceFile, outputFolder, settings, random, i);
        // The rename has to follow generateVariation, which resets the result and builds the file
        // path from the name "Chords".
        if (variationCount > 1)
            result.name = "Chords" + juce::String (i + 1);
        results.push_back (std::move (result));
    }
}

void ChordGeneratorAlgorithm::generateVariation (AlgorithmResult& result, const juce::File& sourceFile, const juce::File& outputFolder,
                                                 const ChordGenSettings& settings, SeededRandom& random, int variationIndex)
{
    result = {};
    result.name = "Chords";

    // Bars need ticks per quarter note; SMPTE frame timing (negative) and 0 have none.
    AlgorithmVariation::run (result, sourceFile, { "ChordGen" }, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto ppq = input.ticksPerQuarter;
        // The tracks share one generator, so the number of draws one track takes affects the
        // chords of those after it.
        const auto output = transformEachTrack (input.midi, ppq, [&] (const juce::MidiMessageSequence& track, int) {
            return harmoniseTrack (track, ppq, settings, random, variationIndex);
        });

        const auto target = makeOutputMidiPath (outputFolder, sourceFile.getFileName(), entry().shortName, r.name);
        const auto error = AlgorithmVariation::writeOutput (output, target, r);
        if (error.isEmpty())
            PluginLogger::getInstance().debug ("ChordGen: Created " + afterLastBackslash (target));
        // An empty text means success; a failure is handed back to the runner as its message.
        return error;
    });
}

// Tries three grids from strict to loose and moves on only when fewer than two distinct positions
// were found. The last grid accepts every note, so input with notes always gives a skeleton with
// notes.
std::vector<MidiNote> ChordGeneratorAlgorithm::buildMelodySkeleton (const std::vector<MidiNote>& notes, int ticksPerQuarter)
{
    if (notes.empty())
        return {};

    auto sorted = notes;
    // Time order settles ties later: of equally high notes at one position the earliest wins. The
    // claims point into this vector, so it must not change once they are made.
    std::stable_sort (sorted.begin(), sorted.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });

    // Both grids stay at 1 or more, which keeps the modulo from dividing by zero. At 480 ticks per
    // quarter they are 480 and 60.
    const auto grid = ticksPerQuarter < 2 ? 1 : ticksPerQuarter;
    const auto fineGrid = std::max (grid / 8, 1);
    const auto modulo = [] (int value, int divisor) { return ((value % divisor) + divisor) % divisor; };

    using Claim = std::pair<int, const MidiNote*>;   // position, note
    std::vector<Claim> claims;
    // Counts positions, not notes: a four-note chord on one beat counts once. unique drops only
    // neighbouring duplicates, so the sort must come first.
    auto countPositions = [&claims] {
        std::vector<int> positions;
        for (const auto& claim : claims)
            positions.push_back (claim.first);
        std::sort (positions.begin(), positions.end());
        return (int) (std::unique (positions.begin(), positions.end()) - positions.begin());
    };

    for (const auto& note : sorted)
        if (modulo (note.startTick, grid) == 0)
            claims.push_back ({ note.startTick, &note });

    if (countPositions() < 2)
    {
        claims.clear();
        for (const auto& note : sorted)
        {
            const auto r = modulo (note.startTick, grid);
            // With grid 480, a start of 930 has r = 450 and lies 30 before the next beat, so it
            // moves to 960; 500 moves back to 480. A start of 700 is 220 from the nearest beat and
            // is left out.
            if (std::min (r, grid - r) <= fineGrid)
                claims.push_back ({ r <= grid / 2 ? note.startTick - r : note.startTick - r + grid, &note });
        }
    }

    if (countPositions() < 2)
    {
        claims.clear();
        // This pass rounds down only: with a fine grid of 60, a start of 700 becomes 660.
        for (const auto& note : sorted)
            claims.push_back ({ note.startTick - modulo (note.startTick, fineGrid), &note });
    }

    std::map<int, MidiNote> byPosition;
    for (const auto& [position, note] : claims)
    {
        auto found = byPosition.find (position);
        if (found == byPosition.end())
            byPosition.emplace (position, *note);
        else if (note->pitch > found->second.pitch)
            found->second = *note;
    }

    std::vector<MidiNote> skeleton;
    skeleton.reserve (byPosition.size());
    for (auto& [position, note] : byPosition)
    {
        // Only the start moves; the length stays, so the note's end shifts by the same amount.
        note.startTick = position;
        skeleton.push_back (note);
    }
    return skeleton;
}

int ChordGeneratorAlgorithm::scaleDegreeOf (int pitchClassAboveRoot, const Pitches& scale)
{
    const auto found = std::find (scale.begin(), scale.end(), pitchClassAboveRoot);
    if (found != scale.end())
        return (int) (found - scale.begin());

    int best = 0;
    // Circular distances reach 6 at most, so 13 makes the first entry the initial best.
    int bestDistance = 13;
    for (size_t i = 0; i < scale.size(); ++i)
    {
        const auto d = std::abs (pitchClassAboveRoot - scale[i]);
        // Measures around the octave: 11 is 1 away from 0, not 11. In natural minor it is equally
        // near to 10, and the strict comparison below keeps the earlier entry, degree 0.
        const auto distance = std::min (d, 12 - d);
        if (distance < bestDistance)
        {
            best = (int) i;
            bestDistance = distance;
        }
    }
    return best;
}

int ChordGeneratorAlgorithm::decideVariation (int chordDegree, const juce::String& mode, const juce::String& harmonicVariation,
                                              SeededRandom& random)
{
    if (harmonicVariation == "None")
        return chordDegree;

    const auto& substitutes = (mode == "Major" ? majorChordSubstitutes : minorChordSubstitutes)[(size_t) (((chordDegree % 7) + 7) % 7)];
    // Drawn before the variation name is tested, so "Full" and unknown names use up this draw too.
    const auto d0 = random.nextDouble();

    if (harmonicVariation == "Subtle")
    {
        // The chance itself varies per chord, from 0.1 up to 0.5. A d0 of 0.5 gives 0.3, so a next
        // draw of 0.2 substitutes and one of 0.4 keeps the chord.
        const auto p = 0.1 + 0.4 * d0;
        if (p > random.nextDouble())
        {
            const auto e = random.nextDouble();
            // The third draw picks which substitute is tried first, the other standing in if it is
            // -1. Major degree 6 has { 2, -1 }, so a draw of 0.7 meets -1 first and still returns
            // 2.
            const auto first = e < 0.5 ? substitutes[0] : substitutes[1];
            const auto other = e < 0.5 ? substitutes[1] : substitutes[0];
            if (first != -1)
                return first;
            if (other != -1)
                return other;
        }
        return chordDegree;
    }

    if (harmonicVariation == "Full")
    {
        // 0 keeps the degree, and so does a choice that lands on a -1 entry; unlike "Subtle", it
        // does not try the other substitute.
        const auto k = random.nextInt (0, 2);
        if (k == 1 && substitutes[0] != -1)
            return substitutes[0];
        if (k == 2 && substitutes[1] != -1)
            return substitutes[1];
        return chordDegree;
    }

    return chordDegree;
}

void ChordGeneratorAlgorithm::humanise (std::vector<MidiNote>& notes, SeededRandom& random)
{
    if (notes.empty())
        return;

    const auto spread = random.nextInt (0, 6);
    const auto shiftProbability = 0.05 + 0.1 * random.nextDouble();

    for (auto& note : notes)
    {
        // The lower limit also keeps notes audible, since MIDI reads a note-on with velocity 0 as
        // a note-off.
        note.velocity = juce::jlimit (40, 120, note.velocity + random.nextInt (-10 - spread, 11 + spread));

        // Each note draws for itself, so one note of a chord can jump an octave while the rest
        // stay, which changes the inversion.
        if (shiftProbability > random.nextDouble())
        {
            const auto shift = random.nextDouble() < 0.5 ? -12 : 12;
            const auto shifted = note.pitch + shift;
            // A shift that would leave the range is dropped, not clamped, which would change the
            // pitch class: 90 + 12 = 102 leaves the note at 90, while 48 - 12 = 36 is accepted.
            if (shifted >= 36 && shifted <= 96)
                note.pitch = shifted;
        }
    }
}
