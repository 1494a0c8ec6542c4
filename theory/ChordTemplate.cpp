/*
 * Scores a twelve-bin profile against the permitted roots and each quality of the table, keeping
 * one running best. The chords are reduced to bit masks on the first call; later calls look them
 * up by root and table row, so the table's rows must keep their order and number. Root, quality,
 * score and size of the best are replaced together, and the returned match is built from them.
 */
#include "theory/ChordTemplate.h"

#include "theory/ChordQuality.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

ChordMatch matchChordTemplate (const PitchClassProfile& chroma,
                               float penalty,
                               const std::optional<std::vector<int>>& allowedRoots,
                               int preferredRoot)
{
    constexpr float tieTolerance = 1e-6f;
    constexpr float faintBin = 0.05f;

    // The pitch classes of every quality at every root, built once: the detector asks this for
    // every onset cluster and every segment.
    static const auto chordMasks = [] {
        const auto& table = getChordQualityTable();
        std::array<std::vector<int>, 12> masks;
        for (int root = 0; root < 12; ++root)
            for (const auto& row : table)
            {
                // Bit n stands for pitch class n: root 9 with intervals 0, 4, 7 sets bits 9, 1 and
                // 4. Intervals an octave apart share a bit, so their energy is scored once,
                // although the size term counts both.
                int mask = 0;
                for (int interval : row.intervals)
                    mask |= 1 << (((root + interval) % 12 + 12) % 12);
                masks[(size_t) root].push_back (mask);
            }
        return masks;
    }();

    // These starting values survive when allowedRoots admits no root: the match is then root 0,
    // "Major", with score -1e9 and confidence 0.
    int bestRoot = 0;
    const juce::String* bestQuality = nullptr;
    float bestScore = -1e9f;
    int bestSize = INT_MAX;

    for (int root = 0; root < 12; ++root)
    {
        if (allowedRoots.has_value()
            && std::find (allowedRoots->begin(), allowedRoots->end(), root) == allowedRoots->end())
            continue;

        const auto& table = getChordQualityTable();
        for (size_t r = 0; r < table.size(); ++r)
        {
            const auto& row = table[r];
            const auto inChord = chordMasks[(size_t) root][r];

            // Bins added in class order, then the penalties in class order: the sums repeat to the bit.
            float score = 0.0f;
            for (int pc = 0; pc < 12; ++pc)
                if ((inChord >> pc) & 1)
                    score += 2.0f * chroma[(size_t) pc];

            for (int pc = 0; pc < 12; ++pc)
                if (((inChord >> pc) & 1) == 0 && chroma[(size_t) pc] > faintBin)
                    score -= penalty * chroma[(size_t) pc];

            // With energy 1/3 on each of 0, 4 and 7, the triad gets 2.00 - 0.03 = 1.97 and the
            // same chord with a tenth interval added 2.00 - 0.04 = 1.96.
            score -= 0.01f * (float) row.intervals.size();

            const int size = (int) row.intervals.size();
            const bool tie = std::abs (score - bestScore) <= tieTolerance;
            const bool isPreferred = root == preferredRoot;
            const bool bestIsPreferred = bestRoot == preferredRoot;

            const bool accept = score > bestScore + tieTolerance
                                || (tie && isPreferred && ! bestIsPreferred)
                                || (allowedRoots.has_value() && tie && bestIsPreferred == isPreferred && size < bestSize);

            if (accept)
            {
                bestRoot = root;
                bestQuality = &row.name;
                bestScore = score;
                bestSize = size;
            }
        }
    }

    ChordMatch match;
    match.root = bestRoot;
    match.quality = bestQuality != nullptr ? *bestQuality : juce::String ("Major");
    match.score = bestScore;
    match.confidence = juce::jlimit (0.0f, 1.0f, bestScore);
    return match;
}
