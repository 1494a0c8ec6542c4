/*
 * Builds a random melody as a chain: a motif's intervals are added to the previous pitch, and each
 * sum is snapped to the scale, folded into the range and moved by an octave where that shortens
 * the leap. A weighted draw sets each length and the feel sets gate and gaps, until the bars are
 * full or the note cap is reached. The buffer-filling generateMelodyClip does the work and the
 * other two functions call it. The draws come in a fixed order, so adding or moving one changes
 * the clip that a given random state yields.
 */
#include "algorithms/CreateFromScratchMelodyGenerator.h"

#include "algorithms/ChordMarkovProgressionBuilder.h"
#include "theory/MusicUtilities.h"
#include "theory/PatternLibraries.h"
#include "theory/SeededRandom.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace
{
    constexpr int ticksPerQuarter = 480;
    constexpr int ticksPerBar = 4 * ticksPerQuarter;
    constexpr int lowestPitch = 48;
    constexpr int highestPitch = 84;

    // Column i pairs with weight i of a LengthWeights table. The entries are multiples of 120, as
    // are the gaps in feelFor, which keeps onsets on the sixteenth grid.
    constexpr std::array<int, 5> lengthColumnsTicks { 120, 240, 360, 480, 960 };
    using LengthWeights = std::array<float, 5>;

    const LengthWeights& lengthWeightsFor (const juce::String& noteLength)
    {
        static const LengthWeights shortNotes { 0.25f, 0.5f, 0.15f, 0.1f, 0.0f };
        static const LengthWeights mediumNotes { 0.05f, 0.25f, 0.15f, 0.45f, 0.1f };
        static const LengthWeights longNotes { 0.0f, 0.03f, 0.07f, 0.45f, 0.45f };
        static const LengthWeights defaultNotes { 0.1f, 0.3f, 0.15f, 0.3f, 0.15f };

        if (noteLength == "Short")
            return shortNotes;
        if (noteLength == "Medium")
            return mediumNotes;
        if (noteLength == "Long")
            return longNotes;
        return defaultNotes;
    }

    struct Feel
    {
        int gapEvery;
        int gapTicks;
        float gate;
    };

    Feel feelFor (const juce::String& feel)
    {
        if (feel == "Tight")
            return { 5, 120, 0.88f };
        if (feel == "Natural")
            return { 4, 240, 0.75f };
        if (feel == "Loose")
            return { 3, 360, 0.6f };
        // A gapTicks of 0 keeps hasGap false, so gapEvery has no effect here, and gate 1.0 holds
        // each note for its full length.
        return { 999, 0, 1.0f };
    }

    /** Into lowFloor ... lowFloor + 11 from below, or highCeiling - 11 ... highCeiling from above. */
    int foldIntoRange (int pitch, int lowFloor, int highCeiling) noexcept
    {
        // Adding 11 before the division rounds the octave count up: pitch 45 with floor 48 gives
        // (3 + 11) / 12 = 1 and becomes 57. Moving by whole octaves keeps the pitch class, so a
        // scale tone stays in the scale.
        if (pitch < lowFloor)
            pitch += 12 * ((lowFloor - pitch + 11) / 12);
        else if (pitch > highCeiling)
            pitch -= 12 * ((pitch - highCeiling + 11) / 12);
        return pitch;
    }

    int toSamples (int tick, double tempo, double sampleRate) noexcept
    {
        // At 120 BPM and 44100 Hz tick 480 becomes 1.0 * 0.5 * 44100 = 22050. Fractions are cut
        // off, and tempo must not be 0.
        return (int) (tick / 480.0 * (60.0 / tempo) * sampleRate);
    }

    const MotifPatternEntry& chooseMotif (SeededRandom& random, int maxNotes)
    {
        const auto& library = getMelodicMotifLibrary();
        const auto last = (int) library.size() - 1;

        // Up to 20 draws look for a motif whose motifDrift for this many notes stays within 6
        // either way. If none fits, one more draw is taken as it comes, so the search ends.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const auto& motif = library[(size_t) random.nextInt (0, last)];
            if (std::abs (motifDrift (motif, maxNotes)) <= 6)
                return motif;
        }
        return library[(size_t) random.nextInt (0, last)];
    }
}

