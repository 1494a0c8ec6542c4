/*
 * Provides helpers for scales, pitches, names and step patterns that keep no state between calls.
 * detectBestScale picks the scale covering the most note duration and uses detectKey's answer only
 * to settle ties; isInScale and nearestScalePitch then work on a choice of that kind. Scale and
 * triad tests compare pitch classes, so the octave of a pitch does not matter. mutatePatternSteps
 * advances the caller's random generator, so its results depend on earlier draws.
 */
#include "theory/MusicUtilities.h"

#include "theory/KeyDetector.h"

#include <algorithm>
#include <array>

namespace
{
    int pitchClassOf (int pitch) noexcept
    {
        return ((pitch % 12) + 12) % 12;
    }
}

ScaleChoice detectBestScale (const std::vector<MidiNote>& notes)
{
    std::array<juce::int64, 12> bins {};
    for (const auto& note : notes)
        bins[(size_t) pitchClassOf (note.pitch)] += note.durationTicks;

    // Always 480: the tie-break must not depend on the resolution the notes came from.
    const auto key = detectKey (notes, 480);

    // -1 matches no tonic, so an empty list earns no endpoint points.
    const int firstPc = notes.empty() ? -1 : pitchClassOf (notes.front().pitch);
    const int lastPc = notes.empty() ? -1 : pitchClassOf (notes.back().pitch);

    struct Choice
    {
        int tonic = 0;
        juce::String scaleName { "Major" };
        juce::int64 covered = 0;
        bool keyMatch = false;
        int endpointScore = -1;
    };

    // The endpoint score of -1 lets the first candidate win a tie at zero coverage. With no notes
    // C "Dorian" is taken first, then C "Major" replaces it as the key match and stays.
    Choice chosen;

    for (int tonic = 0; tonic < 12; ++tonic)
    {
        for (const auto& [name, intervals] : scaleIntervalTable)
        {
            juce::int64 covered = 0;
            for (auto interval : intervals)
                covered += bins[(size_t) ((interval + tonic) % 12)];

            const bool keyMatch = tonic == key.tonic && name == key.mode;
            const int endpoint = (tonic == lastPc ? 1 : 0) + (tonic == firstPc ? 1 : 0);

            // Ties are common because modes share their notes: C "Major", D "Dorian" and A "Minor"
            // cover the same bins. The key match decides first, then the duration on the tonic,
            // then whether the piece begins or ends on it; if all are equal the earlier candidate
            // stays.
            bool preferred;
            if (keyMatch != chosen.keyMatch)
                preferred = keyMatch;
            else if (bins[(size_t) tonic] != bins[(size_t) chosen.tonic])
                preferred = bins[(size_t) tonic] > bins[(size_t) chosen.tonic];
            else
                preferred = endpoint > chosen.endpointScore;

            // Coverage outranks the detected key: a scale covering 1920 ticks beats the key match
            // covering 1900.
            if (covered > chosen.covered || (covered == chosen.covered && preferred))
                chosen = { tonic, name, covered, keyMatch, endpoint };
        }
    }

    ScaleChoice result;
    result.rootPitch = 60 + chosen.tonic;
    result.scaleName = chosen.scaleName;

    if (const auto* intervals = scaleIntervalTable.find (chosen.scaleName))
        result.intervals = *intervals;

    return result;
}

bool isInScale (const ScaleChoice& scale, int pitch)
{
    // Adding 12 keeps the difference from going negative: pitch 60 over root 69 gives 0 - 9 + 12 =
    // 3. Intervals must lie in 0 to 11 to be matched.
    const int offset = (pitchClassOf (pitch) - pitchClassOf (scale.rootPitch) + 12) % 12;
    return std::find (scale.intervals.begin(), scale.intervals.end(), offset) != scale.intervals.end();
}

int foldIntoKeyboard (int pitch) noexcept
{
    // Adding 11 rounds the division up to whole octaves: 1 or 12 semitones below the limit moves
    // up one octave, 13 moves up two. The pitch class is kept.
    if (pitch < lowestKeyboardPitch)
        return pitch + 12 * ((lowestKeyboardPitch - pitch + 11) / 12);
    if (pitch > highestKeyboardPitch)
        return pitch - 12 * ((pitch - highestKeyboardPitch + 11) / 12);
    return pitch;
}

int nearestScalePitch (int pitch, const ScaleChoice& scale)
{
    if (isInScale (scale, pitch))
        return pitch;

    // Six steps either way reach all twelve pitch classes, so the search fails only for a scale
    // without usable intervals. Upward is tried first: in C "Major", 61 becomes 62, not 60.
    for (int distance = 1; distance <= 6; ++distance)
    {
        if (isInScale (scale, pitch + distance))
            return pitch + distance;

        if (isInScale (scale, pitch - distance))
            return pitch - distance;
    }

    return pitch;
}

// tonic must already be a pitch class from 0 to 11, as it is compared with pc unreduced.
bool isTriadTone (int tonic, bool isMajor, int pitch)
{
    const int pc = pitchClassOf (pitch);
    const int third = (tonic + (isMajor ? 4 : 3)) % 12;
    const int fifth = (tonic + 7) % 12;
    return pc == tonic || pc == third || pc == fifth;
}

const RegisterRange* findRegisterRange (const juce::String& name)
{
    return registerRangeTable.find (name);
}

// Case is ignored, and a name that matches nothing shares index 0.
int genreIndexFromName (const juce::String& name)
{
    const auto lower = name.toLowerCase();

    if (lower == "techno")
        return 1;

    if (lower == "hiphop" || lower == "hip-hop")
        return 2;

    if (lower == "trap")
        return 3;

    if (lower == "rnb" || lower == "r&b")
        return 4;

    return 0;
}

std::vector<int> mutatePatternSteps (const int* steps, int count, float probability, SeededRandom& random)
{
    std::vector<int> result;
    if (steps == nullptr || count <= 0)
        return result;

    result.assign (steps, steps + count);

    for (auto& step : result)
    {
        // Every step takes one draw and a changed step takes a second for its direction, so
        // altering the draws shifts all later results for the same seed. Results are not clamped:
        // 0 can become -1.
        if ((double) probability > random.nextDouble())
            step += random.nextDouble() < 0.5 ? 1 : -1;
    }

    return result;
}

float patternSimilarity (const int* steps, int count, const std::vector<int>& other)
{
    // Only the common prefix is compared: 0, 2, 4, 5 against 0, 2, 3 gives n = 3 with two matches,
    // so 2/3. A null pointer or negative count becomes length 0, which returns before the
    // division.
    const int n = std::min (steps == nullptr ? 0 : std::max (count, 0), (int) other.size());
    if (n == 0)
        return 0.0f;

    int matches = 0;
    for (int i = 0; i < n; ++i)
        matches += steps[i] == other[(size_t) i] ? 1 : 0;

    return (float) matches / (float) n;
}
