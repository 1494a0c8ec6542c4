/*
 * Rewrites each track's pitches and velocities with a Markov chain learned from that same track.
 * process makes one random source and sends it through the variations, and within each through the
 * tracks in order, so a result depends on the draws made before it. varyTrack converts a track to
 * notes, builds the transition table, generates a new line, thins it if asked and converts it
 * back. Generated notes take their onsets and lengths from the source notes, apart from the first,
 * which moves to tick 0. A track with fewer than two notes comes back unchanged.
 */
#include "algorithms/MelodyVariationMarkovAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"
#include "theory/KeyDetector.h"
#include "theory/MusicUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::melodyVariationMarkov); }

    void debug (const juce::String& message) { PluginLogger::getInstance().debug (message); }

    struct MarkovParameters
    {
        double variation = 50.0;
        juce::String tonality { "Loose" };
        double density = 100.0;
    };

    // Missing values keep the defaults above. Numbers are not clamped here, so values outside 0
    // ... 100 reach makeRunSettings as they are.
    MarkovParameters readParameters (const juce::var& parameters)
    {
        MarkovParameters values;
        if (hasParameter (parameters, "variation"))
            values.variation = (double) parameters["variation"];
        if (hasParameter (parameters, "tonality"))
            values.tonality = parameters["tonality"].toString();
        if (hasParameter (parameters, "density"))
            values.density = (double) parameters["density"];
        return values;
    }

    // Whole numbers without a decimal point ("50"), anything else in JUCE's double form.
    juce::String formatNumber (double value)
    {
        // The size limit keeps the cast within 64 bits, and the finite test keeps infinities and
        // NaN out of it.
        if (std::isfinite (value) && value == std::floor (value) && std::abs (value) < 1.0e15)
            return juce::String ((juce::int64) value);
        return juce::String (value);
    }

    int pitchClassOf (int pitch) noexcept
    {
        // The second remainder handles negative input, for which % gives a negative result: -1
        // becomes 11.
        return ((pitch % 12) + 12) % 12;
    }

    int gapToNext (const std::vector<MidiNote>& notes, size_t index) noexcept
    {
        // The last note has no successor and reports 0. Notes must be in start order, otherwise
        // the gap turns negative.
        return index + 1 < notes.size() ? notes[index + 1].startTick - notes[index].startTick : 0;
    }
}

juce::String MelodyVariationMarkovAlgorithm::getId() const { return entry().id; }
juce::String MelodyVariationMarkovAlgorithm::getName() const { return entry().displayName; }
juce::String MelodyVariationMarkovAlgorithm::getShortName() const { return entry().shortName; }
juce::String MelodyVariationMarkovAlgorithm::getDescription() const { return entry().description; }
int MelodyVariationMarkovAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool MelodyVariationMarkovAlgorithm::getFlagTrait() const { return entry().flagTrait; }

MarkovRunSettings MelodyVariationMarkovAlgorithm::makeRunSettings (const juce::var& parameters)
{
    const auto values = readParameters (parameters);

    MarkovRunSettings settings;
    // A variation of 50 gives 0.45. generateFromTransitions multiplies this by 0.3, so about 13.5
    // % of the steps jump, and 27 % at a variation of 100.
    settings.creativity = values.variation / 100.0 * 0.9;
    // A density of 80 gives a strength of 0.2. At 100 or more the result is 0 or less and
    // varyTrack skips the thinning, along with its draws.
    settings.thinningStrength = (100.0 - values.density) / 100.0;
    // The texts match exactly; anything but "Free" and "In Key" gets the middle value.
    settings.keyPull = values.tonality == "Free" ? 0.0 : values.tonality == "In Key" ? 0.7
                                                                                     : 0.35;
    return settings;
}

