/*
 * Produces chord spans in two ways: by copying what the chord detector finds, or by guessing one
 * chord per bar from the note starts alone. Both return the same type, so a caller can use either
 * result alike.
 */
#include "algorithms/ChordSpan.h"

#include "theory/ChordDetector.h"

#include <array>

std::vector<ChordSpan> detectChordSpans (const std::vector<MidiNote>& notes, int ticksPerQuarter, int totalTicks)
{
    std::vector<ChordSpan> spans;

    for (const auto& segment : detectChordSegments (notes, ticksPerQuarter, totalTicks))
        spans.push_back ({ segment.root, segment.quality, segment.startTick, segment.endTick });

    return spans;
}

std::vector<ChordSpan> inferChordsPerBar (const std::vector<MidiNote>& notes, int ticksPerQuarter, int totalTicks)
{
    std::vector<ChordSpan> spans;
    const auto barTicks = (juce::int64) ticksPerQuarter * 4;

    if (barTicks <= 0 || totalTicks <= 0)
        return spans;

    // Rounds up: 4000 ticks with bars of 1920 give 3 bars, and the last span ends at 5760, past
    // totalTicks.
    const auto numBars = (int) ((totalTicks + barTicks - 1) / barTicks);
    spans.reserve ((size_t) numBars);

    for (int bar = 0; bar < numBars; ++bar)
    {
        const auto barStart = (juce::int64) bar * barTicks;
        const auto barEnd = barStart + barTicks;
        std::array<int, 12> counts {};

        // Only starts count; a note held over from an earlier bar adds nothing. The double modulo
        // keeps the index in 0 to 11 even for negative pitches.
        for (const auto& note : notes)
            if (note.startTick >= barStart && note.startTick < barEnd)
                ++counts[(size_t) (((note.pitch % 12) + 12) % 12)];

        int root = 0;

        for (int pitchClass = 1; pitchClass < 12; ++pitchClass)
            if (counts[(size_t) pitchClass] > counts[(size_t) root])
                root = pitchClass;

        spans.push_back ({ root, "Major", (int) barStart, (int) barEnd });
    }

    return spans;
}
