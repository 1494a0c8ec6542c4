/*
 * Implements one client's view of the shared slots. Ownership changes run under LockGuard, recount
 * the header's count and bump its version, while MIDI writes and reads take no lock and rely on
 * atomics, the writer claim and the ring positions. WriteMidi claims the slot, pays owed note-offs
 * and then writes the block; ReadMidi and takeResetRequest empty the ring on the owner's side.
 * Both sides leave their counts and problems in the process-local SlotState, and flushDeferredLog
 * later turns the problems into log lines. If init fails, data stays null and slotAt yields null
 * for each slot.
 */
#include "registry/SharedRegistry.h"

#include "core/PluginLogger.h"
#include "platform/FileIO.h"
#include "platform/ProcessInfo.h"
#include "platform/ProductFolders.h"
#include "registry/RegistryFile.h"
#include "registry/SlotRing.h"
#include "registry/SlotText.h"
#include "registry/WriterClaim.h"

#include <chrono>
#include <thread>

using namespace registry;

namespace
{
    const char* const lockName = "MelvantaSharedReceiverRegistry";

    void log (const juce::String& message)
    {
        appendDebugLogLine ("[SharedRegistry] " + message);
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    // Monotonic, so a change of the system time neither stretches nor cuts waits and leases.
    // Heartbeats are compared between processes and use wall-clock time instead.
    juce::int64 steadyMs() noexcept
    {
        using namespace std::chrono;
        return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

    /** Unique among the clients of this machine: the process id in the high bits, a per-process
        counter in the low ten. Never 0, which means "no writer". */
    std::uint32_t makeWriterToken()
    {
        static std::atomic<std::uint32_t> counter { 0 };
        const auto pid = (std::uint32_t) platform::getCurrentProcessId();
        // Process 1234 gets 1263616 for its first client and 1263617 for the next. Shifting right
        // by ten gives the pid back, which releaseDeadWriter needs to check the process.
        const auto token = (pid << 10) | (counter.fetch_add (1) & 0x3ffu);
        return token != 0 ? token : 1u;
    }

    juce::String describeWriter (std::uint32_t token)
    {
        return "pid " + juce::String (token >> 10) + " client " + juce::String (token & 0x3ffu);
    }

    // Acquire pairs with the release half of exchange: whoever sees the new value also sees what
    // the storing thread wrote before it.
    template <typename T>
    T load (const T& field) noexcept { return __atomic_load_n (&field, __ATOMIC_ACQUIRE); }

    // Serves as a plain publishing store where the result is ignored. Where the old value is used,
    // as in takeResetRequest, just one caller can win the flag.
    template <typename T>
    T exchange (T& field, T value) noexcept { return __atomic_exchange_n (&field, value, __ATOMIC_ACQ_REL); }
}

//==============================================================================
struct SharedRegistry::SlotState
{
    WriterClaim claim;
    // Counts events lost after the claim was won. Those turned away earlier, because the slot was
    // inactive or held by another writer, go to unsentEvents.
    std::atomic<juce::int64> droppedEvents { 0 };
    // Counts calls, not events.
    std::atomic<juce::int64> refusedWrites { 0 };
    std::atomic<juce::int64> writtenEvents { 0 };
    std::atomic<juce::int64> unsentEvents { 0 };

    // Reader side.
    std::atomic<juce::int64> readEvents { 0 };
    // Also receives what discardReadEvents moves over from readEvents, so the sum of the two stays
    // the same when a caller throws away events it has read.
    std::atomic<juce::int64> discardedEvents { 0 };

    // Writer side: note-offs that flow control dropped, one bit per channel and key. Owed to
    // the receiver, which would otherwise hold the note; writer thread only.
    std::array<std::uint64_t, 16 * 128 / 64> owedNoteOffs {};
    // Lets a block with no debt skip the scan of all 2048 bits.
    bool isOwingNoteOffs = false;

    // The owner's view of the slot's writer, for releaseDeadWriter.
    std::atomic<std::uint32_t> watchedWriter { 0 };
    std::atomic<juce::int64> watchedStamp { 0 };
    // A steadyMs time: when this client last noticed a change of the watched token or stamp.
    std::atomic<juce::int64> watchedSinceMs { 0 };

    // Waiting for flushDeferredLog.
    std::atomic<juce::int64> droppedSinceReport { 0 };
    std::atomic<int> corruptionsToReport { 0 };
    std::atomic<int> corruptPosition { 0 };
    std::atomic<int> corruptSize { 0 };
};

/** The client's own mutex (one client serves several threads, and the lock object is not
    thread-safe), then the inter-process lock; both waits bounded. */
class SharedRegistry::LockGuard
{
public:
    // Each of the two waits has its own lockTimeoutMs, so construction can take about twice that.
    // Callers must test isLocked, since after a failure nothing is held and the shared state must
    // not be changed.
    explicit LockGuard (SharedRegistry& r) : owner (r)
    {
        // Polled rather than a timed wait: the holders keep it for microseconds, and a timed
        // mutex's clock-based lock is invisible to the thread sanitizer.
        const auto end = steadyMs() + lockTimeoutMs;
        while (! owner.clientMutex.try_lock())
        {
            if (steadyMs() >= end)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        if (! owner.lock.enter (lockTimeoutMs))
        {
            // Given back by hand, because locked is still false and the destructor will release
            // nothing.
            owner.clientMutex.unlock();
            return;
        }

        locked = true;
    }

    ~LockGuard()
    {
        if (locked)
        {
            // Released in reverse order: the lock object must not be touched any more once another
            // thread can get clientMutex.
            owner.lock.exit();
            owner.clientMutex.unlock();
        }
    }

    bool isLocked() const noexcept { return locked; }

private:
    SharedRegistry& owner;
    bool locked = false;
};

//==============================================================================
SharedRegistry::SharedRegistry()
    : lock (lockName),
      writerToken (makeWriterToken()),
      slotStates (std::make_unique<std::array<SlotState, numSlots>>())
{
    // A full table is 2048 note-offs. At 9 bytes each in a juce::MidiBuffer, 6 of head and 3 of
    // message, that makes 18432 bytes, within the 32768 asked for here.
    owedScratch.ensureSize (16 * 128 * 16);   // every channel and key, so that the audio thread never grows it
    init();
}

// Slot ownership is not given up here. A slot still registered stays active until unregisterSlot,
// a cleanup or a hard reset frees it.
SharedRegistry::~SharedRegistry()
{
    // Must come before the mapping goes, since the claims live in the file. A claim left behind
    // would make the next writer wait out the lease.
    for (int i = 0; i < numSlots; ++i)
        releaseWriter (i);

    flushDeferredLog();
    data = nullptr;
    mappedFile.reset();
}

void SharedRegistry::init()
{
    // Held from preparing the file until it is mapped, so that no other client can resize or zero
    // it between the two steps.
    const LockGuard guard (*this);
    if (! guard.isLocked())
    {
        log ("INIT failed: could not acquire registry lock");
        return;
    }

    const auto file = getRegistryFile();
    log ("INIT begin -> file=" + quoted (file.getFullPathName()));

    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
    {
        log ("INIT failed: createDirectory error=" + quoted (created.getErrorMessage()));
        return;
    }

    const auto prepared = RegistryFile::prepare (file);

    switch (prepared.outcome)
    {
        case RegistryFile::Outcome::cannotOpen:
            log ("INIT failed: could not create registry file");
            return;
        case RegistryFile::Outcome::cannotWrite:
            log ("INIT failed: could not initialize registry file");
            return;
        // Mapping goes on as usual, but the former registrations are gone. Their owners get false
        // from heartbeat and have to register again.
        case RegistryFile::Outcome::repaired:
            log ("INIT repaired registry file in place: size was " + juce::String (prepared.previousSizeBytes)
                 + " bytes, now " + juce::String (fileBytes) + " zero bytes");
            break;
        case RegistryFile::Outcome::created:
            log ("INIT created registry file with " + juce::String (fileBytes) + " zero bytes");
            break;
        case RegistryFile::Outcome::unchanged:
            break;
    }

    // The false asks for a non-exclusive mapping: each process has to see what the others write.
    auto mapping = std::make_unique<juce::MemoryMappedFile> (file, juce::MemoryMappedFile::readWrite, false);

    // The size is checked because slotOf computes addresses without a bounds check; the last slot
    // ends at 16840 + 4208 = 21048, exactly the end of the file.
    if (mapping->getData() != nullptr && mapping->getSize() == (size_t) fileBytes)
    {
        mappedFile = std::move (mapping);
        data = static_cast<std::uint8_t*> (mappedFile->getData());
        log ("INIT mapped successfully -> " + describe());
    }
    else
    {
        log ("INIT failed: map returned null for file=" + quoted (file.getFullPathName()));
    }
}

juce::File SharedRegistry::getRegistryFile()
{
    return platform::getProductFolder().getChildFile ("receivers.dat");
}

juce::File SharedRegistry::getPidFilePath (int slot)
{
    return getRegistryFile().getSiblingFile ("slot_" + juce::String (slot) + ".pid");
}

// Guards the calls that take a slot number: -1, 5 or a missing mapping gives null, where slotOf
// would compute an address regardless.
RegistrySlot* SharedRegistry::slotAt (int slot) const noexcept
{
    if (data == nullptr || slot < 0 || slot >= numSlots)
        return nullptr;
    return &slotOf (data, slot);
}

//==============================================================================
bool SharedRegistry::WriteMidi (int slot, const juce::MidiBuffer& events, juce::int64 stamp)
{
    auto* s = slotAt (slot);
    if (s == nullptr)
        return false;

    auto& state = (*slotStates)[(size_t) slot];

    // Tested before the claim, so a slot seen without an owner is not claimed and its ring does
    // not fill up with events nobody reads.
    if (load (s->active) == 0)
    {
        state.unsentEvents.fetch_add (events.getNumEvents(), std::memory_order_relaxed);
        return false;
    }

    // Asked anew for each block, since another writer, releaseDeadWriter or hardReset may have
    // ended the claim since the last one.
    const auto claim = state.claim.acquire (*s, writerToken, steadyMs(), writerLeaseMs);

    // The writer before us stopped writing without letting go (it crashed, say): what it left
    // sounding would never get its note-offs, so the owner is asked to silence the slot.
    if (claim == WriterClaim::Result::tookOver)
        exchange (s->resetRequest, std::uint8_t (1));

    if (claim == WriterClaim::Result::refused)
    {
        state.refusedWrites.fetch_add (1, std::memory_order_relaxed);
        state.unsentEvents.fetch_add (events.getNumEvents(), std::memory_order_relaxed);
        return false;
    }

    // Stored before the ring is tried, so it moves even when the block is empty or gets dropped.
    // This is the sign of life that releaseDeadWriter watches, and a repeated value looks like
    // silence.
    exchange (s->writeStamp, (std::int64_t) stamp);

    // Note-offs dropped before go first: a receiver that missed one holds its note for good.
    if (state.isOwingNoteOffs && ! writeOwedNoteOffs (*s, state))
    {
        // Still no room: this block waits behind them, so nothing overtakes what was dropped.
        owe (state, events, 0);
        // Only the note-offs of this block survive, as bits; its other events are lost. All of
        // them count as dropped, and an owed note-off counts as written as well once it is paid.
        state.droppedEvents.fetch_add (events.getNumEvents(), std::memory_order_relaxed);
        state.droppedSinceReport.fetch_add (events.getNumEvents(), std::memory_order_release);
        return true;
    }

    const auto written = SlotRing::write (*s, events);
    state.writtenEvents.fetch_add (written.numWritten, std::memory_order_relaxed);
    // From the first event that found the ring full, the note-offs become a debt. In a block of
    // ten events with index 6, those among events 6 to 9 are owed.
    if (written.firstFullIndex >= 0)
        owe (state, events, written.firstFullIndex);

    if (written.numDropped > 0)
    {
        state.droppedEvents.fetch_add (written.numDropped, std::memory_order_relaxed);
        // Release pairs with the acquire in flushDeferredLog, so the total it prints already
        // includes these events.
        state.droppedSinceReport.fetch_add (written.numDropped, std::memory_order_release);
    }

    // True means that the claim was held, not that everything fitted. Losses show only in the
    // counts.
    return true;
}

// Repeated note-offs for one channel and key share a bit, so the debt is bounded at 2048 messages
// however long the receiver stays behind.
void SharedRegistry::owe (SlotState& state, const juce::MidiBuffer& events, int fromIndex) noexcept
{
    int index = 0;
    for (const auto event : events)
    {
        // The increment sits in the first operand so that each event is counted, including those
        // skipped for their size.
        if (index++ < fromIndex || event.numBytes != 3)
            continue;
        // The note-offs a generator writes; a note-on of velocity 0 stays what it was written as.
        if ((event.data[0] & 0xf0) == 0x80)
        {
            // Bytes 0x82 0x3C, channel index 2 and key 60, give bit 2 * 128 + 60 = 316, which is
            // bit 60 of word 4.
            const auto bit = (event.data[0] & 0x0f) * 128 + (event.data[1] & 0x7f);
            state.owedNoteOffs[(size_t) (bit / 64)] |= std::uint64_t (1) << (bit % 64);
            state.isOwingNoteOffs = true;
        }
    }
}

// Rebuilds a note-off for each set bit, in order of channel and key, and tries to write them all.
// Velocity and position were not kept, so both are 0. Returns true once nothing is owed.
bool SharedRegistry::writeOwedNoteOffs (registry::RegistrySlot& s, SlotState& state) noexcept
{
    owedScratch.clear();
    for (int bit = 0; bit < 16 * 128; ++bit)
        if ((state.owedNoteOffs[(size_t) (bit / 64)] >> (bit % 64)) & 1)
        {
            // The reverse of the packing in owe: bit 316 becomes 0x82 and key 60 again.
            const juce::uint8 noteOff[] = { (juce::uint8) (0x80 | (bit / 128)), (juce::uint8) (bit % 128), 0 };
            owedScratch.addEvent (noteOff, 3, 0);
        }

    const auto written = SlotRing::write (s, owedScratch);
    state.writtenEvents.fetch_add (written.numWritten, std::memory_order_relaxed);

    // They went in order: the first numWritten are paid.
    int index = 0;
    for (const auto event : owedScratch)
    {
        if (index++ >= written.numWritten)
            break;
        const auto bit = (event.data[0] & 0x0f) * 128 + event.data[1];
        state.owedNoteOffs[(size_t) (bit / 64)] &= ~(std::uint64_t (1) << (bit % 64));
    }

    // After a partial write the remaining bits wait for the next call, and the false result makes
    // WriteMidi hold its block back.
    state.isOwingNoteOffs = written.numDropped > 0;
    return ! state.isOwingNoteOffs;
}

void SharedRegistry::releaseWriter (int slot) noexcept
{
    if (auto* s = slotAt (slot))
        WriterClaim::release (*s, writerToken);
}

bool SharedRegistry::isWriterOf (int slot) const noexcept
{
    const auto* s = slotAt (slot);
    return s != nullptr && WriterClaim::isHeldBy (*s, writerToken);
}

// Only raises a flag; the silencing is up to the owner once takeResetRequest returns true.
// Requests raised before then merge into one.
void SharedRegistry::requestReset (int slot) noexcept
{
    if (auto* s = slotAt (slot))
        exchange (s->resetRequest, std::uint8_t (1));
}

// Works across calls: one records the token and stamp, and a later one must find both unchanged
// for writerLeaseMs before the process is checked. Any change restarts the wait. True means that
// this call freed the claim.
bool SharedRegistry::releaseDeadWriter (int slot)
{
    auto* s = slotAt (slot);
    if (s == nullptr || load (s->active) == 0)
        return false;

    auto& state = (*slotStates)[(size_t) slot];
    const auto token = load (s->writerToken);
    const auto stamp = (juce::int64) load (s->writeStamp);
    const auto now = steadyMs();

    if (token != state.watchedWriter.load() || stamp != state.watchedStamp.load())
    {
        state.watchedWriter.store (token);
        state.watchedStamp.store (stamp);
        state.watchedSinceMs.store (now);
        return false;
    }

    // A writer in another pid namespace may look dead; one that also wrote nothing for the
    // lease has lost its claim to any other writer already.
    if (token == 0 || now - state.watchedSinceMs.load() < writerLeaseMs || platform::isProcessAlive ((int) (token >> 10)))
        return false;

    // The swap succeeds only if the claim is still the one examined. A writer that took over in
    // the meantime keeps it, and the slot is not reset.
    auto expected = token;
    if (! __atomic_compare_exchange_n (&s->writerToken, &expected, 0u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return false;

    requestReset (slot);
    // Matches the cleared token field, so the next writer to claim the slot shows up as a change
    // and gets a full lease.
    state.watchedWriter.store (0);
    log ("WRITER " + describeWriter (token) + " of slot=" + juce::String (slot)
         + " is gone; its claim is freed and the slot reset, so that nothing it sounded hangs");
    return true;
}

// Takes no lock, so it need not wait for a process that holds it. Inactive slots are passed over,
// and the version moves even if no slot was active.
void SharedRegistry::panic() noexcept
{
    if (data == nullptr)
        return;

    for (int i = 0; i < numSlots; ++i)
        if (load (slotOf (data, i).active) == 1)
            requestReset (i);

    __atomic_fetch_add (&headerOf (data).version, 1, __ATOMIC_ACQ_REL);
}

// Like the other counters, this covers only what this client did since it was constructed; other
// processes keep their own.
juce::int64 SharedRegistry::getNumDroppedEvents (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? (*slotStates)[(size_t) slot].droppedEvents.load() : 0;
}

juce::int64 SharedRegistry::getNumRefusedWrites (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? (*slotStates)[(size_t) slot].refusedWrites.load() : 0;
}

// The counters are loaded one by one, so while events flow they may not belong to the same moment.
SharedRegistry::EventCounts SharedRegistry::getEventCounts (int slot) const noexcept
{
    EventCounts counts;
    if (slot >= 0 && slot < numSlots)
    {
        const auto& state = (*slotStates)[(size_t) slot];
        counts.written = state.writtenEvents.load();
        counts.dropped = state.droppedEvents.load();
        counts.unsent = state.unsentEvents.load();
        counts.read = state.readEvents.load();
        counts.discarded = state.discardedEvents.load();
    }
    return counts;
}

juce::int64 SharedRegistry::getWriteStamp (int slot) const noexcept
{
    const auto* s = slotAt (slot);
    return s != nullptr ? load (s->writeStamp) : 0;
}

// Set against getWriteStamp, this shows how far the owner's reading lags. 0 stands for no slot as
// well as for one just registered.
juce::int64 SharedRegistry::getReadStamp (int slot) const noexcept
{
    const auto* s = slotAt (slot);
    return s != nullptr ? load (s->readStamp) : 0;
}

//==============================================================================
juce::Array<ReceiverInfo> SharedRegistry::getReceivers() const
{
    // Read without the lock, so this is a snapshot: a slot may be renamed, released or claimed
    // again while the list is built or after it is returned.
    juce::Array<ReceiverInfo> receivers;

    for (int i = 0; i < numSlots && data != nullptr; ++i)
    {
        const auto& s = slotOf (data, i);
        if (load (s.active) == 1)
            receivers.add ({ i, loadText (s.uuid, uuidBytes), loadText (s.name, nameBytes) });
    }

    return receivers;
}

// Gives the lowest active slot with this id, or -1. The lock is not held, so the slot can change
// hands right after the answer.
int SharedRegistry::findSlotByUuid (const juce::String& uuid) const
{
    for (int i = 0; i < numSlots && data != nullptr; ++i)
    {
        const auto& s = slotOf (data, i);
        if (load (s.active) == 1 && trimmedTextEquals (s.uuid, uuidBytes, uuid))
            return i;
    }

    return -1;
}

// An empty result means alive; any other text is both the verdict and the reason for the log. The
// heartbeat is tested first, then the pid file, then the process. The caller must have checked
// data and slot.
juce::String SharedRegistry::describeLiveness (int slot, juce::int64 nowMs) const
{
    const auto heartbeatMs = load (slotOf (data, slot).heartbeatMs);
    // A slot without a heartbeat has no age: it is reported with 0 ms and is stale all the same. A
    // heartbeat ahead of nowMs gives a negative age and passes as fresh.
    const auto ageMs = heartbeatMs <= 0 ? juce::int64 (0) : nowMs - heartbeatMs;

    if (heartbeatMs <= 0 || ageMs > heartbeatStaleMs)
        return "heartbeat-stale(" + juce::String (ageMs) + "ms)";

    const auto pidFile = getPidFilePath (slot);
    if (! pidFile.existsAsFile())
        return "pid-file-missing";

    // Text that is not a number becomes 0, which the test for pid > 0 turns down.
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    if (pid > 0 && platform::isProcessAlive (pid))
        return {};

    return "pid-dead-or-invalid(" + juce::String (pid) + ")";
}

// Needs the registry lock. The writer's claim stays as it is, and so do the header's count and
// version, which the caller has to update.
void SharedRegistry::releaseSlotLocked (int slot)
{
    // `active` is already 0: nobody reads or writes the ring any more, so its positions stay as
    // they are (the next owner drops what is left by its resync).
    auto& s = slotOf (data, slot);
    exchange (s.resetRequest, std::uint8_t (0));
    exchange (s.writeStamp, std::int64_t (0));
    exchange (s.readStamp, std::int64_t (0));
    exchange (s.heartbeatMs, std::int64_t (0));
    clearText (s.uuid, uuidBytes);
    clearText (s.name, nameBytes);
    getPidFilePath (slot).deleteFile();
}

// Judges slots of all processes. A live owner that was suspended past heartbeatStaleMs loses its
// slot too, and learns of it when its next heartbeat returns false.
void SharedRegistry::cleanupGhostSlots()
{
    if (data == nullptr)
        return;

    // Needs no lock, so the waiting reports get out even when the lock cannot be had below.
    flushDeferredLog();

    const LockGuard guard (*this);
    if (! guard.isLocked())
    {
        log ("CLEANUP skipped: could not acquire registry lock");
        return;
    }

    const auto nowMs = juce::Time::currentTimeMillis();
    int removed = 0;

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slotOf (data, i);
        if (load (s.active) != 1)
            continue;

        const auto reason = describeLiveness (i, nowMs);
        if (reason.isEmpty())
            continue;

        // The swap makes the release depend on the slot still being active, so a slot is cleaned
        // up and counted at most once.
        std::uint8_t expected = 1;
        if (__atomic_compare_exchange_n (&s.active, &expected, std::uint8_t (0), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        {
            releaseSlotLocked (i);
            ++removed;
            log ("CLEANUP removed ghost slot=" + juce::String (i) + ", reason=" + reason);
        }
    }

    auto& header = headerOf (data);

    // One version step covers however many slots were removed. A pass without changes leaves the
    // version alone, so nobody watching it is roused for nothing.
    if (removed > 0)
    {
        const auto count = countActiveSlots();
        exchange (header.count, (std::int32_t) count);
        const auto version = __atomic_add_fetch (&header.version, 1, __ATOMIC_ACQ_REL);
        log ("CLEANUP summary -> count=" + juce::String (count) + ", version=" + juce::String (version)
             + ", activeSlots=[" + describeActiveSlots() + "]");
    }
    else
    {
        log ("CLEANUP summary -> no changes, count=" + juce::String (load (header.count))
             + ", activeSlots=[" + describeActiveSlots() + "]");
    }
}

// Frees every slot with no test of liveness. Live owners find out through heartbeat and have to
// register again.
void SharedRegistry::hardReset (const juce::String& reason)
{
    if (data == nullptr)
        return;

    const LockGuard guard (*this);
    if (! guard.isLocked())
    {
        log ("HARD RESET skipped: could not acquire registry lock");
        return;
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slotOf (data, i);
        // Cleared before the id is wiped, so that readers without the lock stop treating the slot
        // as owned first.
        exchange (s.active, std::uint8_t (0));
        releaseSlotLocked (i);

        // Writer claims go too: a live writer takes its slot again at its next write.
        exchange (s.writerToken, std::uint32_t (0));
    }

    auto& header = headerOf (data);
    exchange (header.count, std::int32_t (0));
    const auto version = __atomic_add_fetch (&header.version, 1, __ATOMIC_ACQ_REL);

    log ("HARD RESET reason=" + reason + ", version=" + juce::String (version)
         + ", activeSlots=[" + describeActiveSlots() + "]");
}

juce::String SharedRegistry::describeActiveSlots() const
{
    if (data == nullptr)
        return "data=null";

    juce::StringArray items;

    for (int i = 0; i < numSlots; ++i)
    {
        const auto& s = slotOf (data, i);
        if (load (s.active) != 1)
            continue;

        auto name = loadText (s.name, nameBytes).trim();
        if (name.isEmpty())
            name = "<empty>";

        // An entry reads like #2:Bass:1a2b3c4d, with the id cut to its first eight characters.
        items.add ("#" + juce::String (i) + ":" + name + ":" + loadText (s.uuid, uuidBytes).trim().substring (0, 8));
    }

    return items.isEmpty() ? juce::String ("none") : items.joinIntoString (", ");
}

// Looks at receivers.dat and the pid file of each slot on disk, so keep it off the audio thread.
juce::String SharedRegistry::describe() const
{
    const auto file = getRegistryFile();
    juce::StringArray items;

    items.add ("registryFile=" + quoted (file.getFullPathName()));
    items.add (juce::String ("exists=") + (file.existsAsFile() ? "yes" : "no"));
    items.add ("size=" + juce::String (file.existsAsFile() ? file.getSize() : 0));
    items.add (juce::String ("mapped=") + (data != nullptr ? "yes" : "no"));

    if (data != nullptr)
    {
        items.add ("version=" + juce::String (getVersion()));
        items.add ("count=" + juce::String (getActiveCount()));
    }
    else
    {
        items.add ("version=n/a");
        items.add ("count=n/a");
    }

    items.add ("activeSlots=[" + describeActiveSlots() + "]");

    juce::StringArray pidItems;
    for (int i = 0; i < numSlots; ++i)
    {
        const auto pidFile = getPidFilePath (i);
        pidItems.add ("#" + juce::String (i) + "=" + (pidFile.existsAsFile() ? pidFile.loadFileAsString().trim() : juce::String ("missing")));
    }

    items.add ("pidFiles=[" + pidItems.joinIntoString (", ") + "]");
    return items.joinIntoString (", ");
}

int SharedRegistry::getVersion() const noexcept
{
    return data != nullptr ? load (headerOf (data).version) : 0;
}

// The stored figure, not a recount, so it can briefly trail the active flags during a change.
int SharedRegistry::getActiveCount() const noexcept
{
    return data != nullptr ? load (headerOf (data).count) : 0;
}

// Called from heartbeat, cleanupGhostSlots and the destructor. The exchanges with 0 empty what
// they report, so two threads flushing at once do not log the same drops twice.
void SharedRegistry::flushDeferredLog()
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& state = (*slotStates)[(size_t) i];
        const auto slotText = juce::String (i);

        if (const auto previous = state.claim.takeTakeOverToReport())
            log ("WRITE took over slot=" + slotText + " from writer " + describeWriter (previous)
                 + ", which had not written for " + juce::String (writerLeaseMs) + " ms");

        if (const auto holder = state.claim.takeRefusalToReport())
            log ("WRITE refused slot=" + slotText + ": the slot is written by another generator (writer "
                 + describeWriter (holder) + "); this client's events for it are dropped");

        if (const auto dropped = state.droppedSinceReport.exchange (0, std::memory_order_acquire))
            log ("WRITE dropped " + juce::String (dropped) + " events for slot=" + slotText
                 + " (receiver behind or message too long), total=" + juce::String (state.droppedEvents.load()));

        if (const auto corruptions = state.corruptionsToReport.exchange (0, std::memory_order_acquire))
        {
            appendDebugLogLine ("[ReadMidi] CORRUPTED at readPos=" + juce::String (state.corruptPosition.load (std::memory_order_relaxed))
                                + " msgSize=" + juce::String (state.corruptSize.load (std::memory_order_relaxed))
                                + " -- bailing to writePos");
            // Position and size are overwritten by each corruption, so the line above describes
            // the latest one and this one gives the number.
            if (corruptions > 1)
                appendDebugLogLine ("[ReadMidi] slot=" + slotText + " was corrupt " + juce::String (corruptions)
                                    + " times since the last report");
        }
    }
}

//==============================================================================
int SharedRegistry::registerSlot (const juce::String& name, const juce::String& uuid, bool quiet)
{
    if (data == nullptr)
    {
        log ("REGISTER failed: shared data is null");
        return -1;
    }

    if (uuid.trim().isEmpty())
    {
        log ("REGISTER failed: empty uuid");
        return -1;
    }

    // Search and claim share one lock. Otherwise two registrations under the same id could miss
    // each other and take two slots.
    const LockGuard guard (*this);
    if (! guard.isLocked())
    {
        log ("REGISTER failed: could not acquire registry lock");
        return -1;
    }

    // The common end of both ways to get a slot. It expects the slot to be active with its id
    // stored, and the lock to be held.
    auto finishClaim = [&] (int slot, const juce::String& what) {
        auto& s = slotOf (data, slot);
        storeText (s.name, nameBytes, name);

        // A reset aimed at the previous registration no longer applies; the resync below deals
        // with what is left in the ring.
        exchange (s.resetRequest, std::uint8_t (0));
        exchange (s.writeStamp, std::int64_t (0));
        exchange (s.readStamp, std::int64_t (0));
        // Set before the lock is released: a cleanup elsewhere would take a heartbeat of 0 for a
        // ghost and free the new slot at once.
        exchange (s.heartbeatMs, (std::int64_t) juce::Time::currentTimeMillis());

        // The positions belong to the writer and the reader; the owner's next read drops
        // whatever was written for a previous registration.
        exchange (s.resyncRequest, std::uint8_t (1));

        // Under the lock for the same reason, since a missing pid file also marks a ghost.
        writePidFile (slot);

        auto& header = headerOf (data);
        // Recounted rather than incremented, so a count that was off is put right by the next
        // change.
        const auto count = countActiveSlots();
        exchange (header.count, (std::int32_t) count);
        // Moves after id, name and count, so whoever sees the new version finds them in place.
        const auto version = __atomic_add_fetch (&header.version, 1, __ATOMIC_ACQ_REL);

        log (what + juce::String (slot) + ", name=" + quoted (loadText (s.name, nameBytes).trim())
             + ", uuid=" + uuid + ", count=" + juce::String (count) + ", version=" + juce::String (version)
             + ", activeSlots=[" + describeActiveSlots() + "]");
        return slot;
    };

    // The id is looked up first, so registering again keeps the slot number and uses no second
    // slot. A live slot with this id is reused without question; the caller must know the id is
    // its own.
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& s = slotOf (data, i);
        if (load (s.active) == 1 && trimmedTextEquals (s.uuid, uuidBytes, uuid))
            return finishClaim (i, "REGISTER reused slot=");
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slotOf (data, i);
        std::uint8_t expected = 0;
        if (__atomic_compare_exchange_n (&s.active, &expected, std::uint8_t (1), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        {
            // The release wiped the former id, so a reader without the lock that gets here early
            // sees an active slot with no id, not the previous owner's.
            storeText (s.uuid, uuidBytes, uuid);
            return finishClaim (i, "REGISTER slot=");
        }
    }

    // quiet suppresses this line alone, which suits a caller that keeps retrying while all slots
    // are taken. Other failures are logged regardless.
    if (! quiet)
        log ("REGISTER failed: no free slots (count=" + juce::String (getActiveCount())
             + ", activeSlots=[" + describeActiveSlots() + "])");

    return -1;
}

// Tests that the slot is owned, not by whom, so the caller must know that it is still its own.
bool SharedRegistry::setSlotName (int slot, const juce::String& name)
{
    if (slotAt (slot) == nullptr)
        return false;

    const LockGuard guard (*this);
    if (! guard.isLocked())
        return false;

    auto& s = slotOf (data, slot);
    if (load (s.active) != 1)
        return false;

    storeText (s.name, nameBytes, name);
    __atomic_fetch_add (&headerOf (data).version, 1, __ATOMIC_ACQ_REL);
    return true;
}

// With an id, a slot that has passed to another owner is left alone. An empty id skips that test
// and frees the slot whoever holds it.
bool SharedRegistry::unregisterSlot (int slot, const juce::String& uuid)
{
    if (slotAt (slot) == nullptr)
        return false;

    const LockGuard guard (*this);
    if (! guard.isLocked())
        return false;

    auto& s = slotOf (data, slot);

    if (uuid.isNotEmpty() && ! (load (s.active) == 1 && trimmedTextEquals (s.uuid, uuidBytes, uuid)))
    {
        log ("UNREGISTER skipped slot=" + juce::String (slot) + " because uuid no longer matches");
        return false;
    }

    // The old value tells whether there was anything to free; for a free slot neither count nor
    // version changes.
    if (exchange (s.active, std::uint8_t (0)) == 0)
        return false;

    releaseSlotLocked (slot);

    auto& header = headerOf (data);
    const auto count = countActiveSlots();
    exchange (header.count, (std::int32_t) count);
    const auto version = __atomic_add_fetch (&header.version, 1, __ATOMIC_ACQ_REL);

    log ("UNREGISTER slot=" + juce::String (slot) + ", count=" + juce::String (count) + ", version="
         + juce::String (version) + ", activeSlots=[" + describeActiveSlots() + "]");
    return true;
}

// False means that the slot is lost or that the lock was not had in time; isOwnedBy tells the two
// apart.
bool SharedRegistry::heartbeat (int slot, const juce::String& uuid)
{
    flushDeferredLog();

    // Asked first without the lock, so a lost slot is reported without waiting.
    if (! isOwnedBy (slot, uuid))
        return false;

    const LockGuard guard (*this);
    // Asked again because a cleanup may have freed the slot before the lock was had; the heartbeat
    // would then go to a free slot or keep a stranger's alive.
    if (! guard.isLocked() || ! isOwnedBy (slot, uuid))
        return false;

    exchange (slotOf (data, slot).heartbeatMs, (std::int64_t) juce::Time::currentTimeMillis());

    // Puts back a pid file that has disappeared, before a cleanup takes this live slot for a
    // ghost.
    if (! getPidFilePath (slot).existsAsFile())
        writePidFile (slot);

    return true;
}

// Takes no lock, so the answer may be outdated on return. Code that goes on to change the slot
// must ask again under the lock.
bool SharedRegistry::isOwnedBy (int slot, const juce::String& uuid) const noexcept
{
    const auto* s = slotAt (slot);
    return s != nullptr && load (s->active) == 1 && trimmedTextEquals (s->uuid, uuidBytes, uuid);
}

juce::int64 SharedRegistry::getHeartbeatMs (int slot) const noexcept
{
    const auto* s = slotAt (slot);
    return s != nullptr ? load (s->heartbeatMs) : 0;
}

// Called with the registry lock held. A half-written number could name the wrong process or none,
// hence the replacement in one step.
void SharedRegistry::writePidFile (int slot)
{
    const auto text = juce::String (platform::getCurrentProcessId());
    platform::replaceFileAtomically (getPidFilePath (slot), text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Exact only under the registry lock, which its callers hold; otherwise slots could change during
// the loop.
int SharedRegistry::countActiveSlots() const noexcept
{
    int count = 0;
    for (int i = 0; i < numSlots && data != nullptr; ++i)
        if (load (slotOf (data, i).active) != 0)
            ++count;
    return count;
}

// The flag is cleared before the ring is dropped, so a request raised during the drop stays for
// the next call. True tells the owner to silence the notes it holds.
bool SharedRegistry::takeResetRequest (int slot) noexcept
{
    auto* s = slotAt (slot);
    if (s == nullptr || exchange (s->resetRequest, std::uint8_t (0)) == 0)
        return false;

    int numDropped = 0;
    SlotRing::dropPending (*s, &numDropped);
    (*slotStates)[(size_t) slot].discardedEvents.fetch_add (numDropped, std::memory_order_relaxed);
    return true;
}

// Rebooks events that ReadMidi counted as read but the caller did not pass on: 10 read with 4
// discarded become 6 and 4.
void SharedRegistry::discardReadEvents (int slot, int numEvents) noexcept
{
    if (slot < 0 || slot >= numSlots || numEvents <= 0)
        return;

    auto& counts = (*slotStates)[(size_t) slot];
    counts.readEvents.fetch_sub (numEvents, std::memory_order_relaxed);
    counts.discardedEvents.fetch_add (numEvents, std::memory_order_relaxed);
}

bool SharedRegistry::ReadMidi (int slot, juce::MidiBuffer& out)
{
    // Only the slot's owner may call this: the ring allows one reader, and ownership is not
    // checked here.
    auto* s = slotAt (slot);
    if (s == nullptr)
        return false;

    const auto result = SlotRing::read (*s, out);

    auto& counts = (*slotStates)[(size_t) slot];
    counts.readEvents.fetch_add (result.numRead, std::memory_order_relaxed);
    counts.discardedEvents.fetch_add (result.numDiscarded, std::memory_order_relaxed);

    if (result.corrupt)
    {
        auto& state = (*slotStates)[(size_t) slot];
        state.corruptPosition.store (result.corruptPosition, std::memory_order_relaxed);
        state.corruptSize.store (result.corruptSize, std::memory_order_relaxed);
        // Raised last and with release, so that flushDeferredLog, once it sees the count, also
        // sees a position and size stored for it.
        state.corruptionsToReport.fetch_add (1, std::memory_order_release);
    }

    return result.consumed;
}
