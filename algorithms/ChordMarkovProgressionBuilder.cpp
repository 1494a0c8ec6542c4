/*
 * Builds chord progressions as lists of scale degrees 0 to 6 by a weighted random walk, and maps
 * mode, mood and genre choices to constant tables. buildChordMarkovProgression multiplies the
 * genre's transition table by the mood's factors into a local matrix, walks that matrix with the
 * caller's random source and then writes the genre's cadence over the end. The genre and mood
 * lookups replace an index out of range by entry 0 and return references to static data. The
 * random source is the only state that changes, so the order of the draws determines the result.
 */
#include "algorithms/ChordMarkovProgressionBuilder.h"

#include "theory/MusicTables.h"

namespace
{
    using Matrix = std::array<std::array<float, 7>, 7>;

    const std::array<GenreProgressionWeights, 5>& genreWeights()
    {
        // The array order is the genre index, so a new genre must be appended and the range check
        // in genreTransitionMatrix widened with it. In the first row of House, for example, 0.4 is
        // the weight of moving from degree 0 to degree 6.
        static const std::array<GenreProgressionWeights, 5> weights { {
            // House
            { { { { 0.05f, 0.05f, 0.05f, 0.2f, 0.15f, 0.1f, 0.4f },
                  { 0.3f, 0.1f, 0.1f, 0.15f, 0.1f, 0.1f, 0.15f },
                  { 0.25f, 0.05f, 0.05f, 0.2f, 0.15f, 0.15f, 0.15f },
                  { 0.25f, 0.1f, 0.05f, 0.05f, 0.2f, 0.1f, 0.25f },
                  { 0.3f, 0.05f, 0.05f, 0.15f, 0.05f, 0.15f, 0.25f },
                  { 0.15f, 0.05f, 0.1f, 0.1f, 0.1f, 0.05f, 0.45f },
                  { 0.45f, 0.05f, 0.05f, 0.15f, 0.1f, 0.15f, 0.05f } } },
              0.3f },
            // Techno
            { { { { 0.45f, 0.02f, 0.03f, 0.12f, 0.05f, 0.05f, 0.28f },
                  { 0.4f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f },
                  { 0.35f, 0.05f, 0.05f, 0.15f, 0.1f, 0.15f, 0.15f },
                  { 0.4f, 0.05f, 0.05f, 0.1f, 0.15f, 0.1f, 0.15f },
                  { 0.45f, 0.05f, 0.05f, 0.1f, 0.1f, 0.1f, 0.15f },
                  { 0.3f, 0.05f, 0.1f, 0.1f, 0.1f, 0.05f, 0.3f },
                  { 0.5f, 0.05f, 0.05f, 0.1f, 0.1f, 0.1f, 0.1f } } },
              0.6f },
            // Hip-hop
            { { { { 0.05f, 0.03f, 0.1f, 0.18f, 0.1f, 0.3f, 0.24f },
                  { 0.25f, 0.05f, 0.15f, 0.15f, 0.15f, 0.15f, 0.1f },
                  { 0.2f, 0.05f, 0.05f, 0.15f, 0.1f, 0.2f, 0.25f },
                  { 0.25f, 0.05f, 0.1f, 0.05f, 0.2f, 0.15f, 0.2f },
                  { 0.3f, 0.05f, 0.1f, 0.15f, 0.05f, 0.15f, 0.2f },
                  { 0.15f, 0.05f, 0.2f, 0.1f, 0.1f, 0.05f, 0.35f },
                  { 0.35f, 0.05f, 0.15f, 0.15f, 0.1f, 0.15f, 0.05f } } },
              0.2f },
            // Trap
            { { { { 0.07f, 0.03f, 0.1f, 0.18f, 0.13f, 0.3f, 0.19f },
                  { 0.3f, 0.05f, 0.1f, 0.15f, 0.15f, 0.15f, 0.1f },
                  { 0.25f, 0.05f, 0.05f, 0.15f, 0.1f, 0.2f, 0.2f },
                  { 0.3f, 0.05f, 0.05f, 0.05f, 0.25f, 0.15f, 0.15f },
                  { 0.35f, 0.05f, 0.05f, 0.15f, 0.05f, 0.2f, 0.15f },
                  { 0.2f, 0.05f, 0.15f, 0.1f, 0.1f, 0.05f, 0.35f },
                  { 0.4f, 0.05f, 0.1f, 0.15f, 0.1f, 0.15f, 0.05f } } },
              0.35f },
            // R&B
            { { { { 0.05f, 0.15f, 0.1f, 0.2f, 0.15f, 0.25f, 0.1f },
                  { 0.1f, 0.05f, 0.05f, 0.15f, 0.4f, 0.15f, 0.1f },
                  { 0.1f, 0.1f, 0.05f, 0.2f, 0.15f, 0.3f, 0.1f },
                  { 0.15f, 0.1f, 0.1f, 0.05f, 0.3f, 0.15f, 0.15f },
                  { 0.35f, 0.05f, 0.15f, 0.1f, 0.05f, 0.2f, 0.1f },
                  { 0.15f, 0.15f, 0.05f, 0.25f, 0.2f, 0.05f, 0.15f },
                  { 0.3f, 0.1f, 0.1f, 0.15f, 0.1f, 0.15f, 0.1f } } },
              0.1f },
        } };
        return weights;
    }

