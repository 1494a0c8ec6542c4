/*
 * Builds a bass phrase by walking a mutated interval motif along given onsets. generate picks and
 * mutates the motif, then carries a running pitch and a current root from onset to onset. Each
 * note is a folded and snapped copy of that running pitch, so fitting it to register and scale
 * does not bend the path of the line.
 */
#include "algorithms/AcidPatternMelody.h"

#include "core/PluginLogger.h"
#include "theory/ChordSegment.h"
#include "theory/MusicUtilities.h"

namespace
{
    // Interval above the root -> the minor pentatonic interval it moves to.
    constexpr int pentatonicSnap[12] = { 0, 0, 3, 3, 3, 5, 5, 7, 7, 10, 10, 10 };

    const ChordSpan* findChordAt (const std::vector<ChordSpan>& chords, int tick)
    {
        for (const auto& chord : chords)
            if (chord.startTick <= tick && tick < chord.endTick)
                return &chord;
        return nullptr;
    }
}

int AcidPatternMelody::shortestRootMove (int fromRoot, int toRoot) noexcept
{
    // One correction is enough for roots from 0 to 11: 0 to 7 gives 7, so -5, and 11 to 0 gives
    // -11, so +1.
    auto move = toRoot - fromRoot;
    if (move > 6)
        move -= 12;
    if (move < -6)
        move += 12;
    return move;
}

int AcidPatternMelody::snapToMinorPentatonic (int pitch, int root) noexcept
{
    // Adding 12 keeps the interval from going negative: pitch 37 over root 9 gives 1 - 9 + 12 = 4,
    // which snaps to 3 and so to pitch 36.
    const auto interval = (pitch % 12 - root % 12 + 12) % 12;
    // Folds last because snapping can leave the register: 24 over root 11 drops to 23 and comes
    // back as 35, still the root.
    return AcidBassSettings::foldIntoRegister (pitch + pentatonicSnap[interval] - interval);
}

AcidPatternMelody::MutatedMotif AcidPatternMelody::mutateMotif (const MotifPatternEntry& motif, SeededRandom& random)
{
    MutatedMotif mutated;
    mutated.steps = mutatePatternSteps (motif.steps, motif.count, 0.2f, random);
    mutated.similarity = patternSimilarity (motif.steps, motif.count, mutated.steps);

    // Each retry starts from the original motif, so mutations do not pile up. A similarity of
    // exactly 0.7 is accepted.
    for (int attempt = 1; mutated.similarity > 0.7f && attempt < 3; ++attempt)
    {
        mutated.steps = mutatePatternSteps (motif.steps, motif.count, attempt < 2 ? 0.2f : 0.5f, random);
        mutated.similarity = patternSimilarity (motif.steps, motif.count, mutated.steps);
    }
    return mutated;
}

std::vector<MidiNote> AcidPatternMelody::generate (const std::vector<int>& onsetTicks, const std::vector<ChordSpan>& chords,
                                                   const AcidBassSettings& settings, int ticksPerQuarter, SeededRandom& random,
                                                   juce::StringArray& usedNames)
{
    const auto& motif = pickAcidPatternExcluding (random, usedNames);
    usedNames.add (motif.name);

    const auto mutated = mutateMotif (motif, random);
    int changed = 0;
    for (int i = 0; i < motif.count && i < (int) mutated.steps.size(); ++i)
        changed += motif.steps[i] != mutated.steps[(size_t) i] ? 1 : 0;

    PluginLogger::getInstance().debug ("AcidBass [Patterns]: '" + juce::String (motif.name) + "' mutated=" + juce::String (changed)
                                       + "/" + juce::String (motif.count) + " sim=" + formatTwoDecimals (mutated.similarity));

    auto currentRoot = chords.empty() ? 0 : chords.front().root;
    // The running pitch is never folded itself: later steps stay relative to where the motif went.
    auto runningPitch = settings.baseOctave * 12 + (chords.empty() ? 0 : currentRoot % 12);
    const auto sixteenth = ticksPerQuarter / 4;
    const auto stepCount = (int) mutated.steps.size();

    std::vector<MidiNote> notes;
    notes.reserve (onsetTicks.size());

    for (size_t j = 0; j < onsetTicks.size(); ++j)
    {
        const auto tick = onsetTicks[j];

        // In a gap between chords the last root stays in force. A change from root 9 to 0 moves
        // the line by +3, say from 33 to 36.
        if (const auto* chord = findChordAt (chords, tick); chord != nullptr && chord->root != currentRoot)
        {
            runningPitch += shortestRootMove (currentRoot, chord->root);
            currentRoot = chord->root;
        }

        if (j > 0)
        {
            const auto r = (float) random.nextDouble();
            if (r < 0.25f)
            {
                // a repeated note
            }
            else if (r < 0.43f)
            {
                runningPitch += random.nextDouble() < 0.5 ? 12 : -12;
            }
            else if (stepCount > 0)
            {
                // The index follows the onset, not the steps taken, so a repeat or octave jump
                // skips its motif step. With 4 steps, onset 6 uses step 5 % 4 = 1.
                runningPitch += mutated.steps[(j - 1) % (size_t) stepCount];
            }
        }

        // The inner fold also makes a negative running pitch positive, which the remainder in
        // snapToMinorPentatonic relies on.
        const auto pitch = snapToMinorPentatonic (AcidBassSettings::foldIntoRegister (runningPitch), currentRoot);
        const auto duration = sixteenth + (int) (random.nextDouble() * sixteenth);
        const auto velocity = 85 + (int) (15.0 * random.nextDouble());
        notes.push_back ({ pitch, tick, duration, velocity, 0 });
    }

    return notes;
}
