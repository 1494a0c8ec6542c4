#include "registry/SlotRing.h"

#include "core/MidiBufferAppend.h"

#include <cstring>
#include <limits>

using namespace registry;

namespace
{
    void writeHead (RegistrySlot& slot, int at, std::int32_t samplePosition, int size) noexcept
    {
        const SlotMidiRecord head { samplePosition, (std::uint16_t) size };
        std::memcpy (slot.ring + at, &head, sizeof (head));
    }

    SlotMidiRecord readHead (const RegistrySlot& slot, int at) noexcept
    {
        SlotMidiRecord head;
        std::memcpy (&head, slot.ring + at, sizeof (head));
        return head;
    }

    void publishReadPosition (RegistrySlot& slot, std::int32_t position) noexcept
    {
        __atomic_store_n (&slot.readPos, position, __ATOMIC_RELEASE);
        __atomic_exchange_n (&slot.readStamp, __atomic_load_n (&slot.writeStamp, __ATOMIC_RELAXED), __ATOMIC_RELEASE);
    }

    struct Walk
    {
        bool corrupt = false;
        int corruptPosition = 0, corruptSize = 0;
        int numUnreadable = 0;   // 1 for the corrupt record: what follows it cannot be counted
    };

    /** Visits the records from r up to w in at most two stretches: from r to the ring's end (only
        when the writer has wrapped), then up to w. Within a stretch c only grows, so the walk is
        bounded; it stops at the first corrupt record. */
    template <typename OnRecord>
    Walk walkRecords (const RegistrySlot& slot, int r, int w, OnRecord&& onRecord) noexcept
    {
        Walk result;
        int c = r;
        bool beforeWrap = w < r;

        auto markCorrupt = [&] (int at, int size) {
            result.corrupt = true;
            result.corruptPosition = at + recordHeadBytes;
            result.corruptSize = size;
            result.numUnreadable = 1;
        };

        while (c != w)
        {
            const auto limit = beforeWrap ? ringBytes : w;

            if (c + recordHeadBytes > ringBytes)
            {
                if (! beforeWrap)
                {
                    markCorrupt (c, 0);
                    break;
                }
                beforeWrap = false;
                c = 0;
                continue;
            }

            const auto head = readHead (slot, c);

            if (head.samplePosition == wrapMarkerPosition && head.size == 0)
            {
                if (! beforeWrap)
                {
                    markCorrupt (c, 0);
                    break;
                }
                beforeWrap = false;
                c = 0;
                continue;
            }

            const int size = head.size;

            if (size == 0 || size > maxMessageBytes || c + recordHeadBytes + size > limit)
            {
                markCorrupt (c, size);
                break;
            }

            onRecord (slot.ring + c + recordHeadBytes, size, head.samplePosition);
            c += recordHeadBytes + size;
        }

        return result;
    }

    /** Records between r and w that a drop throws away (a corrupt stretch counts as one). */
    int countPendingRecords (const RegistrySlot& slot, int r, int w) noexcept
    {
        if (! isValidRingPosition (r) || r == w)
            return 0;

        int count = 0;
        const auto walk = walkRecords (slot, r, w, [&count] (const std::uint8_t*, int, std::int32_t) { ++count; });
        return count + walk.numUnreadable;
    }
}

