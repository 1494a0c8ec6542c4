#pragma once

#include <cstddef>
#include <cstdint>

/** The bytes of receivers.dat, the file every generator and receiver on the machine maps.

    A header of 8 bytes, then five slots of 4208 bytes at 8 + 4208 * i; 21048 bytes in all.
    Little-endian, every multi-byte field naturally aligned, so that it can be accessed atomically
    through the mapping. A file of zero bytes is a registry with every slot free.

    Fields that two threads or processes touch are only ever accessed with the __atomic builtins:
    release on publishing, acquire on reading. The ring's bytes are plain: the positions order them.

    The six bytes the slot reserves carry what keeps the ring to one writer and one reader:
    - resyncRequest (byte 74): raised when a slot is claimed; the reader drops what is pending at
      its next read, so a new owner never plays what was written for the previous one;
    - byte 75: zero;
    - writerToken (bytes 76..79): the claim of the one client allowed to write the ring, 0 for
      none; taken by compare-and-swap, kept alive by the writer's writeStamp.
*/
namespace registry
{
    constexpr int numSlots = 5;
    constexpr int headerBytes = 8;
    constexpr int slotBytes = 4208;
    constexpr int fileBytes = headerBytes + numSlots * slotBytes;

    constexpr int uuidBytes = 40;
    constexpr int nameBytes = 32;
    constexpr int ringBytes = 4096;
    constexpr int recordHeadBytes = 6;
    constexpr int maxMessageBytes = 256;

    /** Written as the head of a record where the next record starts at offset 0. */
    constexpr std::int32_t wrapMarkerPosition = -1;

    constexpr int slotOffset (int slot) noexcept { return headerBytes + slot * slotBytes; }

    struct RegistryHeader
    {
        std::int32_t version;   // change counter: ownership, names, panics
        std::int32_t count;     // owned slots, as recounted by the last change
    };

    struct RegistrySlot
    {
        char uuid[uuidBytes];         // owner's id, NUL-terminated, at most 39 bytes
        char name[nameBytes];         // owner's display name, UTF-8, at most 31 bytes
        std::uint8_t active;          // 1 while owned
        std::uint8_t resetRequest;    // 1: the owner silences and drops what is pending
        std::uint8_t resyncRequest;   // 1: the owner drops what is pending (slot claimed)
        std::uint8_t reservedZero;
        std::uint32_t writerToken;      // the writing client's claim; 0 for none
        std::int64_t writeStamp;        // writer's block counter at its latest write
        std::int64_t readStamp;         // the writeStamp the owner saw at its latest read
        std::int64_t heartbeatMs;       // owner's latest sign of life, ms since 1970
        std::int32_t writePos;          // ring offset of the next record, 0..4096; writer only
        std::int32_t readPos;           // ring offset of the first unread record; reader only
        std::uint8_t ring[ringBytes];   // records, never cleared
    };

    /** The head of one record in a ring; `size` message bytes follow it. Read and written with
        memcpy: records are packed and may start at any offset. */
    struct SlotMidiRecord
    {
        std::int32_t samplePosition;   // sample in the writer's block; -1 with size 0: wrap marker
        std::uint16_t size;            // message bytes, 1..256
    } __attribute__ ((packed));

    static_assert (sizeof (RegistryHeader) == headerBytes);
    static_assert (offsetof (RegistryHeader, version) == 0);
    static_assert (offsetof (RegistryHeader, count) == 4);

    static_assert (sizeof (RegistrySlot) == slotBytes);
    static_assert (alignof (RegistrySlot) == 8);
    static_assert (offsetof (RegistrySlot, uuid) == 0);
    static_assert (offsetof (RegistrySlot, name) == 40);
    static_assert (offsetof (RegistrySlot, active) == 72);
    static_assert (offsetof (RegistrySlot, resetRequest) == 73);
    static_assert (offsetof (RegistrySlot, resyncRequest) == 74);
    static_assert (offsetof (RegistrySlot, writerToken) == 76);
    static_assert (offsetof (RegistrySlot, writeStamp) == 80);
    static_assert (offsetof (RegistrySlot, readStamp) == 88);
    static_assert (offsetof (RegistrySlot, heartbeatMs) == 96);
    static_assert (offsetof (RegistrySlot, writePos) == 104);
    static_assert (offsetof (RegistrySlot, readPos) == 108);
    static_assert (offsetof (RegistrySlot, ring) == 112);

    static_assert (sizeof (SlotMidiRecord) == recordHeadBytes);
    static_assert (fileBytes == 21048);
    static_assert (slotOffset (4) == 16840);
    static_assert (slotBytes % 8 == 0 && headerBytes % 8 == 0);   // slots stay 8-byte aligned

    inline RegistryHeader& headerOf (std::uint8_t* data) noexcept
    {
        return *reinterpret_cast<RegistryHeader*> (data);
    }

    inline RegistrySlot& slotOf (std::uint8_t* data, int slot) noexcept
    {
        return *reinterpret_cast<RegistrySlot*> (data + slotOffset (slot));
    }

    /** A ring position is 0..4096; anything else in the file is damage. */
    constexpr bool isValidRingPosition (std::int32_t position) noexcept
    {
        return position >= 0 && position <= ringBytes;
    }
}
