#pragma once

#include "platform/NamedInterProcessLock.h"
#include "registry/RegistryLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

/** One registered receiver as the generator's views see it. */
struct ReceiverInfo
{
    int slotIndex = 0;
    juce::String uuid;   // the slot's id text as read (not trimmed)
    juce::String name;   // the slot's name text as read (not trimmed)
};

/** A client of receivers.dat, the file through which generators and receivers meet in whatever
    process they run. One class serves both plug-ins: the generator writes MIDI into a receiver's
    slot, the receiver claims a slot, keeps it alive and reads its MIDI back.

    Each client maps the file on its own (read-write, shared) and owns its own lock object on the
    inter-process lock "MelvantaSharedReceiverRegistry". Bookkeeping (claiming, naming, heartbeats,
    releasing, clean-up) takes that lock with a bounded wait; the MIDI path never does.

    The MIDI path of a slot has exactly one writer and one reader:
    - the writer is the client that holds the slot's writer claim (taken by compare-and-swap on the
      first write, kept alive by writing every block); another client's WriteMidi is refused;
    - only the writer moves writePos and only the reader moves readPos; everybody else asks for a
      reset through the slot's reset byte, on which the reader drops what is pending;
    - the writer writes only what fits before the reader's position and counts the rest as dropped.

    Audio-thread operations (WriteMidi, releaseWriter, ReadMidi, takeResetRequest, isOwnedBy,
    requestReset) never block, never allocate and never touch files. What they would have logged
    is kept in atomics and written by flushDeferredLog on a thread that may touch files.

    All log lines go through appendDebugLogLine with the prefix "[SharedRegistry] " (the reader's
    corruption lines with "[ReadMidi] "). Failures are reported by the result, never by exceptions.
*/
class SharedRegistry
{
public:
    /** Maps receivers.dat, creating it or bringing it to its size in place first. Message thread. */
    SharedRegistry();

    /** Gives up this client's writer claims, writes what is still deferred and unmaps. Releases no
        receiver slot. Message thread, with this client's audio thread stopped. */
    ~SharedRegistry();

    static constexpr int numSlots = registry::numSlots;

    /** receivers.dat in the product folder. Any thread. */
    static juce::File getRegistryFile();

    /** slot_<n>.pid next to receivers.dat. Any thread. */
    static juce::File getPidFilePath (int slot);

    /** True when the file is mapped; every operation of an unmapped client reports failure. */
    bool isMapped() const noexcept { return data != nullptr; }

    //==============================================================================
    // Generator side

    /** Writes the block's events into the slot's ring and stores `stamp` as its writeStamp.

        False, writing nothing, when unmapped, the slot is outside 0..4, the slot is free or
        another client holds the slot's writer claim (the refusal is logged later, once). True
        otherwise, also for an empty buffer or when events had to be dropped because the reader
        is behind; getNumDroppedEvents counts those. Messages longer than 256 bytes are dropped.
        Note-offs dropped for want of room are owed: they are written (at sample 0, ahead of the
        block's events, and counted as written) as soon as there is room again.
        Pass a counter that changes every block: an unchanging writeStamp lets the claim lapse.
        Taking over a lapsed claim also asks the owner for a reset (see requestReset).

        Generator audio thread only; no lock, no allocation, no system call. */
    bool WriteMidi (int slot, const juce::MidiBuffer& events, juce::int64 stamp);

    /** Gives up this client's writer claim on the slot, if it holds it. Call when routing to the
        slot stops. Generator audio thread (or any thread while that one does not write). */
    void releaseWriter (int slot) noexcept;

    /** True while this client holds the slot's writer claim. Any thread. */
    bool isWriterOf (int slot) const noexcept;

    /** Asks the slot's owner to silence what it has sounded and drop what is pending. Used when
        routing to the slot stops, on panic and before a fresh start. Any thread; no lock. */
    void requestReset (int slot) noexcept;

    /** requestReset for every owned slot, then one step of the change counter. Any thread. */
    void panic() noexcept;

    /** Events this client dropped on the slot because they did not fit or were too long. */
    juce::int64 getNumDroppedEvents (int slot) const noexcept;

    /** WriteMidi calls this client made on the slot that were refused because another client
        holds the writer claim. */
    juce::int64 getNumRefusedWrites (int slot) const noexcept;

    /** This client's running totals of events on the slot. Writer side: `written` into the ring,
        `dropped` by flow control or for length (as getNumDroppedEvents), `unsent` in WriteMidi
        calls that wrote nothing because the slot was free or written by another client. Reader
        side: `read` out of the ring and passed on, `discarded` by a reset (also when the reader
        held them for a later block), the resync after a claim or a corrupt record. Every event handed to WriteMidi is in exactly one of the writer's three;
        every event written is read or discarded by the slot's reader, or still pending. Any thread. */
    struct EventCounts
    {
        juce::int64 written = 0, dropped = 0, unsent = 0;
        juce::int64 read = 0, discarded = 0;
    };
    EventCounts getEventCounts (int slot) const noexcept;

    /** The slot's stamps: the writer's block counter at its latest write, and the value of it
        that the owner saw when it last consumed the ring. 0 when unmapped or out of range. */
    juce::int64 getWriteStamp (int slot) const noexcept;
    juce::int64 getReadStamp (int slot) const noexcept;