    // Indexed by genre like the weights. A count of 0 switches the cadence off, and -1 leaves the
    // degree that the walk chose: { 5, -1, 1 } changes only the last chord, to degree 5.
    const std::array<GenreCadence, 5> cadences { { { 5, 6, 2 }, { -1, -1, 0 }, { 6, -1, 1 }, { 5, -1, 1 }, { 1, 4, 2 } } };

    const std::array<MoodProgressionWeights, 6> moods { {
        { { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, 1.0f, 0.0f, -1 },     // none
        { { 1.0f, 1.0f, 0.5f, 1.5f, 1.5f, 0.5f, 1.0f }, 1.0f, 0.1f, -1 },     // dark
        { { 1.0f, 1.0f, 1.0f, 1.0f, 1.3f, 1.0f, 1.5f }, 0.3f, -0.15f, -1 },   // driving
        { { 1.3f, 0.3f, 1.0f, 1.5f, 1.5f, 1.0f, 0.3f }, 1.0f, 0.0f, -1 },     // uplifting
        { { 1.5f, 1.3f, 1.0f, 1.0f, 0.7f, 1.3f, 1.0f }, 1.5f, 0.2f, 2 },      // dreamy
        { { 1.0f, 1.0f, 0.5f, 1.5f, 1.5f, 1.0f, 1.0f }, 0.5f, -0.1f, 0 },     // aggressive
    } };

    /** The first index at which the running sum of the row reaches target, or 0. */
    int firstReaching (const std::array<float, 7>& row, float target) noexcept
    {
        // Rounding can leave the total of a normalised row slightly under 1, so a target close to
        // 1 may be reached by no index; the fallback after the loop still gives a valid degree.
        float running = 0.0f;
        for (int j = 0; j < 7; ++j)
        {
            running += row[(size_t) j];
            if (running >= target)
                return j;
        }
        return 0;
    }
}

int parseMode (const juce::String& text)
{
    // Only the case is normalised. A word with a space before or after it matches nothing and gets
    // the default.
    const auto word = text.toLowerCase();
    if (word == "major")
        return 0;
    if (word == "minor")
        return 1;
    if (word == "dorian")
        return 2;
    if (word == "mixolydian")
        return 3;
    if (word == "phrygian")
        return 4;
    if (word == "lydian")
        return 5;
    return 1;
}

int parseMood (const juce::String& text)
{
    const auto word = text.toLowerCase();
    if (word == "dark")
        return 1;
    if (word == "driving")
        return 2;
    if (word == "uplifting")
        return 3;
    if (word == "dreamy")
        return 4;
    if (word == "aggressive" || word == "aggro")
        return 5;
    return 0;
}

const std::vector<int>& scaleIntervalsForMode (int mode)
{
    const char* name = "Minor";
    switch (mode)
    {
        case 0: name = "Major"; break;
        case 2: name = "Dorian"; break;
        case 3: name = "Mixolydian"; break;
        case 4: name = "Phrygian"; break;
        case 5: name = "Lydian"; break;
        default: break;
    }
    // The result of find is dereferenced directly, so each name set above must be a key of
    // scaleIntervalTable, spelled exactly like this.
    return *scaleIntervalTable.find (name);
}

juce::String majorOrMinorForMode (int mode)
{
    // Mixolydian (3) and Lydian (5) have a major third and so count as major; Dorian and Phrygian
    // have a minor third.
    return (mode == 0 || mode == 3 || mode == 5) ? "Major" : "Minor";
}

const MoodProgressionWeights& moodWeightsFor (int mood)
{
    return moods[(size_t) (mood >= 1 && mood <= 5 ? mood : 0)];
}

const GenreProgressionWeights& genreTransitionMatrix (int genre)
{
    return genreWeights()[(size_t) (genre >= 1 && genre <= 4 ? genre : 0)];
}

const GenreCadence& genreCadenceDegrees (int genre)
{
    return cadences[(size_t) (genre >= 0 && genre <= 4 ? genre : 0)];
}

std::vector<int> buildChordMarkovProgression (int genre, int mood, int count, juce::Random& random)
{
    const auto n = count < 1 ? 4 : count;
    const auto& g = genreTransitionMatrix (genre);
    const auto& cadence = genreCadenceDegrees (genre);
    const auto& m = moodWeightsFor (mood);

    // All in single precision, row sums taken in order: the weights are floats by definition.
    Matrix w {};
    // Reshape and normalise each row. Techno's first row with the driving mood starts with 0.45 *
    // 1.0 on the diagonal, which becomes 0.45 * 0.3 * (0.6 - 0.15 + 1) = 0.196; the row then sums
    // to about 0.901, so the normalised entry is about 0.217.
    for (int i = 0; i < 7; ++i)
    {
        auto& row = w[(size_t) i];
        float sum = 0.0f;
        for (int j = 0; j < 7; ++j)
        {
            auto value = m.degreeWeight[(size_t) j] * g.transition[(size_t) i][(size_t) j];
            if (j == i)
            {
                value *= m.repeatWeight;
                value *= g.repeatBias + m.repeatBias + 1.0f;
            }
            row[(size_t) j] = value;
            sum += value;
        }
        // The mood factors change the row sum, while firstReaching compares against draws between
        // 0 and 1, so the row is scaled back to 1. A row of zeros is left as it is to avoid
        // dividing by zero.
        if (sum > 0.0f)
            for (auto& value : row)
                value /= sum;
    }

    int current = 0;
    // This row still holds its diagonal, so the second draw can pick the tonic again. For house
    // without a mood, a draw of 0.5 gives degree 4, where the running sum first passes it at about
    // 0.507.
    if (random.nextFloat() > 0.7f)
        current = firstReaching (w[0], random.nextFloat());

    std::vector<int> degrees;
    degrees.reserve ((size_t) n);
    for (int step = 0; step < n; ++step)
    {
        degrees.push_back (current);
        // Drawn before the branch, so that each step takes this float whichever way the successor
        // is found. Moving it would change the progression that a given seed produces.
        const auto u = random.nextFloat();

        // The chain never stays put: the diagonal only shapes the start.
        auto row = w[(size_t) current];
        // row is a copy: clearing the entry here leaves w intact for later visits to the same
        // degree.
        row[(size_t) current] = 0.0f;
        float sum = 0.0f;
        for (auto value : row)
            sum += value;

        if (sum > 0.0f)
        {
            for (auto& value : row)
                value /= sum;
            current = firstReaching (row, u);
        }
        else
        {
            // Adding 1 to 6 modulo 7 reaches each degree but the current one: from 5, a draw of 3
            // gives (5 + 1 + 3) % 7 = 2.
            current = (current + 1 + random.nextInt (6)) % 7;
        }
    }

    // At least two walked chords must remain before the cadence. With house, whose count is 2,
    // four chords get degrees 5 and 6 at the end, while three chords stay as walked.
    if (cadence.count > 0 && n > cadence.count + 1)
    {
        for (int j = 0; j < cadence.count; ++j)
        {
            const auto value = j == 0 ? cadence.degreeA : j == 1 ? cadence.degreeB
                                                                 : -1;
            // The cadence is written without a look at its neighbour, so its first degree may
            // equal the chord before it.
            if (value >= 0)
                degrees[(size_t) (n - cadence.count + j)] = value;
        }
    }
    return degrees;
}
