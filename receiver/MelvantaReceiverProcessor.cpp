#include "receiver/MelvantaReceiverProcessor.h"

#include "core/MidiBufferAppend.h"
#include "core/OutsideText.h"
#include "core/PluginLogger.h"
#include "platform/ProcessInfo.h"
#include "receiver/MelvantaReceiverEditor.h"

#include <random>
#include <thread>

namespace
{
    constexpr const char* logPrefix = "[MelvantaReceiver] ";

    constexpr int heartbeatIntervalMs = 1000;
    constexpr int repairIntervalMs = 250;

    // A slot whose heartbeat is older than this belongs to nobody alive (the registry's own rule).
    constexpr juce::int64 heartbeatStaleMs = 10000;

    // Room for everything one read can return (the ring holds 4096 bytes of records, and a
    // buffer stores each event in the same number of bytes) and for events carried to later blocks.
    constexpr int incomingCapacityBytes = 8192;
    constexpr int carryCapacityBytes = 8192;
    constexpr int recordHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

    // No generator block is longer than this; a position further ahead is a damaged record.
    constexpr int maxCarrySamples = 65536;

    void log (const juce::String& message)
    {
        appendDebugLogLine (logPrefix + message);
    }

    /** 16 random bytes with the version-4 and variant bits set, as 32 lower-case hex digits. */
    juce::String makeReceiverId()
    {
        std::random_device device;
        juce::uint8 bytes[16];
        for (auto& b : bytes)
            b = (juce::uint8) (device() & 0xff);

        bytes[6] = (juce::uint8) ((bytes[6] & 0x0f) | 0x40);
        bytes[8] = (juce::uint8) ((bytes[8] & 0x3f) | 0x80);
        return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
    }

    /** A name the receiver gave itself rather than one the user chose: such a name follows the
        slot when the receiver has to claim another one. */
    bool isGenericName (const juce::String& name)
    {
        if (name.isEmpty() || name == "Disconnected")
            return true;

        for (int i = 0; i < SharedRegistry::numSlots; ++i)
            if (name == "Receiver " + juce::String (i + 1))
                return true;

        return false;
    }

    juce::String slotName (int slotIndex)
    {
        return slotIndex < 0 ? juce::String ("Disconnected") : "Receiver " + juce::String (slotIndex + 1);
    }

    /** The text that starts at `offset` and ends before the next 0 byte or at the end. */
    juce::String readText (const char* data, int size, int& offset)
    {
        const auto start = offset;
        while (offset < size && data[offset] != 0)
            ++offset;

        auto text = textFromOutsideBytes (data + start, offset - start);
        if (offset < size)
            ++offset;   // the terminator
        return text;
    }
}

MelvantaReceiverProcessor::MelvantaReceiverProcessor (PluginVariant v)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      juce::Thread ("MelvantaReceiverRegistryThread"),
      variant (v)
{
    incoming.ensureSize (incomingCapacityBytes);
    carried.ensureSize (carryCapacityBytes);
    carriedNext.ensureSize (carryCapacityBytes);

    {
        const std::lock_guard<std::mutex> guard (registrationMutex);
        setUuidLocked (makeReceiverId());

        const auto first = registry.registerSlot ("Receiver", uuid, false);
        slot = first;
        lastReportedSlot = first;
        if (first >= 0)
            ++registrationCount;

        setDisplayNameLocked (slotName (first));
        log ("ctor register -> " + describeForLog());
    }

    startThread();
}

MelvantaReceiverProcessor::~MelvantaReceiverProcessor()
{
    // Every wait of the registry thread is bounded, so it ends soon after being told to; only
    // then may the slot be released and the members go.
    signalThreadShouldExit();
    notify();
    stopThread (-1);

    const std::lock_guard<std::mutex> guard (registrationMutex);
    log ("dtor begin -> " + describeForLog());
    logEventTotals();

    if (const auto s = slot.load(); s >= 0)
    {
        registry.unregisterSlot (s, uuid);
        log ("dtor unregister -> " + describeForLog());
    }
}

const juce::String MelvantaReceiverProcessor::getName() const
{
    return variant == PluginVariant::effect ? "Melvanta Receiver" : "Melvanta Receiver Instrument";
}

