/*
 * Decodes a copy of the registry file into plain fields for tests to compare. read checks the size
 * before it decodes at fixed offsets, which keeps them all in bounds; on failure the slots keep
 * their defaults, so none counts as active. It takes no lock, so fields may stem from different
 * moments while another process writes.
 */
#include "RegistryFileSnapshot.h"

namespace
{
    template <typename Int>
    Int readLittleEndian (const juce::uint8* p)
    {
        // Joined unsigned and cast last, so the bytes FF FF FF FF read as an int32 give -1.
        juce::uint64 value = 0;
        for (size_t i = 0; i < sizeof (Int); ++i)
            value |= (juce::uint64) p[i] << (8 * i);
        return (Int) value;
    }

    // A text that fills its field has no 0 byte, so fieldSize ends the scan too.
    juce::String readText (const juce::uint8* p, int fieldSize)
    {
        int length = 0;
        while (length < fieldSize && p[length] != 0)
            ++length;
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (p), length);
    }
}

int RegistryFileSnapshot::countActive() const
{
    int n = 0;
    for (const auto& slot : slots)
        n += slot.active == 1 ? 1 : 0;
    return n;
}

int RegistryFileSnapshot::findSlot (const juce::String& uuid) const
{
    for (int i = 0; i < numSlots; ++i)
        if (slots[(size_t) i].active == 1 && slots[(size_t) i].uuid.trim() == uuid)
            return i;
    return -1;
}

RegistryFileSnapshot RegistryFileSnapshot::read (const juce::File& file)
{
    RegistryFileSnapshot snapshot;
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return snapshot;

    // Set before the check, so a failing test can still show the wrong size.
    snapshot.size = (juce::int64) bytes.getSize();
    if (snapshot.size != fileSize)
        return snapshot;

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    snapshot.isValid = true;
    snapshot.version = readLittleEndian<juce::int32> (data);
    snapshot.count = readLittleEndian<juce::int32> (data + 4);

    for (int i = 0; i < numSlots; ++i)
    {
        // The last slot, i = 4, starts at 8 + 4 * 4208 = 16840 and ends at 21048, exactly
        // fileSize.
        const auto* s = data + 8 + slotSize * i;
        auto& slot = snapshot.slots[(size_t) i];
        slot.uuid = readText (s, 40);
        slot.name = readText (s + 40, 32);
        slot.active = s[72];
        slot.resetRequest = s[73];
        slot.writeStamp = readLittleEndian<juce::int64> (s + 80);
        slot.readStamp = readLittleEndian<juce::int64> (s + 88);
        slot.heartbeatMs = readLittleEndian<juce::int64> (s + 96);
        slot.writePos = readLittleEndian<juce::int32> (s + 104);
        slot.readPos = readLittleEndian<juce::int32> (s + 108);
    }

    return snapshot;
}