void MelodyVariationMarkovAlgorithm::process (std::vector<AlgorithmResult>& results,
                                              const juce::File& sourceFile,
                                              const juce::File& outputFolder,
                                              const AlgorithmParams& params,
                                              int variationCount)
{
    const auto seed = params.seed != 0 ? (juce::uint64) params.seed
                                       : makeAlgorithmSeed (sourceFile.getFullPathName(), entry().shortName, 0);
    // One source serves the whole run, so "v2" continues where "v1" stopped and cannot be
    // reproduced without generating "v1" first.
    SeededRandom random (seed);

    const auto values = readParameters (params.parameters);
    debug ("Markov: variation=" + formatNumber (values.variation) + " tonality=" + values.tonality
           + " density=" + formatNumber (values.density));

    const auto settings = makeRunSettings (params.parameters);
    for (int i = 1; i <= variationCount; ++i)
        results.push_back (generateVariation (sourceFile, outputFolder, settings, "v" + juce::String (i), random));
}

AlgorithmResult MelodyVariationMarkovAlgorithm::generateVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                                                   const MarkovRunSettings& settings, const juce::String& variantName,
                                                                   SeededRandom& random)
{
    AlgorithmResult result;
    result.name = variantName;

    // The chain measures bars and note lengths in ticks per quarter note; a file timed in SMPTE
    // frames (or with a time format of 0) has none, and a bar of 0 ticks cannot be folded.
    AlgorithmVariation::run (result, sourceFile, { "Markov" }, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto& source = input.midi;
        const auto sourceName = afterLastBackslash (sourceFile);
        const auto timeFormat = input.ticksPerQuarter;
        debug ("Markov: Loaded source file " + sourceName + ", tracks=" + juce::String (source.getNumTracks())
               + ", timeFormat=" + juce::String (timeFormat));

        juce::MidiFile output;
        output.setTicksPerQuarterNote (timeFormat);
        // Tracks are added one for one, empty ones included, so the output has as many tracks as
        // the source. Their order also fixes which draws each track gets.
        for (int t = 0; t < source.getNumTracks(); ++t)
            output.addTrack (varyTrack (*source.getTrack (t), t, timeFormat, settings, random));

        const auto target = makeOutputMidiPath (outputFolder, sourceName, entry().shortName, variantName);
        const auto error = AlgorithmVariation::writeOutput (output, target, r);
        if (error.isEmpty())
            debug ("Markov: Wrote variant " + variantName + " -> " + afterLastBackslash (target)
                   + ", tracks=" + juce::String (output.getNumTracks()));
        return error;
    });
    return result;
}

juce::MidiMessageSequence MelodyVariationMarkovAlgorithm::varyTrack (const juce::MidiMessageSequence& track, int trackIndex, int ppq,
                                                                     const MarkovRunSettings& settings, SeededRandom& random)
{
    const auto prefix = "Markov: Track " + juce::String (trackIndex);
    debug (prefix + " has " + juce::String (track.getNumEvents()) + " raw events");
    if (track.getNumEvents() == 0)
        return {};

    auto noteTrack = fromJuce (track, ppq);
    debug (prefix + " pattern events=" + juce::String ((int) noteTrack.notes.size()) + ", lengthTicks=" + juce::String (noteTrack.lengthTicks));
    // A track of only tempo or other non-note events is handed on as it was and uses no draws.
    if (noteTrack.notes.empty())
    {
        debug (prefix + " has zero note events after conversion - keeping original track");
        return track;
    }

    const auto transitions = buildTransitions (noteTrack.notes, ppq);
    debug (prefix + " transition entries=" + juce::String ((int) transitions.size()));
    if (transitions.empty())
    {
        debug ("MelodyVariationMarkov: No transitions built for track " + juce::String (trackIndex) + ", using original");
        return track;
    }

    auto events = generateFromTransitions (noteTrack.notes, transitions, settings, ppq, random);
    debug (prefix + " generated " + juce::String ((int) events.size()) + " events (first pass)");

    if (settings.thinningStrength > 0.0)
        events = thinEvents (std::move (events), settings.thinningStrength, ppq, trackIndex, random);

    // Only the notes are replaced; whatever else fromJuce stored in noteTrack goes back through
    // toJuce.
    noteTrack.notes = std::move (events);
    debug (prefix + " final event count=" + juce::String ((int) noteTrack.notes.size()));

    auto sequence = toJuce (noteTrack);
    debug (prefix + " processed MIDI events=" + juce::String (sequence.getNumEvents()));
    return sequence;
}

