#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ostream>
#include <vector>

/** A MidiBuffer's events as plain values, so tests compare whole lists and print what differs. */
struct MidiEvent
{
    int sample = 0;
    std::vector<juce::uint8> bytes;

    bool operator== (const MidiEvent& other) const { return sample == other.sample && bytes == other.bytes; }

    bool isNoteOn() const { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0; }
    bool isNoteOff() const
    {
        return bytes.size() == 3 && ((bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes[2] == 0));
    }
    bool isAllNotesOff() const { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0xb0 && bytes[1] == 123; }
    int channelIndex() const { return bytes[0] & 0x0f; }
    int note() const { return bytes[1]; }
};

inline std::ostream& operator<< (std::ostream& os, const MidiEvent& e)
{
    os << "@" << e.sample << " [";
    for (size_t i = 0; i < e.bytes.size(); ++i)
        os << (i > 0 ? " " : "") << std::hex << (int) e.bytes[i] << std::dec;
    return os << "]";
}

inline std::vector<MidiEvent> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<MidiEvent> events;
    for (const auto metadata : buffer)
        events.push_back ({ metadata.samplePosition,
                            std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes) });
    return events;
}

// Channel indexes 0-15, as the bytes carry them.
inline MidiEvent noteOnEvent (int sample, int channelIndex, int note, int velocity = 100)
{
    return { sample, { (juce::uint8) (0x90 | channelIndex), (juce::uint8) note, (juce::uint8) velocity } };
}

inline MidiEvent noteOffEvent (int sample, int channelIndex, int note)
{
    return { sample, { (juce::uint8) (0x80 | channelIndex), (juce::uint8) note, 0 } };
}

inline MidiEvent allNotesOffEvent (int sample, int channelIndex)
{
    return { sample, { (juce::uint8) (0xb0 | channelIndex), 123, 0 } };
}

inline juce::MidiBuffer bufferOf (const std::vector<MidiEvent>& events)
{
    juce::MidiBuffer buffer;
    for (const auto& e : events)
        buffer.addEvent (e.bytes.data(), (int) e.bytes.size(), e.sample);
    return buffer;
}
