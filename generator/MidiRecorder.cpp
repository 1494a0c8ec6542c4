/*
 * Builds a MIDI take block by block inside storage sized beforehand, with room for its closing
 * note-offs held back. Two buffers trade places: a start sets the current take aside in kept and
 * records into the other storage, and the stop either closes the new take or, if no note arrived,
 * swaps the earlier one back. The lock covers both buffers and their byte counts, while the
 * atomics let other threads read state and format without it. Blocks count only between
 * startRecording and stopRecording, and the callbacks run after the lock is released.
 */
#include "generator/MidiRecorder.h"

#include "core/MidiBufferAppend.h"
#include "core/RealtimeLog.h"

#include <cmath>

namespace
{
    constexpr int shortEventBytes = midiBufferBytesForEvent (3);

    // Room kept back from addBlock, so that closing every note of every channel never allocates.
    constexpr size_t closingNotesBytes = (size_t) (16 * 128 * shortEventBytes);
}

MidiRecorder::MidiRecorder()
{
    reserve (defaultReserveEvents);
}

// A negative count is treated as zero, so the result never falls below the room for 2048 note-offs
// (16 channels × 128 notes).
size_t MidiRecorder::bytesForEvents (int numEvents) noexcept
{
    return (size_t) juce::jmax (0, numEvents) * (size_t) shortEventBytes + closingNotesBytes;
}

void MidiRecorder::reserve (int numEvents)
{
    const auto bytes = bytesForEvents (numEvents);

    // reservedBytes only ever rises, so a smaller or repeated request ends here without touching
    // either buffer.
    if (bytes <= reservedBytes)
        return;

    // Grown outside the lock, then filled and swapped in under it: a running addBlock waits for
    // a copy of the take at most, never for the allocation.
    size_t takeBytes = 0, keptBytes = 0;
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        takeBytes = (size_t) recorded.data.size();
        keptBytes = (size_t) kept.midi.data.size();
    }

    // Both buffers must grow, because each start that sets a take aside records into the other
    // one's storage. After the swaps these locals hold the old storage, which is freed on return,
    // outside the lock.
    juce::MidiBuffer grown, grownKept;
    grown.ensureSize (juce::jmax (bytes, takeBytes + closingNotesBytes));
    grownKept.ensureSize (juce::jmax (bytes, keptBytes + closingNotesBytes));

    {
        const juce::SpinLock::ScopedLockType guard (lock);
        grown.data.addArray (recorded.data);
        recorded.swapWith (grown);
        capacityBytes = juce::jmax (bytes, takeBytes + closingNotesBytes);
        grownKept.data.addArray (kept.midi.data);
        kept.midi.swapWith (grownKept);
        kept.capacityBytes = juce::jmax (bytes, keptBytes + closingNotesBytes);
    }

    reservedBytes = bytes;
}

void MidiRecorder::startRecording (double newTempo, double newStartPPQ, double newSampleRate)
{
    const auto usedTempo = newTempo > 0.0 ? newTempo : 120.0;
    const auto usedRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    {
        const juce::SpinLock::ScopedLockType guard (lock);

        // The take so far waits aside until a note arrives (a start over keeps the one before).
        if (state.load() != RecordState::recording)
        {
            // Only the storage, its capacity and the last event position are swapped, so the
            // length and format are copied by hand before the stores below overwrite them.
            kept.lengthSamples = lengthSamples.load();
            kept.tempo = tempo.load();
            kept.startPPQ = startPPQ.load();
            kept.sampleRate = sampleRate.load();
            kept.state = state.load();
            swapWithKeptLocked();
        }

        noteArrived = false;
        recorded.clear();   // keeps its storage
        lastEventSample = 0;
        lengthSamples.store (0);
        tempo.store (usedTempo);
        startPPQ.store (newStartPPQ);
        sampleRate.store (usedRate);
        droppedEvents.store (0);
        state.store (RecordState::recording);
    }

    realtimelog::post (realtimelog::Level::info, "Recording: tempo=%.1f startPPQ=%.2f", usedTempo, newStartPPQ);

    if (onStateChanged)
        onStateChanged (RecordState::recording);
}