juce::uint8 MelodyVariationMarkovAlgorithm::getDurationClass (int durationTicks, int ppq)
{
    // At 480 ticks per quarter note the upper limits are 120, 240 and 480, each inclusive, so 121
    // ticks already counts as class 1.
    if (durationTicks <= ppq / 4)
        return 0;
    if (durationTicks <= ppq / 2)
        return 1;
    return durationTicks <= ppq ? 2 : 3;
}

juce::uint8 MelodyVariationMarkovAlgorithm::getBarSlot (int startTick, int ppq)
{
    const auto barTicks = 4 * (juce::int64) ppq;
    if (barTicks <= 0)
        return 0;

    // The double remainder also folds negative ticks into the bar. At 480 ticks per quarter note,
    // tick 2160 folds to 240, and 240 / 1920 * 8 gives slot 1.
    const auto folded = ((startTick % barTicks) + barTicks) % barTicks;
    const auto slot = (int) std::floor ((double) folded / (double) barTicks * 8.0);
    return (juce::uint8) juce::jlimit (0, 7, slot);
}

MarkovState MelodyVariationMarkovAlgorithm::makeState (const std::vector<MidiNote>& notes, size_t index, int ppq)
{
    const auto& note = notes[index];

    MarkovState state;
    state.pitch = note.pitch;
    state.interOnsetTicks = gapToNext (notes, index);
    // The first note has no predecessor and gets 0. The result depends on both neighbours, so a
    // state must be made from the whole list, not from a single note.
    state.velocityDelta = index == 0 ? 0 : juce::jlimit (-64, 64, note.velocity - notes[index - 1].velocity);
    state.durationClass = getDurationClass (note.durationTicks, ppq);
    state.barSlot = getBarSlot (note.startTick, ppq);
    return state;
}

TransitionTable MelodyVariationMarkovAlgorithm::buildTransitions (const std::vector<MidiNote>& notes, int ppq)
{
    if (notes.size() < 2)
    {
        debug ("MelodyVariationMarkov: Not enough events to build transitions: " + juce::String ((int) notes.size()));
        return {};
    }

    TransitionTable table;
    // Stops one short because the last note has no successor: it appears as a next state but gets
    // a row of its own only if an earlier note has an equal state. generateFromTransitions has to
    // cope with such a missing row.
    for (size_t i = 0; i + 1 < notes.size(); ++i)
    {
        const auto next = makeState (notes, i + 1, ppq);
        auto& successors = table[makeState (notes, i, ppq)];

        const auto known = std::find_if (successors.begin(), successors.end(),
                                         [&next] (const MarkovTransition& t) { return t.next == next; });
        // A repeated pair raises a count instead of adding an entry, so each successor occurs once
        // per row.
        if (known != successors.end())
            known->weight += 1.0;
        else
            successors.push_back ({ next, 1.0 });
    }

    // Turns counts into shares: a state followed twice by one successor and once by another gets
    // 2/3 and 1/3. A row exists only with at least one successor, so the sum is never 0.
    for (auto& [state, successors] : table)
    {
        double sum = 0.0;
        for (const auto& transition : successors)
            sum += transition.weight;
        for (auto& transition : successors)
            transition.weight /= sum;
    }
    return table;
}

MarkovKey MelodyVariationMarkovAlgorithm::estimateKey (const std::vector<MidiNote>& notes)
{
    const auto estimate = detectKey (notes, 480);

    MarkovKey key;
    key.tonic = pitchClassOf (estimate.tonic);
    // Any mode other than "Major" is treated as minor.
    key.isMajor = estimate.mode == "Major";
    if (estimate.lowConfidence)
        debug ("Markov: low-confidence key estimate; using " + juce::String (key.tonic) + (key.isMajor ? " Major" : " Minor"));

    static constexpr int majorSteps[] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int minorSteps[] = { 0, 2, 3, 5, 7, 8, 10 };
    // For tonic 9 in minor this gives 9, 11, 0, 2, 4, 5, 7.
    for (auto step : key.isMajor ? majorSteps : minorSteps)
        key.scalePitchClasses.push_back ((key.tonic + step) % 12);
    return key;
}