void MelvantaReceiverProcessor::prepareToPlay (double, int)
{
    checkRegistration ("prepareToPlay");
}

void MelvantaReceiverProcessor::logEventTotals()
{
    for (int i = 0; i < SharedRegistry::numSlots; ++i)
    {
        const auto counts = registry.getEventCounts (i);
        if (counts.read != 0 || counts.discarded != 0)
            log ("event totals slot=" + juce::String (i) + ": read=" + juce::String (counts.read)
                 + ", discarded=" + juce::String (counts.discarded) + ", uuid=" + getUuid());
    }
}

void MelvantaReceiverProcessor::releaseResources()
{
    log ("releaseResources -> keeping registration, slot=" + juce::String (slot.load())
         + ", name=\"" + getDisplayName() + "\"");
}

bool MelvantaReceiverProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().size() == 0
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* MelvantaReceiverProcessor::createEditor()
{
    checkRegistration ("createEditor");
    return new MelvantaReceiverEditor (*this);
}

//==============================================================================
juce::String MelvantaReceiverProcessor::getDisplayName() const
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    return displayName;
}

juce::String MelvantaReceiverProcessor::getUuid() const
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    return uuid;
}

void MelvantaReceiverProcessor::setDisplayNameLocked (const juce::String& name)
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    displayName = name;
}

void MelvantaReceiverProcessor::setUuidLocked (const juce::String& newUuid)
{
    publishedUuids.push_back (std::make_unique<const juce::String> (newUuid));
    audioUuid.store (publishedUuids.back().get(), std::memory_order_release);

    const juce::SpinLock::ScopedLockType lock (nameLock);
    uuid = newUuid;
}

juce::String MelvantaReceiverProcessor::describeForLog() const
{
    return "slot=" + juce::String (slot.load()) + ", name=\"" + getDisplayName() + "\", uuid=" + getUuid();
}

bool MelvantaReceiverProcessor::isConnected() const
{
    const auto s = slot.load (std::memory_order_acquire);
    const auto* id = audioUuid.load (std::memory_order_acquire);
    return s >= 0 && id != nullptr && id->isNotEmpty() && registry.isOwnedBy (s, *id);
}

bool MelvantaReceiverProcessor::shouldShowMaxReceivers() const
{
    return slot.load() < 0 && registry.isMapped() && registry.getActiveCount() > 4;
}

//==============================================================================
void MelvantaReceiverProcessor::run()
{
    while (! threadShouldExit())
    {
        const auto repair = repairRequested.exchange (false);

        // Polled rather than a timed wait, so that the thread sees it should exit while another
        // holds the lock (and the thread sanitizer can follow the lock).
        std::unique_lock<std::mutex> guard (registrationMutex, std::defer_lock);
        while (! threadShouldExit() && ! guard.try_lock())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        if (guard.owns_lock())
        {
            checkRegistrationLocked (repair ? "thread-repair" : "heartbeat");
            guard.unlock();
        }

        // Heartbeats once a second; a repair the audio thread asks for meanwhile cuts the wait
        // short at the next quarter second.
        for (int waitedMs = 0; waitedMs < heartbeatIntervalMs && ! threadShouldExit(); waitedMs += repairIntervalMs)
        {
            wait (repairIntervalMs);
            if (repairRequested.load())
                break;
        }
    }
}

void MelvantaReceiverProcessor::checkRegistration (const juce::String& reason)
{
    const std::lock_guard<std::mutex> guard (registrationMutex);
    checkRegistrationLocked (reason);
}

void MelvantaReceiverProcessor::checkRegistrationLocked (const juce::String& reason)
{
    if (isConnected())
    {
        registry.heartbeat (slot.load(), uuid);
        registry.releaseDeadWriter (slot.load());
        return;
    }

    if (const auto lost = slot.load(); lost >= 0)
        log (reason + " -> lost slot " + juce::String (lost) + ", attempting recovery for uuid=" + uuid);

    const auto name = getDisplayName();
    const auto generic = isGenericName (name);
    const auto found = registry.registerSlot (generic ? juce::String ("Receiver") : name, uuid, lastReportedSlot.load() == -1);
    slot = found;

    if (found >= 0)
    {
        ++registrationCount;

        if (generic)
            setDisplayNameLocked (slotName (found));
        else
            registry.setSlotName (found, name);

        registry.heartbeat (found, uuid);
    }

    if (lastReportedSlot.exchange (found) != found)
        log (reason + " register result -> " + describeForLog());
}

