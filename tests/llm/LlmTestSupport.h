#pragma once

#include "llm/LLMNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <ostream>
#include <vector>

inline std::ostream& operator<< (std::ostream& out, const LLMNote& n)
{
    return out << "[" << n.pitch << "," << n.startTick << "," << n.durationTicks << "," << n.velocity << "]";
}

/** Builders for the language-model tests. */
namespace LlmTestSupport
{
    /** One MIDI event at a sample position, comparable and printable. */
    struct Event
    {
        int sample = 0;
        int status = 0;
        int note = 0;
        int velocity = 0;

        bool operator== (const Event& o) const
        {
            return sample == o.sample && status == o.status && note == o.note && velocity == o.velocity;
        }
    };

    inline std::ostream& operator<< (std::ostream& out, const Event& e)
    {
        return out << "{" << e.sample << ", 0x" << std::hex << e.status << std::dec << ", " << e.note << ", " << e.velocity << "}";
    }

    inline std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
    {
        std::vector<Event> events;
        for (const auto m : buffer)
            events.push_back ({ m.samplePosition, m.data[0], m.numBytes > 1 ? m.data[1] : -1, m.numBytes > 2 ? m.data[2] : -1 });
        return events;
    }

    /** A buffer of notes given in ticks at 480 per quarter, placed at the samples that tempo and
        rate give (note-on, then note-off at the end). */
    inline juce::MidiBuffer bufferOfNotes (const LLMNoteList& notes, double sampleRate, double tempo)
    {
        juce::MidiBuffer buffer;
        const auto samplesPerTick = sampleRate * 60.0 / tempo / 480.0;
        for (const auto& n : notes)
        {
            buffer.addEvent (juce::MidiMessage::noteOn (1, n.pitch, (juce::uint8) n.velocity), juce::roundToInt (n.startTick * samplesPerTick));
            buffer.addEvent (juce::MidiMessage::noteOff (1, n.pitch), juce::roundToInt ((n.startTick + n.durationTicks) * samplesPerTick));
        }
        return buffer;
    }

    inline juce::String crlfLines (std::initializer_list<const char*> lines)
    {
        juce::StringArray all;
        for (auto* line : lines)
            all.add (line);
        return all.joinIntoString ("\r\n");
    }
}