// Counts the closing room on top of the event itself. With the default reserve, the 16384th
// three-byte event just fits and the 16385th is refused, leaving the closing room untouched.
bool MidiRecorder::hasRoomFor (int numBytes) const noexcept
{
    return (size_t) recorded.data.size() + (size_t) midiBufferBytesForEvent (numBytes) + closingNotesBytes
           <= capacityBytes;
}

// Keeps recorded in time order, appending at the end when it can. For example, an event at 600 in
// a first block of 512 samples sets lastEventSample to 600; one at 0 in the next block lands at
// 512 and has to be inserted before it.
void MidiRecorder::appendLocked (const juce::uint8* bytes, int numBytes, int samplePosition)
{
    if (samplePosition >= lastEventSample)
    {
        appendMidiEventInOrder (recorded, bytes, numBytes, samplePosition);
        lastEventSample = samplePosition;
    }
    else
    {
        // Only an earlier block's event beyond its numSamples can lie ahead of this one: rare,
        // and addEvent still stays within the storage checked by the caller.
        recorded.addEvent (bytes, numBytes, samplePosition);
    }
}

void MidiRecorder::addBlock (const juce::MidiBuffer& block, int numSamples)
{
    if (state.load() != RecordState::recording)
        return;

    const juce::SpinLock::ScopedLockType guard (lock);

    // Checked again because a stop or setRecording may have ended the take while this thread
    // waited for the lock.
    if (state.load() != RecordState::recording)
        return;

    // The length before this block is its start within the take: after two blocks of 512, an event
    // at 10 is stored at 1034.
    const auto offset = (int) lengthSamples.load();

    for (const auto metadata : block)
    {
        if (metadata.samplePosition < 0)
            continue;

        // Full reserve: drop and count rather than allocate on the audio thread.
        if (! hasRoomFor (metadata.numBytes))
        {
            droppedEvents.fetch_add (1);
            continue;
        }

        appendLocked (metadata.data, metadata.numBytes, metadata.samplePosition + offset);
        // Only a note-on with velocity above 0 counts, so a take of controllers or pedal alone is
        // still treated as empty by stopRecording.
        noteArrived = noteArrived || (metadata.numBytes == 3 && (metadata.data[0] & 0xf0) == 0x90 && metadata.data[2] > 0);
    }

    // Advances after the loop, even when the block was empty or its events were dropped, so later
    // events keep their true time.
    lengthSamples.fetch_add (numSamples);
}

// Capacity and last position must travel with the storage they describe. Calling this twice
// restores the first arrangement, which is how an empty take is undone.
void MidiRecorder::swapWithKeptLocked() noexcept
{
    recorded.swapWith (kept.midi);
    std::swap (capacityBytes, kept.capacityBytes);
    std::swap (lastEventSample, kept.lastEventSample);
}

// Replays the take into a held-key table, then adds one note-off per key still down at the take's
// end, however many note-ons that key had.
void MidiRecorder::closeHangingNotesLocked()
{
    bool held[16][128] = {};

    for (const auto metadata : recorded)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto status = metadata.data[0] & 0xf0;
        const auto channel = metadata.data[0] & 0x0f;
        const auto note = metadata.data[1] & 0x7f;
        const auto velocity = metadata.data[2];

        // A note-on with velocity 0 is a release, so it clears the key in the branch below.
        if (status == 0x90 && velocity > 0)
            held[channel][note] = true;
        else if (status == 0x80 || status == 0x90)
            held[channel][note] = false;
    }

    const auto endSample = (int) lengthSamples.load();

    for (int channel = 0; channel < 16; ++channel)
    {
        for (int note = 0; note < 128; ++note)
        {
            if (! held[channel][note])
                continue;

            const juce::uint8 noteOff[] = { (juce::uint8) (0x80 | channel), (juce::uint8) note, 0 };

            // The closing room was kept back from addBlock; this check only guards a take that
            // setRecording filled beyond the reserve.
            if ((size_t) recorded.data.size() + (size_t) shortEventBytes <= capacityBytes)
                appendLocked (noteOff, 3, endSample);
            else
                droppedEvents.fetch_add (1);
        }
    }
}

