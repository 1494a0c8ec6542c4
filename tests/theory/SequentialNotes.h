#pragma once

#include "core/NoteTrack.h"

#include <initializer_list>
#include <vector>

/** A pitch, its length and its channel, for building a melody note after note in tests. */
struct PitchAndLength
{
    int pitch;
    int durationTicks;
    int channel = 0;
};

/** The notes one after another from tick 0, each at velocity 100. */
inline std::vector<MidiNote> makeNotes (std::initializer_list<PitchAndLength> pitchesAndLengths)
{
    std::vector<MidiNote> notes;
    int startTick = 0;
    for (const auto& p : pitchesAndLengths)
    {
        notes.push_back ({ p.pitch, startTick, p.durationTicks, 100, p.channel });
        startTick += p.durationTicks;
    }
    return notes;
}
