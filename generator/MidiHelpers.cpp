/*
 * Stateless conversions and filters for MIDI buffers, pitches and tempos; each returns a new value
 * and leaves its input alone. The functions that tell notes from other events share one test,
 * classify, so a note-on with velocity 0 counts as a note-off in each of them. The scale functions
 * compare pitches through pitchClass, whatever their octave.
 */
#include "generator/MidiHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    enum class NoteEvent
    {
        none,
        on,
        off
    };

    NoteEvent classify (const juce::MidiMessageMetadata& event) noexcept
    {
        // Shorter messages have no velocity byte at data[2], so this test must come before the
        // reads below.
        if (event.numBytes < 3)
            return NoteEvent::none;

        const auto type = event.data[0] & 0xf0;
        if (type == 0x90)
            return event.data[2] > 0 ? NoteEvent::on : NoteEvent::off;
        return type == 0x80 ? NoteEvent::off : NoteEvent::none;
    }
}

std::vector<std::pair<int, int>> noteOnTicks (const juce::MidiBuffer& midi, double ticksPerSample)
{
    std::vector<std::pair<int, int>> notes;
    for (const auto event : midi)
        if (classify (event) == NoteEvent::on)
            notes.emplace_back ((int) std::lround (event.samplePosition * ticksPerSample), event.data[1] & 0x7f);
    // Pairs sort by tick, then pitch, so the order of a chord's notes in the buffer does not
    // matter.
    std::sort (notes.begin(), notes.end());
    return notes;
}

juce::MidiBuffer truncateMidiAtSample (const juce::MidiBuffer& midi, int limitSample)
{
    if (limitSample <= 0 || midi.isEmpty())
        return midi;

    // Open notes are counted, not flagged, so two overlapping note-ons of one pitch get two
    // note-offs at the limit.
    std::array<std::array<int, 128>, 16> sounding {};
    juce::MidiBuffer result;

    for (const auto event : midi)
    {
        const auto position = event.samplePosition;
        const auto kind = classify (event);
        if (kind == NoteEvent::none)
        {
            if (position <= limitSample)
                result.addEvent (event.data, event.numBytes, position);
            continue;
        }

        auto& count = sounding[(size_t) (event.data[0] & 0x0f)][(size_t) (event.data[1] & 0x7f)];
        // The strict test keeps out a note-on at the limit itself, which would be closed on the
        // same sample. With a limit of 500, a note from 100 to 600 keeps its note-on, loses the
        // note-off at 600 and gets a new one at 500.
        if (kind == NoteEvent::on && position < limitSample)
        {
            result.addEvent (event.data, event.numBytes, position);
            ++count;
        }
        else if (kind == NoteEvent::off && position <= limitSample && count > 0)
        {
            result.addEvent (event.data, event.numBytes, position);
            --count;
        }
    }

    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            for (int open = sounding[(size_t) channel][(size_t) note]; open > 0; --open)
                result.addEvent (juce::MidiMessage::noteOff (channel + 1, note, (juce::uint8) 0), limitSample);

    return result;
}

PitchRangeFilterResult filterNotesByPitchRange (const juce::MidiBuffer& midi, int minPitch, int maxPitch)
{
    PitchRangeFilterResult result;
    for (const auto event : midi)
    {
        if (classify (event) == NoteEvent::none)
        {
            result.midi.addEvent (event.data, event.numBytes, event.samplePosition);
            continue;
        }

        const int pitch = event.data[1];
        if (pitch < minPitch || pitch > maxPitch)
        {
            ++result.removed;
            continue;
        }
        result.midi.addEvent (event.data, event.numBytes, event.samplePosition);
        // Counts events, not notes: a note-on and its note-off add 2.
        ++result.kept;
    }
    return result;
}

NoteRange noteRangeForPreset (int preset, int customMin, int customMax)
{
    switch (preset)
    {
        case 0: return { 12, 59 };
        case 1: return { 60, 83 };
        case 3: return { customMin, customMax };
        default: return { 12, 120 };
    }
}

double barsToMilliseconds (double bars, double tempo)
{
    // A bar is 4 * 60000 ms divided by the tempo: 2 bars at 120 give 4000 ms.
    return 240000.0 / (tempo > 0.0 ? tempo : 120.0) * bars;
}

int pitchClass (int value)
{
    // The remainder takes the dividend's sign in C++: -1 % 12 is -1, and adding 12 gives 11.
    return ((value % 12) + 12) % 12;
}

bool isPitchInScale (int pitch, int root, const int scale[7])
{
    const auto relative = pitchClass (pitch - root);
    for (int degree = 0; degree < 7; ++degree)
        if (scale[degree] == relative)
            return true;
    return false;
}

int snapPitchToScale (int pitch, int root, const int scale[7])
{
    const auto clamped = juce::jlimit (0, 127, pitch);
    if (isPitchInScale (clamped, root, scale))
        return clamped;

    // In C major (root 0), 61 finds 60 at distance 1 and returns before 62 is tried.
    for (int distance = 1; distance <= 6; ++distance)
    {
        if (clamped - distance >= 0 && isPitchInScale (clamped - distance, root, scale))
            return clamped - distance;
        if (clamped + distance <= 127 && isPitchInScale (clamped + distance, root, scale))
            return clamped + distance;
    }
    return clamped;
}

juce::MidiBuffer padMidiBufferToWholeBars (const juce::MidiBuffer& midi, double, double)
{
    return midi;
}