SlotRing::WriteResult SlotRing::write (RegistrySlot& slot, const juce::MidiBuffer& events) noexcept
{
    WriteResult result;

    auto w = __atomic_load_n (&slot.writePos, __ATOMIC_ACQUIRE);
    auto r = __atomic_load_n (&slot.readPos, __ATOMIC_ACQUIRE);

    if (! isValidRingPosition (w))
    {
        // Start again at 0; what the reader would find between its position and ours is stale,
        // so it is asked to drop it. Raised before our new position is published.
        w = 0;
        __atomic_store_n (&slot.resyncRequest, std::uint8_t (1), __ATOMIC_RELEASE);
    }

    // A damaged readPos makes the reader skip to writePos; until then nothing it could read is
    // ours to protect.
    if (! isValidRingPosition (r))
        r = w;

    bool full = false;
    int index = -1;

    for (const auto event : events)
    {
        ++index;
        const auto numBytes = event.numBytes;

        if (full || numBytes < 1 || numBytes > maxMessageBytes)
        {
            ++result.numDropped;
            continue;
        }

        const auto recordBytes = recordHeadBytes + numBytes;
        int at = w;

        // The unread bytes run from r to w (w >= r) or from r to the end and on from 0 to w.
        // A position equal to r means an empty ring, so the writer never lands on r from behind.
        if (w >= r)
        {
            if (w + recordBytes > ringBytes)
                at = recordBytes < r ? 0 : -1;
        }
        else if (w + recordBytes >= r)
        {
            at = -1;
        }

        if (at < 0)
        {
            // Nothing after a dropped event may arrive before it: drop the rest of the block.
            full = true;
            result.firstFullIndex = index;
            ++result.numDropped;
            continue;
        }

        if (at == 0 && w != 0 && w + recordHeadBytes <= ringBytes)
            writeHead (slot, w, wrapMarkerPosition, 0);

        writeHead (slot, at, event.samplePosition, numBytes);
        std::memcpy (slot.ring + at + recordHeadBytes, event.data, (size_t) numBytes);
        w = at + recordBytes;
        ++result.numWritten;
    }

    __atomic_store_n (&slot.writePos, w, __ATOMIC_RELEASE);
    return result;
}

SlotRing::ReadResult SlotRing::read (RegistrySlot& slot, juce::MidiBuffer& out) noexcept
{
    ReadResult result;

    const auto w = __atomic_load_n (&slot.writePos, __ATOMIC_ACQUIRE);

    if (! isValidRingPosition (w))
    {
        // Only the writer can mend it (it starts again at 0); drop what it left once it has.
        __atomic_store_n (&slot.resyncRequest, std::uint8_t (1), __ATOMIC_RELEASE);
        return result;
    }

    if (__atomic_exchange_n (&slot.resyncRequest, std::uint8_t (0), __ATOMIC_ACQ_REL) != 0)
    {
        result.numDiscarded = countPendingRecords (slot, __atomic_load_n (&slot.readPos, __ATOMIC_RELAXED), w);
        publishReadPosition (slot, w);
        return result;
    }

    const auto r = __atomic_load_n (&slot.readPos, __ATOMIC_RELAXED);

    if (! isValidRingPosition (r))
    {
        publishReadPosition (slot, w);
        result.consumed = result.corrupt = true;
        result.corruptPosition = r;
        return result;
    }

    if (r == w)
        return result;

    // Each of the writer's blocks is one sorted run, and a read that finds several (the reader
    // was stalled, or the writer ran ahead) must not interleave them: a later block's note-off
    // placed before an earlier block's note-on would leave the note sounding. So a record never
    // lands before the one read ahead of it; in the usual read of one block nothing moves, and
    // each record lands at the buffer's end without addEvent's walk.
    auto lastPosition = lastMidiEventPosition (out);
    auto floorPosition = std::numeric_limits<std::int32_t>::lowest();

    const auto walk = walkRecords (slot, r, w, [&] (const std::uint8_t* bytes, int size, std::int32_t samplePosition) {
        floorPosition = juce::jmax (floorPosition, samplePosition);
        addMidiEventTracked (out, bytes, size, floorPosition, lastPosition);
        ++result.numRead;
    });

    if (walk.corrupt)
    {
        result.corrupt = true;
        result.corruptPosition = walk.corruptPosition;
        result.corruptSize = walk.corruptSize;
        result.numDiscarded = walk.numUnreadable;
    }

    // On corruption everything unread is dropped: the reader skips to w either way.
    publishReadPosition (slot, w);
    result.consumed = true;
    return result;
}

bool SlotRing::dropPending (RegistrySlot& slot, int* numDropped) noexcept
{
    __atomic_store_n (&slot.resyncRequest, std::uint8_t (0), __ATOMIC_RELEASE);

    const auto w = __atomic_load_n (&slot.writePos, __ATOMIC_ACQUIRE);

    if (! isValidRingPosition (w))
    {
        __atomic_store_n (&slot.resyncRequest, std::uint8_t (1), __ATOMIC_RELEASE);
        return false;
    }

    if (numDropped != nullptr)
        *numDropped = countPendingRecords (slot, __atomic_load_n (&slot.readPos, __ATOMIC_RELAXED), w);

    publishReadPosition (slot, w);
    return true;
}
