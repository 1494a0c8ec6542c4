#include "transcription/TranscriptionResult.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
    struct PendingEvent
    {
        int position;
        std::array<juce::uint8, 3> bytes;
    };

    // MidiBuffer::addEvent scans the buffer from its start for every event, which makes a long
    // transcription (tens of thousands of notes from a noisy take) cost seconds. The events are
    // therefore sorted here, stably, which keeps addEvent's order for equal positions, and
    // appended in the buffer's own layout: position, size, bytes. The tests read the buffer back
    // through its iterator, so a change of that layout cannot pass unnoticed.
    void appendSorted (juce::MidiBuffer& midi, std::vector<PendingEvent>& events)
    {
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });

        constexpr auto eventBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16) + 3);
        midi.data.ensureStorageAllocated (midi.data.size() + (int) events.size() * eventBytes);
        for (const auto& event : events)
        {
            std::array<juce::uint8, (size_t) eventBytes> raw;
            const auto position = (juce::int32) event.position;
            const auto size = (juce::uint16) 3;
            std::memcpy (raw.data(), &position, sizeof (position));
            std::memcpy (raw.data() + sizeof (position), &size, sizeof (size));
            std::memcpy (raw.data() + sizeof (position) + sizeof (size), event.bytes.data(), 3);
            midi.data.addArray (raw.data(), eventBytes);
        }
    }
}

TranscriptionResult TranscriptionResult::fromNoteEvents (const std::vector<NoteEvent>& notes, double sampleRate, double durationSeconds)
{
    TranscriptionResult result;
    result.durationSeconds = durationSeconds;
    result.noteCount = (int) notes.size();

    std::vector<PendingEvent> events;
    events.reserve (notes.size() * 2);
    for (const auto& note : notes)
    {
        const auto pitch = (juce::uint8) (note.pitch & 0x7F);
        events.push_back ({ (int) (sampleRate * note.startTime), { 0x90, pitch, (juce::uint8) velocityForAmplitude (note.amplitude) } });
        events.push_back ({ (int) (sampleRate * note.endTime), { 0x80, pitch, 0 } });
        result.lowestPitch = juce::jmin (result.lowestPitch, note.pitch);
        result.highestPitch = juce::jmax (result.highestPitch, note.pitch);
    }

    appendSorted (result.midi, events);
    return result;
}

int TranscriptionResult::velocityForAmplitude (double amplitude) noexcept
{
    // Compared in double first, so that out-of-range (or NaN) amplitudes never reach the cast.
    const auto scaled = amplitude * 127.0;
    if (! (scaled >= 1.0))
        return 1;
    if (scaled >= 127.0)
        return 127;
    return (int) scaled;
}
