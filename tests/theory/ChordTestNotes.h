#pragma once

#include "core/NoteTrack.h"
#include "theory/ChordQuality.h"
#include "theory/ChordSegment.h"

#include <initializer_list>
#include <vector>

/** Small builders shared by the chord tests. */
namespace ChordTestNotes
{
    /** One note per pitch, all starting at startTick with the same length. */
    inline std::vector<MidiNote> chord (std::initializer_list<int> pitches, int startTick, int durationTicks, int velocity = 100)
    {
        std::vector<MidiNote> notes;
        for (int pitch : pitches)
            notes.push_back ({ pitch, startTick, durationTicks, velocity, 0 });
        return notes;
    }

    inline std::vector<MidiNote> join (std::initializer_list<std::vector<MidiNote>> parts)
    {
        std::vector<MidiNote> notes;
        for (const auto& p : parts)
            notes.insert (notes.end(), p.begin(), p.end());
        return notes;
    }

    /** The segments as one line of "CMajor(0-1920 c=0.50)" items, easy to compare and to read
        in a failure message. */
    inline juce::String describe (const std::vector<ChordSegment>& segments)
    {
        juce::String text;
        for (const auto& s : segments)
            text << formatChordSegment (s);
        return text.trimStart();
    }
}
