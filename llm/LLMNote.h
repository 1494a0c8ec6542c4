#pragma once

#include <cstdint>
#include <vector>

/** One note as language models exchange it: the four integers of a note-list entry, ticks at
    480 per quarter note. Values come straight from a model's reply and are not validated; the
    post-processing steps repair or drop what is out of range. A plain value; any thread. */
struct LLMNote
{
    std::int32_t pitch = 0;   // MIDI note number
    std::int32_t startTick = 0;
    std::int32_t durationTicks = 0;
    std::int32_t velocity = 0;

    bool operator== (const LLMNote& other) const noexcept
    {
        return pitch == other.pitch && startTick == other.startTick
               && durationTicks == other.durationTicks && velocity == other.velocity;
    }

    bool operator!= (const LLMNote& other) const noexcept { return ! operator== (other); }
};

using LLMNoteList = std::vector<LLMNote>;