std::vector<PhraseEndCandidate> MelodyVariationMarkovAlgorithm::findPhraseEndCandidates (const std::vector<MidiNote>& notes, int ppq)
{
    std::vector<PhraseEndCandidate> candidates;
    if (notes.empty())
        return candidates;

    const auto barTicks = 4 * (juce::int64) ppq;
    const auto phraseTicks = 16 * (juce::int64) ppq;
    const auto n = notes.size();

    // One note can enter the list several times with different weights. That is harmless, because
    // the caller keeps only the best-scoring entry.
    for (size_t i = 0; i < n; ++i)
    {
        const auto& note = notes[i];
        const auto endTick = (juce::int64) note.startTick + note.durationTicks;

        // True for an end on a bar line or less than a sixteenth after it: with 480 ticks per
        // quarter note, ends at 1920 to 2039 count and 1919 does not.
        if (barTicks > 0 && endTick % barTicks < ppq / 4)
            candidates.push_back ({ (juce::int64) i, 0.7 });
        if (note.durationTicks >= 2 * (juce::int64) ppq)
            candidates.push_back ({ (juce::int64) i, 0.6 });
        // The rest after the note must last at least an eighth. The index test comes first because
        // the last note has nothing after it.
        if (i + 1 < n && notes[i + 1].startTick - endTick >= ppq / 2)
            candidates.push_back ({ (juce::int64) i, 0.8 });
        // Catches notes that start in the first quarter note of a four-bar phrase.
        if (phraseTicks > 0 && note.startTick % phraseTicks < ppq)
            candidates.push_back ({ (juce::int64) i, 0.9 });
    }
    // The last note is added unconditionally, so a non-empty input always yields a candidate.
    candidates.push_back ({ (juce::int64) n - 1, 1.0 });
    return candidates;
}

// Picks a pitch class for a cadence with two draws: one chooses among four weight tables, the
// other a root within it. All the tables contain the tonic, third and fifth; two add a further
// tone.
int MelodyVariationMarkovAlgorithm::pickNextChordRoot (const MarkovKey& key, SeededRandom& random)
{
    const auto t = pitchClassOf (key.tonic);
    const auto third = (t + (key.isMajor ? 4 : 3)) % 12;
    const auto fifth = (t + 7) % 12;

    struct Root
    {
        int pitchClass;
        double weight;
    };
    // Built in one go rather than assigned: GCC 12 sees a null copy in assigning a list to an empty vector.
    const auto roots = [&]() -> std::vector<Root> {
        switch (random.nextRaw() >> 30)
        {
            case 0: return { { t, 0.5 }, { third, 0.25 }, { fifth, 0.25 } };
            case 1: return { { t, 0.25 }, { fifth, 0.5 }, { third, 0.25 } };
            case 2: return { { t, 0.35 }, { fifth, 0.3 }, { (t + 9) % 12, 0.2 }, { third, 0.15 } };
            default: return { { t, 0.4 }, { (t + 2) % 12, 0.2 }, { fifth, 0.25 }, { third, 0.15 } };
        }
    }();

    double total = 0.0;
    for (const auto& root : roots)
        total += root.weight;

    // In C major with the first table a threshold of 0.6 passes over the tonic at 0.5 and stops at
    // 0.75, returning the third, pitch class 4.
    const auto threshold = random.nextDouble() * total;
    double running = 0.0;
    for (const auto& root : roots)
    {
        running += root.weight;
        if (running >= threshold)
            return root.pitchClass;
    }
    return t;
}

