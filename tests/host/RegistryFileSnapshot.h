#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** What receivers.dat holds at one moment, parsed straight from the file's bytes by this test
    program's own reading of the layout (little-endian: a header of two int32, then five slots of
    4208 bytes at 8 + 4208 * i: uuid char[40], name char[32], active, resetRequest, six reserved
    bytes, writeStamp, readStamp and heartbeatMs as int64, writePos and readPos as int32, the ring).

    It reads the file, never maps it, so it sees what other processes wrote through their mappings
    without taking part. Test thread.
*/
struct RegistryFileSnapshot
{
    static constexpr int fileSize = 21048;
    static constexpr int slotSize = 4208;
    static constexpr int numSlots = 5;

    struct Slot
    {
        juce::String uuid, name;
        int active = 0, resetRequest = 0;
        juce::int64 writeStamp = 0, readStamp = 0, heartbeatMs = 0;
        int writePos = 0, readPos = 0;
    };

    bool isValid = false;   // the file exists and has exactly fileSize bytes
    juce::int64 size = 0;
    int version = 0, count = 0;
    std::array<Slot, numSlots> slots;

    int countActive() const;
    int findSlot (const juce::String& uuid) const;   // -1 when no active slot carries it

    static RegistryFileSnapshot read (const juce::File& file);

    /** Reads until `predicate` holds or the timeout passes; the last snapshot either way. */
    template <typename Predicate>
    static RegistryFileSnapshot waitFor (const juce::File& file, int timeoutMs, Predicate predicate)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            auto snapshot = read (file);
            if (predicate (snapshot) || juce::Time::getMillisecondCounter() > end)
                return snapshot;
            juce::Thread::sleep (10);
        }
    }
};
