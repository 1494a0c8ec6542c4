/*
 * Builds a chord's label by joining the root's note name to a suffix looked up in a fixed table.
 */
#include "ui/generations/ChordLaneSegment.h"

#include "theory/ChordQuality.h"

juce::String chordQualitySuffix (const juce::String& quality)
{
    static const std::pair<const char*, const char*> suffixes[] = {
        { "Major", "maj" }, { "Minor", "m" }, { "Dom7", "7" }, { "Maj7", "maj7" }, { "Min7", "m7" }, { "HalfDim7", "m7b5" }, { "Dim7", "dim7" }, { "MinMaj7", "mM7" }, { "Sus2", "sus2" }, { "Sus4", "sus4" }, { "Aug", "aug" }, { "Dim", "dim" }, { "Add9", "add9" }, { "Min9", "m9" }, { "Maj9", "maj9" }, { "Dom9", "9" }, { "Min11", "m11" }
    };

    for (const auto& [name, suffix] : suffixes)
        if (quality == name)
            return suffix;

    return quality;
}

juce::String makeChordLaneName (int root, const juce::String& quality)
{
    // Root 7 with "Dom7" finds the suffix "7" and gives "G7"; the unlisted quality "5" passes
    // through and gives "G5".
    return getNoteName (root) + chordQualitySuffix (quality);
}
