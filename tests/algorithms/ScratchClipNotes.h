#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Reads the clips of the create-from-scratch generators back into notes. At 120 BPM and
    48 kHz one tick (480 per quarter note) is 50 samples; a sample position may be truncated one
    short of the exact product, so ticks are rounded back. */
namespace scratch_clip_notes
{
    constexpr double tempo = 120.0;
    constexpr double sampleRate = 48000.0;
    constexpr int samplesPerTick = 50;

    inline int toTick (int samplePosition) { return (samplePosition + samplesPerTick / 2) / samplesPerTick; }

    struct ClipNote
    {
        int pitch;
        int startTick;
        int endTick;
        int velocity;
        int channel;   // 1 to 16
    };

    /** Notes in note-on order; each note-off closes the earliest open note of its pitch and
        channel. */
    inline std::vector<ClipNote> readNotes (const juce::MidiBuffer& buffer)
    {
        std::vector<ClipNote> notes;
        std::vector<bool> open;
        for (const auto metadata : buffer)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOn())
            {
                notes.push_back ({ m.getNoteNumber(), toTick (metadata.samplePosition), -1, m.getVelocity(), m.getChannel() });
                open.push_back (true);
            }
            else if (m.isNoteOff())
            {
                for (size_t i = 0; i < notes.size(); ++i)
                {
                    if (open[i] && notes[i].pitch == m.getNoteNumber() && notes[i].channel == m.getChannel())
                    {
                        notes[i].endTick = toTick (metadata.samplePosition);
                        open[i] = false;
                        break;
                    }
                }
            }
        }
        return notes;
    }

    /** Every event as (sample, raw bytes), to compare clips exactly. */
    inline std::vector<std::pair<int, std::vector<juce::uint8>>> events (const juce::MidiBuffer& buffer)
    {
        std::vector<std::pair<int, std::vector<juce::uint8>>> list;
        for (const auto metadata : buffer)
            list.push_back ({ metadata.samplePosition, std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes) });
        return list;
    }
}
