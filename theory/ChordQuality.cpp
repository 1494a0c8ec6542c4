/*
 * Holds the chord vocabulary as one shared table and builds chord names from a pitch class and a
 * quality name.
 */
#include "theory/ChordQuality.h"

const std::vector<ChordQualityDef>& getChordQualityTable()
{
    // Callers get a reference to this one table, which stays valid after the call because it is
    // static.
    static const std::vector<ChordQualityDef> table {
        { "Major", { 0, 4, 7 } },
        { "Minor", { 0, 3, 7 } },
        { "Dim", { 0, 3, 6 } },
        { "Aug", { 0, 4, 8 } },
        { "Sus2", { 0, 2, 7 } },
        { "Sus4", { 0, 5, 7 } },
        { "Dom7", { 0, 4, 7, 10 } },
        { "Maj7", { 0, 4, 7, 11 } },
        { "Min7", { 0, 3, 7, 10 } },
        { "HalfDim7", { 0, 3, 6, 10 } },
        { "Dim7", { 0, 3, 6, 9 } },
        { "MinMaj7", { 0, 3, 7, 11 } },
        { "Add9", { 0, 2, 4, 7 } },
        { "Min9", { 0, 2, 3, 7, 10 } },
        { "Maj9", { 0, 2, 4, 7, 11 } },
        { "Dom9", { 0, 2, 4, 7, 10 } },
        { "Min11", { 0, 3, 5, 7, 10 } },
    };
    return table;
}

juce::String getNoteName (int pitchClass)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // C++ keeps the sign in a remainder, so -1 becomes -1 + 12 = 11, which is B.
    return names[((pitchClass % 12) + 12) % 12];
}

juce::String makeChordName (int rootPitchClass, const juce::String& quality)
{
    return getNoteName (rootPitchClass) + quality;
}