// Draws one successor after reweighting the row by key, recent repeats and temperature, then
// cutting it to the most probable entries. It makes one draw, or none for an empty row.
MarkovState MelodyVariationMarkovAlgorithm::sampleNextNote (const std::vector<MarkovTransition>& transitions,
                                                            const std::vector<int>& recentPitches, const MarkovKey& key,
                                                            const MarkovRunSettings& settings, SeededRandom& random)
{
    if (transitions.empty())
        return {};

    std::vector<std::pair<double, const MarkovTransition*>> weighted;
    weighted.reserve (transitions.size());
    double sum = 0.0;

    for (const auto& transition : transitions)
    {
        const auto pitch = transition.next.pitch;
        auto w = transition.weight;

        if (settings.keyPull > 0.0)
        {
            const auto inScale = std::find (key.scalePitchClasses.begin(), key.scalePitchClasses.end(), pitchClassOf (pitch))
                                 != key.scalePitchClasses.end();
            // Out-of-key pitches become less likely but are not ruled out: with a keyPull of 0.35
            // a triad tone keeps its weight, another scale tone is multiplied by 0.895 and the
            // rest by 0.755.
            const auto fit = isTriadTone (pitchClassOf (key.tonic), key.isMajor, pitch) ? 1.0 : inScale ? 0.7
                                                                                                        : 0.3;
            w *= 1.0 - (1.0 - fit) * settings.keyPull;
        }

        const auto repeats = std::count (recentPitches.begin(), recentPitches.end(), pitch);
        // The penalty grows with each recent occurrence: at 1.2, two of them divide the weight by
        // 1.44.
        if (repeats > 0)
            w /= std::pow (settings.repeatPenalty, (double) repeats);

        // A temperature below 1 gives an exponent above 1 and widens the gap between likely and
        // unlikely notes; 0.9 gives about 1.11. It must not be 0.
        w = std::pow (w, 1.0 / settings.temperature);
        // Stores a pointer into the caller's row, so the row must not change before this method
        // returns.
        weighted.push_back ({ w, &transition });
        sum += w;
    }

    // Normalising comes before the topP cut, which expects shares of 1. If the weights have all
    // shrunk to 0, each entry gets the same share.
    for (auto& pair : weighted)
        pair.first = sum > 0.0 ? pair.first / sum : 1.0 / (double) weighted.size();

    // Stable: equal probabilities keep the table's order, so one seed gives one melody.
    std::stable_sort (weighted.begin(), weighted.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    // Keeps the fewest top entries that reach topP: of 0.5, 0.3, 0.15 and 0.05 the first three
    // stay, with a total of 0.95. The count goes up before the test, so at least one entry is
    // kept.
    size_t keptCount = 0;
    double total = 0.0;
    while (keptCount < weighted.size())
    {
        total += weighted[keptCount++].first;
        if (total >= settings.topP)
            break;
    }

    // Scaling by the kept total spares a second normalisation of the shortened list.
    const auto threshold = random.nextDouble() * total;
    double running = 0.0;
    for (size_t i = 0; i < keptCount; ++i)
    {
        running += weighted[i].first;
        if (running >= threshold)
            return weighted[i].second->next;
    }
    // Reached only if rounding leaves the running sum below the threshold; the most probable note
    // then stands in.
    return weighted.front().second->next;
}

std::vector<MidiNote> MelodyVariationMarkovAlgorithm::generateFromTransitions (const std::vector<MidiNote>& notes,
                                                                               const TransitionTable& transitions,
                                                                               const MarkovRunSettings& settings, int ppq,
                                                                               SeededRandom& random)
{
    if (notes.empty())
        return {};

    const auto n = notes.size();
    const auto key = estimateKey (notes);
    const auto candidates = findPhraseEndCandidates (notes, ppq);

    // A length within the spread of the source's, snapped to a nearby phrase end.
    const auto u = random.nextDouble();
    // Ranges from 0.85 to just under 1.15 times the source count, so 40 notes give a target
    // between about 34 and 46.
    auto target = (size_t) (((2.0 * u - 1.0) * settings.lengthSpread + 1.0) * (double) n);
    target = std::max<size_t> (std::min (target, 2 * n), 3);

    const PhraseEndCandidate* best = nullptr;
    double bestScore = 0.0;
    for (const auto& candidate : candidates)
    {
        const auto distance = (double) std::llabs (candidate.noteIndex - (juce::int64) target);
        // Nearness is weighed against strength: weight 0.9 at a distance of 5 scores 0.9 / 1.5 =
        // 0.6 and loses to weight 0.7 at a distance of 0.
        const auto score = candidate.weight / (distance * 0.1 + 1.0);
        if (best == nullptr || score > bestScore)
        {
            best = &candidate;
            bestScore = score;
        }
    }
    // Snaps only when the candidate lies within a fifth of the target, 8 notes for a target of 40;
    // otherwise the drawn length stands.
    if (best != nullptr && std::llabs (best->noteIndex - (juce::int64) target) <= (juce::int64) (0.2 * (double) target))
        target = (size_t) best->noteIndex;

    const auto [lowest, highest] = std::minmax_element (notes.begin(), notes.end(),
                                                        [] (const MidiNote& a, const MidiNote& b) { return a.pitch < b.pitch; });
    // The source's own lowest and highest pitches bound the new line; each branch below clamps to
    // them.
    const auto lowPitch = lowest->pitch;
    const auto highPitch = highest->pitch;

    std::vector<MidiNote> events;
    events.reserve (std::min (n, target));
    events.push_back (notes.front());
    events.front().startTick = 0;

    // Bar slot 0 matches the start at tick 0 set above. The fields follow the order in
    // MarkovState, so a new field there has to be added in these lists too.
    MarkovState state { notes.front().pitch, gapToNext (notes, 0), 0, getDurationClass (notes.front().durationTicks, ppq), 0 };
    std::vector<int> recentPitches { notes.front().pitch };

    // Caps the length at the source count, because each output note is modelled on the source note
    // at the same index.
    const auto m = std::min (n, target);
    for (size_t i = 1; i < m; ++i)
    {
        const auto& source = notes[i];
        // Starts as a copy, which keeps the source's onset and length. The branches change the
        // pitch and, except in a cadence, the velocity.
        auto event = source;

        const auto found = transitions.find (state);
        const auto known = found != transitions.end() && ! found->second.empty();
        // A state without a row cannot be sampled, so it forces a jump, and no random number is
        // drawn in that case.
        const auto jump = known ? settings.creativity * 0.3 > random.nextDouble() : true;

        // Testing m >= 3 first matters because the values are unsigned and m - 3 would wrap around
        // for a shorter line.
        const auto nearTheEnd = m >= 3 && i >= m - 3;
        // The cadence draw is made only for the last three notes, and after the jump draw, whose
        // result it overrides.
        const auto cadence = nearTheEnd && random.nextDouble() < 0.3;

        if (cadence)
        {
            const auto root = pickNextChordRoot (key, random);
            // Puts the root in the octave around the middle of the range: for pitches 60 to 72,
            // 132 / 24 = 5 octaves give 60, so root 7 becomes 67.
            auto pitch = root + 12 * ((lowPitch + highPitch) / 24);
            pitch = pitch < lowPitch ? lowPitch : std::min (pitch, highPitch);
            event.pitch = pitch;
            if (i + 1 < n)
                state = { pitch, notes[i + 1].startTick - source.startTick, 0,
                          getDurationClass (source.durationTicks, ppq), getBarSlot (source.startTick, ppq) };
        }
        else if (jump)
        {
            const auto& other = notes[(size_t) random.nextInt (0, (int) n - 1)];
            event.pitch = juce::jlimit (lowPitch, highPitch, other.pitch);
            event.velocity = juce::jlimit (1, 127, other.velocity);
            // Combines the borrowed pitch with the timing of the current position. The table may
            // hold no such state, and then the next step jumps again.
            state = { other.pitch, gapToNext (notes, i), 0,
                      getDurationClass (source.durationTicks, ppq), getBarSlot (source.startTick, ppq) };
        }
        else
        {
            const auto next = sampleNextNote (found->second, recentPitches, key, settings, random);
            event.pitch = juce::jlimit (lowPitch, highPitch, next.pitch);
            // The delta is applied to the velocity just generated, not to the source's, so
            // loudness follows the new line. The clamp stops a run of deltas from leaving the MIDI
            // range.
            event.velocity = juce::jlimit (1, 127, events.back().velocity + next.velocityDelta);
            // Carries the sampled state over whole, so the next lookup finds its row unless the
            // state occurs only at the source's last note.
            state = next;
        }

        events.push_back (event);
        recentPitches.push_back (event.pitch);
        // sampleNextNote sees only the last 12 pitches, so a pitch heard longer ago is no longer
        // penalised.
        if (recentPitches.size() > 12)
            recentPitches.erase (recentPitches.begin());
    }
    return events;
}

std::vector<MidiNote> MelodyVariationMarkovAlgorithm::applyFilter (const std::vector<MidiNote>& events, double strength, int ppq,
                                                                   SeededRandom& random)
{
    // Neighbours are counted by binary search over the sorted onsets, not by a walk over every pair.
    std::vector<int> starts;
    starts.reserve (events.size());
    for (const auto& event : events)
        starts.push_back (event.startTick);
    std::sort (starts.begin(), starts.end());

    std::vector<MidiNote> kept;
    kept.reserve (events.size());
    for (const auto& event : events)
    {
        // The two searches count onsets strictly less than a quarter note away on either side.
        // Widening to 64 bits before adding or subtracting ppq avoids overflow near the int
        // limits.
        const auto from = std::upper_bound (starts.begin(), starts.end(), (juce::int64) event.startTick - ppq,
                                            [] (juce::int64 value, int start) { return value < start; });
        const auto to = std::lower_bound (starts.begin(), starts.end(), (juce::int64) event.startTick + ppq,
                                          [] (int start, juce::int64 value) { return start < value; });
        // The range includes the note's own onset, hence the 1 taken off.
        const auto neighbours = (double) (to - from) - 1.0;

        const auto u = random.nextDouble();
        // Crowded notes are dropped more readily: at strength 0.4 the chance is 0.2 for an
        // isolated note, 0.3 with two neighbours and 0.4 with four or more. One draw is made per
        // note, kept or not.
        if (u > strength * (0.5 + 0.5 * std::min (1.0, 0.25 * neighbours)))
            kept.push_back (event);
    }
    return kept;
}

// Thins the line without emptying it: events is replaced only by a non-empty result, so non-empty
// input gives non-empty output.
std::vector<MidiNote> MelodyVariationMarkovAlgorithm::thinEvents (std::vector<MidiNote> events, double thinningStrength, int ppq,
                                                                  int trackIndex, SeededRandom& random)
{
    const auto prefix = "Markov: Track " + juce::String (trackIndex);
    const auto originalCount = (double) events.size();
    if (events.empty())
        return events;

    auto strength = thinningStrength;
    std::vector<MidiNote> remaining;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // Each attempt filters the full list again rather than the previous remainder, so a failed
        // attempt costs draws but no notes.
        remaining = applyFilter (events, strength, ppq, random);
        const auto keptShare = (double) remaining.size() / (double) events.size();
        // Accepts a result that keeps at least 40 % of the notes. Below a strength of 0.1 a
        // smaller share is accepted too, since weakening the filter further would change little.
        if ((! remaining.empty() && keptShare >= 0.4) || strength < 0.1)
        {
            if (remaining.empty())
                break;

            events = remaining;
            debug (prefix + " filter applied (strength=" + juce::String (strength, 3) + ") -> " + juce::String ((int) events.size()) + " events");
            break;
        }
        // Starting from 0.8, the five attempts use 0.8, 0.56, 0.392, about 0.274 and about 0.192.
        strength *= 0.7;
    }

    // Compares the last attempt with the count on entry. If no attempt was accepted, events still
    // holds the full list, and a mild pass at 0.2 is tried, which must keep at least 30 %; failing
    // that, the notes stay as they are.
    if ((double) remaining.size() < 0.4 * originalCount)
    {
        auto fallback = applyFilter (events, 0.2, ppq, random);
        if (! fallback.empty() && (double) fallback.size() >= 0.3 * (double) events.size())
        {
            events = std::move (fallback);
            debug (prefix + " applied fallback filter -> " + juce::String ((int) events.size()) + " events");
        }
    }
    return events;
}