void MelvantaReceiverProcessor::setDisplayName (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (registrationMutex);

    const auto s = slot.load();
    setDisplayNameLocked (name.trim().isNotEmpty() ? name : slotName (s));

    if (isConnected())
        registry.setSlotName (s, getDisplayName());

    log ("setDisplayName -> slot=" + juce::String (s) + ", name=\"" + getDisplayName() + "\", uuid=" + uuid);
}

//==============================================================================
void MelvantaReceiverProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto name = getDisplayName();
    const auto id = getUuid();

    destData.reset();
    destData.append (name.toRawUTF8(), name.getNumBytesAsUTF8() + 1);
    destData.append (id.toRawUTF8(), id.getNumBytesAsUTF8() + 1);
}

bool MelvantaReceiverProcessor::isHeldByAnotherLiveInstance (const juce::String& id) const
{
    const auto holder = registry.findSlotByUuid (id);
    if (holder < 0)
        return false;

    // The liveness rules the generator's clean-up applies: a fresh heartbeat and a live process.
    const auto ageMs = juce::Time::currentTimeMillis() - registry.getHeartbeatMs (holder);
    if (registry.getHeartbeatMs (holder) <= 0 || ageMs > heartbeatStaleMs)
        return false;

    const auto pidText = SharedRegistry::getPidFilePath (holder).loadFileAsString().trim();
    return pidText.getIntValue() > 0 && platform::isProcessAlive (pidText.getIntValue());
}

void MelvantaReceiverProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The whole restore runs under the mutex the registry thread takes, so it can never register
    // the id that this restore is just giving up.
    const std::lock_guard<std::mutex> guard (registrationMutex);

    const auto* bytes = static_cast<const char*> (data);
    const auto size = bytes != nullptr ? juce::jmax (0, sizeInBytes) : 0;
    int offset = 0;

    setDisplayNameLocked (readText (bytes, size, offset));
    const auto restoredId = offset < size ? readText (bytes, size, offset).trim() : juce::String();

    if (restoredId.isNotEmpty() && restoredId != uuid)
    {
        if (isHeldByAnotherLiveInstance (restoredId))
        {
            // A copy of a live receiver's state (a duplicated track): two owners of one slot
            // would read one ring, so this instance stays under its own id.
            log ("setStateInformation -> uuid=" + restoredId + " is held by a live receiver in slot "
                 + juce::String (registry.findSlotByUuid (restoredId)) + ", keeping uuid=" + uuid);
        }
        else
        {
            if (const auto s = slot.load(); s >= 0)
                registry.unregisterSlot (s, uuid);

            setUuidLocked (restoredId);
            slot = -1;
        }
    }

    checkRegistrationLocked ("state-restore");

    if (isConnected())
        registry.setSlotName (slot.load(), getDisplayName());

    log ("setStateInformation -> " + describeForLog());
}

//==============================================================================
void MelvantaReceiverProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // The receiver makes no sound; host MIDI passes through.
    audio.clear();
    lastOutputPosition = lastMidiEventPosition (midi);

    const auto numSamples = audio.getNumSamples();
    const auto s = slot.load (std::memory_order_acquire);
    const auto* id = audioUuid.load (std::memory_order_acquire);
    const auto registration = registrationCount.load (std::memory_order_acquire);

    if (s < 0 || id == nullptr || ! registry.isOwnedBy (s, *id))
    {
        repairRequested = true;

        // The slot is gone: nothing will ever switch off what was sounded through it.
        if (ownedInLastBlock)
            silenceEverything (midi);

        ownedInLastBlock = false;
        return;
    }

    // Lost and claimed again between two blocks: the ring was reset under us.
    if (ownedInLastBlock && registration != registrationSeenByAudio)
        silenceEverything (midi);

    ownedInLastBlock = true;
    registrationSeenByAudio = registration;

    // A reset drops what is pending in the ring (the registry does that) and what is carried.
    if (registry.takeResetRequest (s))
    {
        silenceEverything (midi);
        return;
    }

    incoming.clear();
    const auto didRead = registry.ReadMidi (s, incoming);

    emitCarriedEvents (midi, numSamples);

    if (didRead)
    {
        carriedFromSlot = s;   // what is carried now was read from this slot: a change of slot clears it first
        emitReadEvents (midi, numSamples);
        lastMidiReceivedMs = juce::Time::currentTimeMillis();
    }
}

