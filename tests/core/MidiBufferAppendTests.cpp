/*
 * Builds the same event list into two MidiBuffers, one through addEvent and one through
 * addMidiEventTracked, and requires identical contents, so addEvent is the reference for order,
 * message length and dropped input. Each case runs on an empty buffer and on one that already
 * holds events.
 */
#include "core/MidiBufferAppend.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct Event
    {
        std::vector<juce::uint8> bytes;
        int position;
    };

    struct Case
    {
        const char* name;
        std::vector<Event> events;
    };

    // Trailing bytes are cut by the message's own length: 0xc0 takes one data byte, so its 0x7f
    // goes; the meta event has three leading bytes and a length of 3, so 6 bytes stay and 0xee
    // goes.
    const Case cases[] {
        { "in order", { { { 0x90, 60, 100 }, 0 }, { { 0x80, 60, 0 }, 10 }, { { 0x90, 62, 90 }, 20 } } },
        { "equal positions keep their order", { { { 0x90, 60, 100 }, 5 }, { { 0x90, 64, 100 }, 5 }, { { 0x80, 60, 0 }, 5 } } },
        { "out of order falls back to addEvent",
          { { { 0x90, 60, 100 }, 30 }, { { 0x90, 61, 100 }, 10 }, { { 0x90, 62, 100 }, 30 }, { { 0x90, 63, 100 }, 0 }, { { 0x90, 64, 100 }, 40 } } },
        { "bytes past the message are not kept", { { { 0xc0, 5, 0x7f }, 0 }, { { 0x90, 60, 100, 0x11 }, 1 } } },
        { "a message without a status byte is dropped", { { { 0x90, 60, 100 }, 0 }, { { 0x3c, 0x40 }, 2 }, { { 0x80, 60, 0 }, 3 } } },
        { "sysex up to its end byte", { { { 0xf0, 1, 2, 0xf7, 9, 9 }, 4 }, { { 0xf0, 1, 2 }, 8 } } },
        { "meta event by its length", { { { 0xff, 0x51, 3, 7, 0xa1, 0x20, 0xee }, 0 }, { { 0xff }, 1 } } },
        { "negative positions", { { { 0x90, 60, 100 }, -5 }, { { 0x90, 61, 100 }, -1 }, { { 0x90, 62, 100 }, -3 } } },
    };

    std::vector<juce::uint8> rawBytes (const juce::MidiBuffer& buffer)
    {
        // The raw data holds each event's position and size beside its bytes, so comparing it
        // covers positions and order too.
        return { buffer.data.begin(), buffer.data.end() };
    }
}

TEST (MidiBufferAppend, addMidiEventTrackedBuildsTheBufferAddEventBuilds)
{
    for (const auto& c : cases)
    {
        for (const bool startsWithHostEvents : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (startsWithHostEvents ? ", after host events" : ""));

            juce::MidiBuffer expected, tracked;
            if (startsWithHostEvents)
            {
                for (auto* buffer : { &expected, &tracked })
                {
                    buffer->addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
                    buffer->addEvent (juce::MidiMessage::controllerEvent (1, 10, 64), 25);
                }
            }

            // Read after the host events went in: with those at 3 and 25 it starts at 25, so a
            // case beginning at 0 is out of order from its first event.
            auto last = lastMidiEventPosition (tracked);
            for (const auto& e : c.events)
            {
                expected.addEvent (e.bytes.data(), (int) e.bytes.size(), e.position);
                addMidiEventTracked (tracked, e.bytes.data(), (int) e.bytes.size(), e.position, last);
            }

            EXPECT_EQ (rawBytes (tracked), rawBytes (expected));
            EXPECT_EQ (tracked.getNumEvents(), expected.getNumEvents());
        }
    }
}
