#pragma once

#include "registry/RegistryLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The MIDI path through one slot's ring: one writer (a generator's audio thread) and one reader
    (the owning receiver's audio thread), possibly in two processes.

    Records {samplePosition, size, bytes} never wrap; the marker {-1, 0} sends the reader to 0,
    and where fewer than 6 bytes remain the reader wraps without one. The writer publishes a
    call's records with a release store of writePos and keeps clear of the unread bytes: it loads
    readPos (acquire) and writes only what fits before it; the first event that does not fit and
    every later one of the call are dropped. An empty ring has writePos == readPos, so the writer
    always leaves at least one byte free.

    Both positions are checked against 0..4096 on every load. A damaged writePos makes the writer
    start again at 0 and the reader wait (via the slot's resync byte) until it is valid again; a
    damaged readPos makes the reader skip to writePos. The reader's walk crosses the ring's end at
    most once; a walk that would need more, a record of size 0 or above 256, or one reaching past
    the end is a corrupt ring, and the reader skips to writePos.

    Stateless: everything lives in the slot. No lock, no allocation (given a reserved output
    buffer), no system call. Writer functions on the writer's thread only, reader functions on the
    reader's thread only.
*/
class SlotRing
{
public:
    struct WriteResult
    {
        int numWritten = 0;
        int numDropped = 0;        // no room before the reader, or longer than 256 bytes
        int firstFullIndex = -1;   // the buffer index of the first event that found no room; it and all after it were dropped
    };

    /** Writer: appends the block's events in buffer order and publishes them. */
    static WriteResult write (registry::RegistrySlot& slot, const juce::MidiBuffer& events) noexcept;

    struct ReadResult
    {
        bool consumed = false;     // records were taken or skipped; readStamp was updated
        bool corrupt = false;      // a corrupt record or a damaged position was skipped
        int corruptPosition = 0;   // just past the corrupt record's head (its start + 6)
        int corruptSize = 0;       // the corrupt record's size field
        int numRead = 0;           // records appended to `out`
        int numDiscarded = 0;      // records thrown away: pending at a resync, or the corrupt one
    };

    /** Reader: appends every published record not read yet to `out` and moves readPos past it.
        Records keep the order they were written in: one whose position is below that of the
        record before it (the start of a later block of the writer) is placed at that position. */
    static ReadResult read (registry::RegistrySlot& slot, juce::MidiBuffer& out) noexcept;

    /** Reader: drops everything published so far (readPos = writePos, readStamp = writeStamp).
        False when writePos is damaged, in which case the drop waits for the next read.
        `numDropped`, when given, receives the number of records thrown away. */
    static bool dropPending (registry::RegistrySlot& slot, int* numDropped = nullptr) noexcept;
};