juce::MidiBuffer& generateMelodyClip (juce::MidiBuffer& out, int keyIndex, const juce::String& mode,
                                      const juce::String& noteLength, const juce::String& feel, int numBars,
                                      double tempo, double sampleRate, juce::Random& random)
{
    out.clear();
    // Returning before the first draw leaves the random source where it was and keeps a tempo of 0
    // out of the division in toSamples.
    if (tempo <= 0.0 || sampleRate <= 0.0)
        return out;

    const auto totalTicks = numBars * ticksPerBar;
    // The cap can end a clip before its bars are full: seven 120-tick notes without gaps cover 840
    // of one bar's 1920 ticks.
    const auto maxNotes = numBars * 7;

    ScaleChoice scale;
    scale.rootPitch = keyIndex;
    scale.intervals = scaleIntervalsForMode (parseMode (mode));

    // Two explicit steps: the first supplies the upper half of the seed.
    const auto upper = (juce::uint64) (juce::uint32) random.nextInt();
    // The step through uint32 prevents sign extension; a negative value would otherwise set the
    // upper 32 bits and wipe out the half drawn first.
    const auto lower = (juce::uint64) (juce::uint32) random.nextInt();
    // Retries in chooseMotif draw from this separate source, so the caller's random source
    // advances by two steps however many attempts are needed.
    SeededRandom motifRandom ((upper << 32) | lower);
    const auto& motif = chooseMotif (motifRandom, maxNotes);

    auto base = 60 + keyIndex;
    if (base < lowestPitch)
        base = foldIntoRange (base, lowestPitch, 59);
    else if (base > 72)
        base = foldIntoRange (base, 61, 72);
    const auto startPitch = nearestScalePitch (juce::jlimit (lowestPitch, highestPitch, base + random.nextInt (9) - 4), scale);

    const auto& weights = lengthWeightsFor (noteLength);
    float weightSum = 0.0f;
    for (auto weight : weights)
        weightSum += weight;
    const auto phrasing = feelFor (feel);

    auto previousPitch = startPitch;
    int position = 0;
    int k = 0;

    for (int i = 0; position < totalTicks;)
    {
        auto candidate = startPitch;
        // The interval is added to the pitch actually played, after snapping and folding, and the
        // motif starts over once its count is used up.
        if (i > 0)
            candidate = previousPitch + motif.steps[k++ % motif.count];

        candidate = nearestScalePitch (candidate, scale);
        if (candidate < lowestPitch)
            candidate = foldIntoRange (candidate, lowestPitch, 59);
        else if (candidate > highestPitch)
            candidate = foldIntoRange (candidate, 73, highestPitch);

        // Of the octave positions inside the range the nearer one wins: after 60 a candidate of 69
        // is 9 away, so it drops to 57, only 3 away. The strict comparison leaves a tritone as it
        // is.
        const auto distance = std::abs (candidate - previousPitch);
        if (candidate + 12 <= highestPitch && std::abs (candidate + 12 - previousPitch) < distance)
            candidate += 12;
        else if (candidate - 12 >= lowestPitch && std::abs (candidate - 12 - previousPitch) < distance)
            candidate -= 12;
        const auto pitch = juce::jlimit (lowestPitch, highestPitch, candidate);
        previousPitch = pitch;

        // With the "Short" table and r = 0.6 the running sum goes 0.25, 0.75 and stops at the
        // second column, 240 ticks. Scaling by weightSum means a table need not add up to exactly
        // 1.
        const auto r = random.nextFloat() * weightSum;
        int durationTicks = lengthColumnsTicks[0];
        float running = 0.0f;
        for (size_t column = 0; column < weights.size(); ++column)
        {
            running += weights[column];
            if (running >= r)
            {
                durationTicks = lengthColumnsTicks[column];
                break;
            }
        }

        const auto remaining = totalTicks - position;
        if (remaining < 120)
            break;

        const auto lengthTicks = std::min (durationTicks, remaining);
        const auto hasGap = phrasing.gapTicks > 0 && (i + 1) % phrasing.gapEvery == 0;
        const auto sounding = hasGap ? phrasing.gate * 0.7f : phrasing.gate;
        // The floor of 60 ticks keeps short notes audible: 120 ticks at "Loose" before a gap give
        // 120 * 0.6 * 0.7 = 50, raised to 60.
        const auto offTick = position + std::max (60, (int) ((float) lengthTicks * sounding));

        out.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), toSamples (position, tempo, sampleRate));
        // At gate 1.0 this falls on the next note's onset. The buffer keeps events of equal
        // position in the order added, so the note-off stays ahead of the next note-on.
        out.addEvent (juce::MidiMessage::noteOff (1, pitch, (juce::uint8) 0), toSamples (offTick, tempo, sampleRate));

        position += lengthTicks + (hasGap ? phrasing.gapTicks : 0);
        if (++i >= maxNotes)
            break;
    }
    return out;
}

juce::MidiBuffer generateMelodyClip (int keyIndex, const juce::String& mode, const juce::String& noteLength,
                                     const juce::String& feel, int numBars, double tempo, double sampleRate,
                                     juce::Random& random)
{
    juce::MidiBuffer buffer;
    generateMelodyClip (buffer, keyIndex, mode, noteLength, feel, numBars, tempo, sampleRate, random);
    return buffer;
}

std::vector<juce::MidiBuffer> generateMelodyVariations (int keyIndex, const juce::String& mode, const juce::String& noteLength,
                                                        const juce::String& feel, int numBars, double tempo, double sampleRate,
                                                        int count, juce::Random& random)
{
    std::vector<juce::MidiBuffer> clips;
    // The limit on attempts ends the loop when the arguments can only give empty clips, such as a
    // tempo of 0.
    for (int attempt = 0; attempt < 3 * count && (int) clips.size() < count; ++attempt)
    {
        auto clip = generateMelodyClip (keyIndex, mode, noteLength, feel, numBars, tempo, sampleRate, random);
        if (! clip.isEmpty())
            clips.push_back (std::move (clip));
    }
    return clips;
}
