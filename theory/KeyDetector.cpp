/*
 * Adds note durations into twelve pitch-class bins and correlates that histogram with two fixed
 * profiles rotated to each tonic. Both sides are deviations from their mean, so a candidate needs
 * one sum of products and a division by a denominator that rotation leaves unchanged. The best and
 * second-best results are tracked side by side because their difference helps decide whether the
 * estimate is marked as weak.
 */
#include "theory/KeyDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Only the deviations are derived here. The mean and the sum of squares are taken as given, so
    // changing a rating means recomputing both by hand.
    constexpr KeyProfile makeProfile (std::array<double, 12> ratings, double mean, double sumOfSquaredDeviations)
    {
        std::array<double, 12> deviations {};
        for (size_t i = 0; i < ratings.size(); ++i)
            deviations[i] = ratings[i] - mean;

        return { ratings, mean, deviations, sumOfSquaredDeviations };
    }

    // Krumhansl and Kessler's probe-tone ratings (1982), tonic first.
    constexpr KeyProfile majorProfile = makeProfile ({ 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 },
                                                     3.4825, 19.146225);
    constexpr KeyProfile minorProfile = makeProfile ({ 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 },
                                                     44.51 / 12.0, 16.007091666666668);

    int pitchClassOf (int pitch) noexcept
    {
        // The remainder keeps the dividend's sign, so -1 gives -1, then 11 after adding 12; the
        // result can index the bins.
        return ((pitch % 12) + 12) % 12;
    }
}

const KeyProfile& getMajorKeyProfile() noexcept { return majorProfile; }
const KeyProfile& getMinorKeyProfile() noexcept { return minorProfile; }

KeyEstimate detectKey (const std::vector<MidiNote>& notes, int ticksPerQuarter)
{
    jassert (ticksPerQuarter > 0);   // every caller passes a real resolution

    std::array<double, 12> bins {};
    double totalTicks = 0.0;

    for (const auto& note : notes)
    {
        bins[(size_t) pitchClassOf (note.pitch)] += note.durationTicks;
        totalTicks += note.durationTicks;
    }

    KeyEstimate result;
    // If assertions are off, a resolution of zero or less yields zero beats, which forces
    // lowConfidence below.
    result.evidenceBeats = ticksPerQuarter > 0 ? totalTicks / ticksPerQuarter : 0.0;

    double sum = 0.0;
    for (auto bin : bins)
        sum += bin;

    const double mean = sum / 12.0;
    std::array<double, 12> deviations {};
    double sumOfSquares = 0.0;

    for (size_t i = 0; i < bins.size(); ++i)
    {
        deviations[i] = bins[i] - mean;
        sumOfSquares += deviations[i] * deviations[i];
    }

    struct Mode
    {
        const KeyProfile& profile;
        const char* name;
        double denominator;
    };

    const Mode modes[] = {
        { majorProfile, "Major", std::sqrt (sumOfSquares * majorProfile.sumOfSquaredDeviations) },
        { minorProfile, "Minor", std::sqrt (sumOfSquares * minorProfile.sumOfSquaredDeviations) },
    };

    // A correlation cannot go below -1, so the first candidate always replaces this value and the
    // second always replaces the runner-up's.
    double best = -2.0;
    double runnerUp = -2.0;
    int bestTonic = 0;
    const char* bestMode = "Major";

    for (size_t tonic = 0; tonic < 12; ++tonic)
    {
        for (const auto& mode : modes)
        {
            double r = 0.0;

            // A flat or empty histogram has no variance to divide by. Every r is then 0, the first
            // candidate stays and the margin is 0.
            if (mode.denominator > 0.0)
            {
                double products = 0.0;
                // i is the distance above the tonic: for tonic 7, rating 0 meets bin 7 and rating
                // 5 meets bin 0.
                for (size_t i = 0; i < 12; ++i)
                    products += deviations[(tonic + i) % 12] * mode.profile.deviations[i];

                r = products / mode.denominator;
            }

            // Strictly greater: an equal score never displaces an earlier candidate.
            if (r > best)
            {
                runnerUp = best;
                best = r;
                bestTonic = (int) tonic;
                bestMode = mode.name;
            }
            else
            {
                runnerUp = std::max (runnerUp, r);
            }
        }
    }

    result.tonic = bestTonic;
    result.mode = bestMode;
    result.correlation = best;
    result.margin = best - runnerUp;

    // A margin of 0.02 is enough for three beats of notes but too small for six.
    const double marginNeeded = result.evidenceBeats < 4.0 ? 0.01 : 0.05;
    result.lowConfidence = best < 0.6 || result.margin < marginNeeded || result.evidenceBeats < 1.0;

    return result;
}