void MidiRecorder::stopRecording()
{
    {
        const juce::SpinLock::ScopedLockType guard (lock);

        if (state.load() != RecordState::recording)
            return;

        lastTakeEmpty.store (! noteArrived);

        // kept.state is stopped only if a take existed before this one; a first recording without
        // notes has nothing to restore and stays as the take.
        if (! noteArrived && kept.state == RecordState::stopped)
        {
            // Nothing was played: the take before stays the take.
            swapWithKeptLocked();
            // The swap left kept's length and format fields alone, so they still describe the take
            // that has just come back.
            lengthSamples.store (kept.lengthSamples);
            tempo.store (kept.tempo);
            startPPQ.store (kept.startPPQ);
            sampleRate.store (kept.sampleRate);
        }
        else
        {
            closeHangingNotesLocked();
        }

        state.store (RecordState::stopped);
    }

    // Called without the lock, since the spin lock is not re-entrant and a callback using
    // copyRecording or getTakeLoopSamples would wait forever.
    if (onRecordingFinished)
        onRecordingFinished (recorded);

    if (onStateChanged)
        onStateChanged (RecordState::stopped);
}

// Sets the state to stopped without calling onStateChanged. Tempo, rate and start position keep
// their former values until setTakeFormat or a new recording changes them.
void MidiRecorder::setRecording (const juce::MidiBuffer& midi)
{
    // The copy keeps the reserve, so the next recording still fits without allocating.
    const auto copyCapacity = juce::jmax (reservedBytes, (size_t) midi.data.size());
    juce::MidiBuffer copy;
    copy.ensureSize (copyCapacity);
    copy.data.addArray (midi.data);

    // The last event's position serves as the take's length, so silence after it is not
    // represented; an empty buffer gives 0.
    int largest = 0;
    for (const auto metadata : copy)
        largest = juce::jmax (largest, metadata.samplePosition);

    {
        const juce::SpinLock::ScopedLockType guard (lock);
        recorded.swapWith (copy);
        capacityBytes = copyCapacity;
        lastEventSample = largest;
        lengthSamples.store (largest);
        state.store (RecordState::stopped);
    }
}

void MidiRecorder::setTakeFormat (double newSampleRate, double newTempo) noexcept
{
    sampleRate.store (newSampleRate > 0.0 ? newSampleRate : 44100.0);
    tempo.store (newTempo > 0.0 ? newTempo : 120.0);
}

void MidiRecorder::copyRecording (juce::MidiBuffer& destination, juce::int64& lengthSamplesOut) const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    destination = recorded;
    lengthSamplesOut = lengthSamples.load();
}

// At 120 BPM and 44100 Hz a bar is 88200 samples: a last note event at 100000 gives two bars,
// 176400, and a take without notes gives one.
juce::int64 MidiRecorder::getTakeLoopSamples() const
{
    int lastNoteEvent = 0;
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        for (const auto metadata : recorded)
        {
            const auto status = metadata.numBytes == 3 ? metadata.data[0] & 0xf0 : 0;
            if (status == 0x80 || status == 0x90)
                lastNoteEvent = juce::jmax (lastNoteEvent, metadata.samplePosition);
        }
    }

    // Every store to tempo replaces values not above 0 with 120, so this never divides by zero.
    const auto barSamples = 4.0 * 60.0 / tempo.load() * sampleRate.load();

    // A note ending on the bar line (within rounding) ends the loop there.
    const auto bars = juce::jmax (1.0, std::ceil ((double) lastNoteEvent / barSamples - 1.0e-6));
    // Rounds once, after multiplying, so the fraction does not add up over bars: at 130 BPM and
    // 44100 Hz, two bars of 81415.38 give 162831, not 162830.
    return (juce::int64) std::llround (bars * barSamples);
}