    /** One entry per owned slot in slot order; empty when unmapped. Message thread, no lock. */
    juce::Array<ReceiverInfo> getReceivers() const;

    /** The first owned slot whose trimmed id equals `uuid` exactly; -1 when none or unmapped. */
    int findSlotByUuid (const juce::String& uuid) const;

    /** Frees every owned slot whose owner is dead (stale heartbeat, missing pid file, dead
        process). Message thread; takes the lock. */
    void cleanupGhostSlots();

    /** Frees all five slots whatever their state; `reason` only goes into the log line. */
    void hardReset (const juce::String& reason);

    /** Diagnostic texts for log lines. Any thread, no lock. */
    juce::String describe() const;
    juce::String describeActiveSlots() const;

    /** The header's change counter and count (as recomputed by the last change). */
    int getVersion() const noexcept;
    int getActiveCount() const noexcept;

    /** Writes the log lines the audio-thread operations deferred (refused writes, dropped events,
        corrupt rings). Any thread but the audio thread; heartbeat, cleanupGhostSlots and the
        destructor call it too, so a generator calls it from a timer. */
    void flushDeferredLog();

    //==============================================================================
    // Receiver side

    /** Claims a slot for `uuid` (non-empty) named `name`, re-claiming one that already carries
        `uuid`. The slot index, or -1 when none is free or the client cannot work. `quiet` only
        suppresses the "no free slots" line. Registry or message thread; takes the lock. */
    int registerSlot (const juce::String& name, const juce::String& uuid, bool quiet);

    /** Renames an owned slot (at most 31 bytes, cut at a character boundary). Does not check
        whose slot it is. Takes the lock. */
    bool setSlotName (int slot, const juce::String& name);

    /** Releases the slot if it still carries `uuid` (any owner when `uuid` is empty); true only
        when an owned slot was released. Takes the lock. */
    bool unregisterSlot (int slot, const juce::String& uuid);

    /** Refreshes the slot's heartbeat and re-creates its pid file when missing; false when the
        slot is not owned by `uuid` or the lock fails. Registry thread; takes the lock. */
    bool heartbeat (int slot, const juce::String& uuid);

    /** True when mapped, the slot is owned and its trimmed id equals `uuid` (trimmed) exactly.
        Any thread including the audio thread: no lock, no allocation. */
    bool isOwnedBy (int slot, const juce::String& uuid) const noexcept;

    /** The slot's heartbeat in ms since 1970; 0 when free, unmapped or out of range. */
    juce::int64 getHeartbeatMs (int slot) const noexcept;

    /** Replaces slot_<slot>.pid with this process's id. Failures are ignored. Under the lock. */
    static void writePidFile (int slot);

    /** Slots whose active byte is not 0; 0 when unmapped. */
    int countActiveSlots() const noexcept;

    /** Frees the slot's writer claim when its holder's process is gone and its writeStamp has not
        moved for writerLeaseMs, and asks for a reset, so that the owner silences what a crashed
        generator left sounding. Call about once a second: the first call that sees a writer only
        starts watching it. True when it freed a claim. Receiver's registry thread; no lock. */
    bool releaseDeadWriter (int slot);

    /** Lowers the slot's reset byte; when it was raised, drops everything pending in the ring
        and returns true, so the caller silences what it has sounded. Receiver audio thread. */
    bool takeResetRequest (int slot) noexcept;

    /** Appends the slot's new records to `out` and returns whether it consumed anything (also
        when it skipped a corrupt ring). Records stay in the order they were written: several
        blocks of the writer read at once follow one another instead of interleaving. Reserve `out` beforehand (ensureSize) so that it never
        allocates. Does not test ownership. Receiver audio thread only. */
    bool ReadMidi (int slot, juce::MidiBuffer& out);

    /** Events that ReadMidi returned and the reader then threw away unsent (held for a later
        block when a reset came): counted as discarded instead of read. Receiver audio thread. */
    void discardReadEvents (int slot, int numEvents) noexcept;

    /** How long a writer claim survives without a change of writeStamp before another client
        may take it over (a generator that crashed, or stopped without releasing it). */
    static constexpr int writerLeaseMs = 2000;

    /** Longest wait for the inter-process lock; every locked operation gives up after it. */
    static constexpr int lockTimeoutMs = 2000;

    /** A heartbeat older than this marks an owned slot as dead for cleanupGhostSlots. */
    static constexpr int heartbeatStaleMs = 10000;

private:
    class LockGuard;
    struct SlotState;

    void init();
    registry::RegistrySlot* slotAt (int slot) const noexcept;
    void releaseSlotLocked (int slot);
    static void owe (SlotState& state, const juce::MidiBuffer& events, int fromIndex) noexcept;
    bool writeOwedNoteOffs (registry::RegistrySlot& slot, SlotState& state) noexcept;
    juce::String describeLiveness (int slot, juce::int64 nowMs) const;

    std::unique_ptr<juce::MemoryMappedFile> mappedFile;
    std::uint8_t* data = nullptr;

    // The named lock object is not thread-safe on its own, and one client serves several threads.
    std::mutex clientMutex;
    platform::NamedInterProcessLock lock;

    const std::uint32_t writerToken;
    std::unique_ptr<std::array<SlotState, registry::numSlots>> slotStates;
    juce::MidiBuffer owedScratch;   // writer thread only

    JUCE_DECLARE_NON_COPYABLE (SharedRegistry)
};