void MelvantaReceiverProcessor::emitEvent (juce::MidiBuffer& midi, const juce::MidiMessageMetadata& event, int samplePosition)
{
    addMidiEventTracked (midi, event.data, event.numBytes, samplePosition, lastOutputPosition);

    if (event.numBytes < 3)
        return;

    const auto status = event.data[0] & 0xf0;
    const auto channel = event.data[0] & 0x0f;
    const auto note = event.data[1] & 0x7f;

    if (status == 0x90 && event.data[2] > 0)
        heldNotes[channel][note] = true;
    else if (status == 0x80 || status == 0x90)
        heldNotes[channel][note] = false;
}

void MelvantaReceiverProcessor::carryEvent (const juce::MidiMessageMetadata& event, int samplePosition)
{
    addMidiEventTracked (carried, event.data, event.numBytes, samplePosition, lastCarriedPosition);
}

void MelvantaReceiverProcessor::emitCarriedEvents (juce::MidiBuffer& midi, int numSamples)
{
    // What this block reads from the ring was written after everything carried.
    ringFloorPosition = carried.isEmpty() ? 0 : lastMidiEventPosition (carried);

    if (carried.isEmpty())
        return;

    carriedNext.clear();
    auto lastNextPosition = lastMidiEventPosition (carriedNext);

    for (const auto event : carried)
    {
        if (event.samplePosition < numSamples)
            emitEvent (midi, event, juce::jmax (0, event.samplePosition));
        else
            addMidiEventTracked (carriedNext, event.data, event.numBytes, event.samplePosition - numSamples, lastNextPosition);
    }

    carried.swapWith (carriedNext);
}

void MelvantaReceiverProcessor::emitReadEvents (juce::MidiBuffer& midi, int numSamples)
{
    lastCarriedPosition = lastMidiEventPosition (carried);
    const auto lastSample = juce::jmax (0, numSamples - 1);

    for (const auto event : incoming)
    {
        // The ring read keeps the writer's order; what it read was also written after what is
        // still carried from earlier reads, so it goes no earlier than that either. Late, but
        // in order: a note-off placed before its own note-on would leave the note sounding.
        const auto position = juce::jmax (event.samplePosition, ringFloorPosition);
        ringFloorPosition = position;

        if (position < numSamples)
        {
            emitEvent (midi, event, juce::jmax (0, position));
        }
        else if (position - numSamples < maxCarrySamples
                 && carried.data.size() + recordHeaderBytes + event.numBytes <= carryCapacityBytes)
        {
            // Written by a generator with longer blocks: it belongs to a later block of ours.
            carryEvent (event, position - numSamples);
        }
        else
        {
            // Too far ahead to be meant, or no room to carry it without allocating: late is
            // better than lost, and a note-off must never be.
            emitEvent (midi, event, lastSample);
            ringFloorPosition = lastSample;
        }
    }
}

void MelvantaReceiverProcessor::silenceEverything (juce::MidiBuffer& midi)
{
    // Read but never passed on: they count as discarded, or the totals would not add up.
    registry.discardReadEvents (carriedFromSlot, carried.getNumEvents());
    carried.clear();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int note = 0; note < numNotes; ++note)
        {
            if (heldNotes[channel][note])
            {
                const juce::uint8 noteOff[] { (juce::uint8) (0x80 + channel), (juce::uint8) note, 0 };
                addMidiEventTracked (midi, noteOff, 3, 0, lastOutputPosition);
                heldNotes[channel][note] = false;
            }
        }
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const juce::uint8 allNotesOff[] { (juce::uint8) (0xb0 + channel), 123, 0 };
        const juce::uint8 allSoundOff[] { (juce::uint8) (0xb0 + channel), 120, 0 };
        addMidiEventTracked (midi, allNotesOff, 3, 0, lastOutputPosition);
        addMidiEventTracked (midi, allSoundOff, 3, 0, lastOutputPosition);
    }
}
