#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <tuple>
#include <vector>

/** The values of one Markov melody variation run, fixed before the first variation starts. */
struct MarkovRunSettings
{
    double creativity = 0.45;        // share of steps that jump, times 1 / 0.3
    double thinningStrength = 0.0;   // 0: no thinning
    double temperature = 0.9;
    double topP = 0.9;
    double repeatPenalty = 1.2;
    double keyPull = 0.35;   // 0: no pull towards the key's tones
    double lengthSpread = 0.15;
};

/** One note as the chain sees it. States are compared as a whole, all five fields. */
struct MarkovState
{
    int pitch = 0;
    int interOnsetTicks = 0;         // to the next note's start; 0 for the last note
    int velocityDelta = 0;           // from the previous note, -64 ... 64
    juce::uint8 durationClass = 0;   // 0: up to a sixteenth, 1: an eighth, 2: a quarter, 3: longer
    juce::uint8 barSlot = 0;         // the eighth of a 4/4 bar the note starts in, 0 ... 7

    auto asTuple() const noexcept { return std::tie (pitch, interOnsetTicks, velocityDelta, durationClass, barSlot); }
    bool operator== (const MarkovState& other) const noexcept { return asTuple() == other.asTuple(); }
    bool operator!= (const MarkovState& other) const noexcept { return ! (*this == other); }
    bool operator<(const MarkovState& other) const noexcept { return asTuple() < other.asTuple(); }
};

struct MarkovTransition
{
    MarkovState next;
    double weight = 0.0;   // a probability once the table is built
};

/** Each state's successors, in order of first appearance. */
using TransitionTable = std::map<MarkovState, std::vector<MarkovTransition>>;

/** The key the chain leans towards. */
struct MarkovKey
{
    int tonic = 0;   // pitch class 0 ... 11
    bool isMajor = true;
    std::vector<int> scalePitchClasses;   // seven pitch classes, tonic first
};

/** A note after which a phrase may well end, and how strongly. */
struct PhraseEndCandidate
{
    juce::int64 noteIndex = 0;
    double weight = 0.0;
};
