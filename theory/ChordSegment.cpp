/*
 * Turns detected chords and two-decimal numbers into text.
 */
#include "theory/ChordSegment.h"

#include "theory/ChordQuality.h"

#include <cmath>

juce::String formatTwoDecimals (double value)
{
    const auto hundredths = (juce::int64) std::floor (std::abs (value) * 100.0 + 0.5);
    // The padding keeps 5 hundredths from printing as 0.5.
    const auto digits = juce::String (hundredths / 100) + "." + juce::String (hundredths % 100).paddedLeft ('0', 2);
    // The sign is dropped when the value rounds to zero, so -0.004 gives 0.00.
    return (value < 0.0 && hundredths > 0) ? "-" + digits : digits;
}

juce::String formatChordSegment (const ChordSegment& segment)
{
    return " " + makeChordName (segment.root, segment.quality)
           + "(" + juce::String (segment.startTick) + "-" + juce::String (segment.endTick)
           + " c=" + formatTwoDecimals (segment.confidence) + ")";
}
