#include "llm/MusicAnalyzer.h"

#include "core/PluginLogger.h"
#include "theory/ChordQuality.h"
#include "theory/KeyDetector.h"

juce::String MusicAnalyzer::estimateKey (const std::vector<int>& pitches)
{
    constexpr int ticksPerQuarter = 480;

    // Every occurrence lasts one beat: equal weights for the histogram, and an evidence that
    // counts the pitches in beats, so the detector's "under one beat" rule means "no notes"
    // rather than "fewer than 480 notes".
    std::vector<MidiNote> notes;
    notes.reserve (pitches.size());

    for (auto pitch : pitches)
        notes.push_back ({ pitch, 0, ticksPerQuarter, 100, 0 });

    const auto estimate = detectKey (notes, ticksPerQuarter);

    if (estimate.lowConfidence && ! notes.empty())
        PluginLogger::getInstance().debug ("MusicAnalyzer: low-confidence key estimate (correlation="
                                           + juce::String (estimate.correlation, 3) + ", evidence="
                                           + juce::String (estimate.evidenceBeats, 2) + " beats)");

    return getNoteName (estimate.tonic) + " " + estimate.mode;
}
