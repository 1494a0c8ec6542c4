/*
 * Plays a MIDI clip into successive audio blocks, once or as a loop, stretched from its recording
 * tempo to the host's. The starting calls build a Clip without the lock and then swap it in,
 * directly or through a staged clip, so the block renderer waits only for a short exchange. Clip
 * events keep source sample positions while the play position counts output samples; the tempo
 * scale converts between them. Notes to be ended from outside the renderer are flagged in a table
 * that the next block turns into note-offs. Methods ending in Locked expect the caller to hold the
 * lock, which is not re-entrant.
 */
#include "generator/MidiPlaybackEngine.h"

#include "core/RealtimeLog.h"

#include <cmath>

namespace
{
    bool isNoteOn (const juce::uint8* d, int numBytes) noexcept
    {
        return numBytes >= 3 && (d[0] & 0xf0) == 0x90 && d[2] > 0;
    }

    bool isNoteOff (const juce::uint8* d, int numBytes) noexcept
    {
        return numBytes >= 3 && ((d[0] & 0xf0) == 0x80 || ((d[0] & 0xf0) == 0x90 && d[2] == 0));
    }

    // channelIndex counts from 0, unlike the channel numbers of juce::MidiMessage, which start at
    // 1.
    void addNoteOff (juce::MidiBuffer& out, int channelIndex, int note, int sample)
    {
        const juce::uint8 bytes[] = { (juce::uint8) (0x80 | channelIndex), (juce::uint8) note, 0 };
        out.addEvent (bytes, 3, sample);
    }

    void addAllNotesOff (juce::MidiBuffer& out, int channelIndex, int sample)
    {
        const juce::uint8 bytes[] = { (juce::uint8) (0xb0 | channelIndex), 123, 0 };
        out.addEvent (bytes, 3, sample);
    }

    juce::int64 outputPosition (int sourcePosition, double scale) noexcept
    {
        return (juce::int64) ((double) sourcePosition * scale);   // toward zero
    }
}

//==============================================================================
void MidiPlaybackEngine::setSampleRate (double rate) noexcept
{
    // The rate is a divisor in getPositionSeconds and logStart, so it must stay above 0.
    sampleRate.store (rate > 0.0 ? rate : 44100.0);
}

void MidiPlaybackEngine::prepareToPlay (double rate, int /*maxBlockSize*/) noexcept
{
    setSampleRate (rate);
}

// Source positions times this factor give output positions: a clip recorded at 120 with the host
// at 60 gets 2.0, so an event at 1000 plays at 2000. A host tempo of 0 or below counts as unknown
// and falls back to the recording tempo, which gives 1.0.
double MidiPlaybackEngine::scaleFor (double hostTempo) const noexcept
{
    const auto recTempo = recordingTempo.load();
    const auto host = hostTempo > 0.0 ? hostTempo : recTempo;
    return (recTempo > 0.0 && host > 0.0) ? recTempo / host : 1.0;
}

//==============================================================================
MidiPlaybackEngine::Clip MidiPlaybackEngine::buildClip (const juce::MidiBuffer& midi, double recTempo,
                                                        double hostTempo, bool asLoop) const
{
    Clip clip;
    clip.recordingTempo = recTempo > 0.0 ? recTempo : 120.0;
    clip.hostTempo = hostTempo;
    clip.looping = asLoop;

    // A clip without events is a valid result; startClipLocked ends playback when given one.
    if (midi.isEmpty())
        return clip;

    // The 16 spare places are for the all-notes-off messages finishClip may add, one per channel.
    clip.events.ensureStorageAllocated (midi.getNumEvents() + 16);

    for (const auto metadata : midi)
    {
        // MidiBuffer yields its events in time order and they are added in that order.
        // renderSegmentLocked and wrapLocked rely on it, as they stop at the first event past
        // their limit.
        clip.events.add ({ metadata.getMessage(), metadata.samplePosition });
        clip.lengthSamples = juce::jmax (clip.lengthSamples, metadata.samplePosition);

        if (isNoteOn (metadata.data, metadata.numBytes))
            ++clip.noteOnCount;
    }

    finishClip (clip);
    return clip;
}

void MidiPlaybackEngine::finishClip (Clip& clip) const
{
    if (clip.events.isEmpty())
        return;

    if (clip.looping)
    {
        // The loop ends at its last event, without rounding to a bar. If that event lies at 0, the
        // loop length is 0 and renderBlock plays the clip without wrapping.
        clip.loopLengthSamples = clip.lengthSamples;
        return;
    }

    // Half a second of source time after the last event, every channel is silenced.
    const auto silencePosition = clip.lengthSamples + (int) (sampleRate.load() * 0.5);

    // lengthSamples is left as it was, so the silence does not count towards progress. At 44100
    // Hz, a last event at 88200 puts these messages at 110250.
    for (int channel = 0; channel < 16; ++channel)
    {
        auto message = juce::MidiMessage::allNotesOff (channel + 1);
        message.setTimeStamp (silencePosition);
        clip.events.add ({ message, silencePosition });
    }
}

MidiPlaybackEngine::Clip MidiPlaybackEngine::buildRegionClip (const juce::MidiBuffer& midi, double startSeconds,
                                                              double endSeconds, double recTempo,
                                                              double hostTempo) const
{
    Clip clip;

    if (endSeconds - startSeconds <= 0.0 || midi.isEmpty())
    {
        // Without a usable region the whole buffer loops. regionUsed stays false on this path,
        // though fromRegion and the bounds are still set below.
        clip = buildClip (midi, recTempo, hostTempo, true);
    }
    else
    {
        const auto rate = sampleRate.load();
        const auto s = (int) (rate * startSeconds);
        const auto e = (int) (endSeconds * rate);

        clip.recordingTempo = recTempo > 0.0 ? recTempo : 120.0;
        clip.hostTempo = hostTempo;
        clip.looping = true;
        clip.events.ensureStorageAllocated (midi.getNumEvents());

        for (const auto metadata : midi)
        {
            const auto p = metadata.samplePosition;

            // Both ends are inclusive. An event exactly at e gets the position e - s, equal to the
            // loop length, and renderSegmentLocked moves it onto the pass's last sample.
            if (p < s || p > e)
                continue;

            // Positions become relative to the region's start: at 44100 Hz a region from 1.0 to
            // 3.0 s spans 44100 to 132300, so an event at 50000 moves to 5900.
            auto message = metadata.getMessage();
            message.setTimeStamp (p - s);
            clip.events.add ({ message, p - s });
            clip.lengthSamples = juce::jmax (clip.lengthSamples, p - s);

            if (isNoteOn (metadata.data, metadata.numBytes))
                ++clip.noteOnCount;
        }

        // The loop lasts as long as the region even when the last event comes earlier, so silence
        // at its end is kept.
        clip.loopLengthSamples = e - s;
        clip.regionUsed = true;
        clip.regionEventCount = clip.events.size();
        clip.regionLastEvent = clip.lengthSamples;
    }

    clip.fromRegion = true;
    clip.regionStartSeconds = startSeconds;
    clip.regionEndSeconds = endSeconds;
    return clip;
}

//==============================================================================
void MidiPlaybackEngine::swapClips (Clip& a, Clip& b) noexcept
{
    // Exchanges the arrays' storage instead of copying events, which keeps the time under the lock
    // short. A field added to Clip must be swapped here too, or a started clip would run with the
    // value of the one it replaces.
    a.events.swapWith (b.events);
    std::swap (a.lengthSamples, b.lengthSamples);
    std::swap (a.loopLengthSamples, b.loopLengthSamples);
    std::swap (a.noteOnCount, b.noteOnCount);
    std::swap (a.recordingTempo, b.recordingTempo);
    std::swap (a.hostTempo, b.hostTempo);
    std::swap (a.looping, b.looping);
    std::swap (a.fromRegion, b.fromRegion);
    std::swap (a.regionStartSeconds, b.regionStartSeconds);
    std::swap (a.regionEndSeconds, b.regionEndSeconds);
    std::swap (a.regionEventCount, b.regionEventCount);
    std::swap (a.regionLastEvent, b.regionLastEvent);
    std::swap (a.regionUsed, b.regionUsed);
}

void MidiPlaybackEngine::startClipLocked (Clip& clip, double hostTempo) noexcept
{
    // Otherwise the next block would open with all-notes-off for a stop that this start has
    // overtaken.
    stopRequested.store (false);
    recordingTempo.store (clip.recordingTempo);
    // recordingTempo must already hold the new clip's value, since scaleFor reads it. A host tempo
    // passed to the start wins over the one saved when the clip was built.
    tempoScale.store (scaleFor (hostTempo > 0.0 ? hostTempo : clip.hostTempo));
    blockLogged.store (false);

    if (clip.fromRegion)
    {
        loopStartSeconds.store (clip.regionStartSeconds);
        loopEndSeconds.store (clip.regionEndSeconds);
        looping.store (true);
    }

    // Added to, not copied over: a second start before the next block must not lose the notes
    // the first one left to release.
    if (playing.load())
    {
        for (int channel = 0; channel < 16; ++channel)
            for (int note = 0; note < 128; ++note)
                notesToRelease[channel][note] = notesToRelease[channel][note] || heldNotes[channel][note];

        releasePending.store (true);
    }

    // From here on active is the new clip and clip holds the replaced one, so the lines below must
    // read active.
    swapClips (active, clip);

    // Kept apart from the array's size so that stop can set it to 0 without freeing the events.
    numActiveEvents = active.events.size();
    nextEventIndex = 0;
    passCarry = 0.0;
    positionSamples.store (0);
    // Must come after the copy into notesToRelease above, or the replaced clip's sounding notes
    // would be forgotten.
    std::fill (&heldNotes[0][0], &heldNotes[0][0] + 16 * 128, false);

    // Stored before the test for an empty clip, so a region without events still publishes its
    // length.
    if (active.regionUsed)
        loopLengthSamples.store (active.loopLengthSamples);

    if (numActiveEvents == 0)
    {
        playing.store (false);
        return;
    }

    lengthSamples.store (active.lengthSamples);

    // A clip that does not loop must not wrap at a loop length left by an earlier one.
    loopLengthSamples.store (active.looping ? active.loopLengthSamples : 0);
    playing.store (true);
}

// Call after startClipLocked, which sets the tempoScale printed here, and pass active: the
// caller's own clip then holds the replaced events.
void MidiPlaybackEngine::logStart (const Clip& clip) const noexcept
{
    if (! clip.events.isEmpty())
        realtimelog::post (realtimelog::Level::debug, "Play: %d notes, %.2fs recTempo=%.1f scale=%.3f%s",
                           clip.noteOnCount, (double) clip.lengthSamples / sampleRate.load(), clip.recordingTempo,
                           tempoScale.load(), clip.looping ? " [loop]" : "");

    if (clip.regionUsed)
        realtimelog::post (realtimelog::Level::debug,
                           "playWithLoopRegion: start=%.4fs end=%.4fs durSamples=%d filteredEvents=%d lastEvent=%d",
                           clip.regionStartSeconds, clip.regionEndSeconds, clip.loopLengthSamples,
                           clip.regionEventCount, clip.regionLastEvent);
}

void MidiPlaybackEngine::play (const juce::MidiBuffer& midi, double recTempo, double hostTempo)
{
    // Copying and allocating happen before the lock is taken, because renderBlock spins on it.
    // clip is declared before guard, so the guard is destroyed first and the old events are freed
    // with the lock already released.
    auto clip = buildClip (midi, recTempo, hostTempo, looping.load());

    const juce::SpinLock::ScopedLockType guard (lock);
    startClipLocked (clip, hostTempo);
    logStart (active);
}   // clip now holds the old events, freed here, outside the audio thread

void MidiPlaybackEngine::playWithLoopRegion (const juce::MidiBuffer& midi, double startSeconds, double endSeconds,
                                             double recTempo, double hostTempo)
{
    looping.store (true);
    auto clip = buildRegionClip (midi, startSeconds, endSeconds, recTempo, hostTempo);

    const juce::SpinLock::ScopedLockType guard (lock);
    startClipLocked (clip, hostTempo);
    logStart (active);
}

void MidiPlaybackEngine::prepare (const juce::MidiBuffer& midi, double recTempo, double hostTempo)
{
    auto clip = buildClip (midi, recTempo, hostTempo, looping.load());

    const juce::SpinLock::ScopedLockType guard (lock);
    // A clip staged earlier but never started comes back in clip and is freed on return, so only
    // the latest one can be started.
    swapClips (staged, clip);
    preparedReady.store (true);
}

void MidiPlaybackEngine::prepareWithLoopRegion (const juce::MidiBuffer& midi, double startSeconds, double endSeconds,
                                                double recTempo, double hostTempo)
{
    // looping is left alone here because another clip may be playing; startClipLocked sets it when
    // this one starts.
    auto clip = buildRegionClip (midi, startSeconds, endSeconds, recTempo, hostTempo);

    const juce::SpinLock::ScopedLockType guard (lock);
    swapClips (staged, clip);
    preparedReady.store (true);
}

bool MidiPlaybackEngine::startPrepared (double hostTempo)
{
    const juce::SpinLock::ScopedLockType guard (lock);

    // The exchange lets a prepared clip start only once. Without it, a second call would swap the
    // replaced clip back in.
    if (! preparedReady.exchange (false))
        return false;

    // staged takes the replaced events; the next prepare frees them on the message thread.
    startClipLocked (staged, hostTempo);
    logStart (active);
    return true;
}

//==============================================================================
void MidiPlaybackEngine::markNote (const juce::MidiMessage& message) noexcept
{
    // heldNotes records what the output was last told for each channel and pitch. The wrap, the
    // releases and the handling of late note-offs depend on it, so it is updated with each clip
    // event sent.
    const auto* d = message.getRawData();
    const auto numBytes = message.getRawDataSize();

    if (isNoteOn (d, numBytes))
        heldNotes[d[0] & 0x0f][d[1] & 0x7f] = true;
    else if (isNoteOff (d, numBytes))
        heldNotes[d[0] & 0x0f][d[1] & 0x7f] = false;
}

// start and end count output samples within the current pass, and blockOffset is where start falls
// in the block. With scale 2, start 1000 and blockOffset 0, an event at source position 600 is due
// at 1200 and goes out at sample 200.
void MidiPlaybackEngine::renderSegmentLocked (juce::MidiBuffer& out, juce::int64 start, juce::int64 end,
                                              int blockOffset, int numSamples, juce::int64 passSamples,
                                              double scale) noexcept
{
    // passSamples > 0: this segment ends the pass, so every event left belongs to it; one at the
    // very end of the region lands on the pass's last sample, before the wrap.
    const auto endsPass = passSamples > 0;

    while (nextEventIndex < numActiveEvents)
    {
        const auto& event = active.events.getReference (nextEventIndex);
        auto t = outputPosition (event.samplePosition, scale);

        // An event due exactly at end belongs to the next segment. The index has not moved yet, so
        // the event is looked at again then.
        if (! endsPass && t >= end)
            break;

        ++nextEventIndex;

        if (t < start)
        {
            // A faster tempo moved the event behind the play position. A note it would start
            // is left out; a note-off of a sounding note and any other message (a controller's
            // state) still go out, at once, or the note would sound until its key comes round again.
            const auto* d = event.message.getRawData();
            const auto numBytes = event.message.getRawDataSize();

            if (isNoteOn (d, numBytes) || (isNoteOff (d, numBytes) && ! heldNotes[d[0] & 0x0f][d[1] & 0x7f]))
                continue;

            out.addEvent (event.message, juce::jlimit (0, juce::jmax (0, numSamples - 1), blockOffset));
            markNote (event.message);
            continue;
        }

        // In a pass of 1000 samples, an event due at 1000 moves to 999. The outer maximum covers a
        // start that a faster tempo has left beyond the pass's end.
        if (endsPass)
            t = juce::jmax (start, juce::jmin (t, passSamples - 1));

        const auto sample = juce::jlimit (0, juce::jmax (0, numSamples - 1), blockOffset + (int) (t - start));
        out.addEvent (event.message, sample);
        markNote (event.message);
    }
}

void MidiPlaybackEngine::wrapLocked (juce::MidiBuffer& out, int wrapSample, int numSamples) noexcept
{
    // Notes the loop strikes again at its start keep sounding and are struck again.
    bool openingNotes[16][128] = {};
    const auto openingLimit = juce::jmax (numSamples, 64);

    for (int i = 0; i < numActiveEvents; ++i)
    {
        const auto& event = active.events.getReference (i);

        // The limit is compared with source positions, not scaled ones: with blocks of 512,
        // note-ons from 0 to 512 count as opening notes.
        if (event.samplePosition > openingLimit)
            break;

        const auto* d = event.message.getRawData();

        if (isNoteOn (d, event.message.getRawDataSize()))
            openingNotes[d[0] & 0x0f][d[1] & 0x7f] = true;
    }

    // The opening notes stay marked: they still sound, and a start before their new note-on is
    // rendered must release them.
    for (int channel = 0; channel < 16; ++channel)
    {
        for (int note = 0; note < 128; ++note)
        {
            if (heldNotes[channel][note] && ! openingNotes[channel][note])
            {
                // Written before the next pass is rendered and no later than its first sample, so
                // these note-offs come out ahead of its note-ons.
                addNoteOff (out, channel, note, wrapSample);
                heldNotes[channel][note] = false;
            }
        }
    }

    nextEventIndex = 0;
    positionSamples.store (0);
    loopWrapped.store (true);
}

void MidiPlaybackEngine::renderBlock (juce::MidiBuffer& out, int numSamples, double hostTempo)
{
    // Handled before the playing test, because stop clears playing and these messages must still
    // go out.
    if (stopRequested.exchange (false))
    {
        for (int channel = 0; channel < 16; ++channel)
            addAllNotesOff (out, channel, 0);

        // The all-notes-off cover what a stop left to release.
        if (releasePending.exchange (false))
        {
            const juce::SpinLock::ScopedLockType guard (lock);
            std::fill (&notesToRelease[0][0], &notesToRelease[0][0] + 16 * 128, false);
        }
    }

    // Runs before any clip event is added. addEvent places an event after those already at the
    // same sample, so a release at 0 precedes a new note-on of the same pitch at 0.
    if (releasePending.exchange (false))
    {
        // This guard must end with its block, as the lock is taken again below.
        const juce::SpinLock::ScopedLockType guard (lock);

        for (int channel = 0; channel < 16; ++channel)
        {
            for (int note = 0; note < 128; ++note)
            {
                if (notesToRelease[channel][note])
                {
                    addNoteOff (out, channel, note, 0);
                    notesToRelease[channel][note] = false;
                }
            }
        }
    }

    if (! playing.load())
        return;

    const juce::SpinLock::ScopedLockType guard (lock);

    const auto scale = scaleFor (hostTempo);
    tempoScale.store (scale);

    // stop may have run between the playing test and the lock, leaving no events to play.
    if (numActiveEvents == 0)
    {
        playing.store (false);
        return;
    }

    lastBlockSize.store (numSamples);

    if (! blockLogged.exchange (true))
        realtimelog::post (realtimelog::Level::debug, "Playback block: samples=%d scale=%.3f sr=%.1f",
                           numSamples, scale, sampleRate.load());

    if (numSamples <= 0)
        return;

    const auto loopSourceSamples = loopLengthSamples.load();
    // A loop of 1001 source samples at scale 1.5 lasts 1501.5 output samples; with the carry
    // below, its passes last 1501 and 1502 samples in turn.
    const auto exactLoopSamples = (double) loopSourceSamples * scale;
    const auto loopSamples = (juce::int64) exactLoopSamples;
    int blockOffset = 0;
    bool wrapLogged = false;

    for (;;)
    {
        const auto start = positionSamples.load();
        const auto remaining = numSamples - blockOffset;

        // The pass lasts the loop's length plus the fraction left over by earlier passes, so the
        // passes stay on the host's grid instead of drifting by a fraction each time.
        // (The small bias keeps rounding errors of the carry from moving a start that falls on a
        // whole sample one sample early.)
        const auto passSamples = juce::jmax ((juce::int64) 1,
                                             (juce::int64) std::floor (passCarry + exactLoopSamples + 1.0e-7));

        // Either the clip does not loop or the pass goes on beyond this block. A pass that ends
        // exactly with the block takes the path below, so the next block starts at 0.
        if (loopSamples <= 0 || start + remaining < passSamples)
        {
            renderSegmentLocked (out, start, start + remaining, blockOffset, numSamples, 0, scale);
            positionSamples.store (start + remaining);
            return;
        }

        // Zero when a faster tempo has left the position beyond the pass's end. The wrap then
        // resets the position to 0, so the next turn advances by at least one sample and the loop
        // cannot stall.
        const auto segmentSamples = (int) juce::jmax ((juce::int64) 0, passSamples - start);
        renderSegmentLocked (out, start, passSamples, blockOffset, numSamples, passSamples, scale);

        if (! wrapLogged)
        {
            // One line per block, however many short passes the block holds.
            realtimelog::post (realtimelog::Level::debug, "Loop restart at pos=%lld loopDur=%lld",
                               (long long) passSamples, (long long) loopSamples);
            wrapLogged = true;
        }

        wrapLocked (out, juce::jmax (0, blockOffset + segmentSamples - 1), numSamples);
        // The lower limit absorbs the tiny negative value that the bias can leave.
        passCarry = juce::jlimit (0.0, 0.999999, passCarry + exactLoopSamples - (double) passSamples);
        // From position 1400 in a pass of 1500, a block of 512 ends the pass after 100 samples and
        // renders the next one from offset 100 with 412 samples left.
        blockOffset += segmentSamples;

        if (blockOffset >= numSamples)
            return;
    }
}

//==============================================================================
void MidiPlaybackEngine::seekToSample (juce::int64 position)
{
    const juce::SpinLock::ScopedLockType guard (lock);

    // The scale comes from the last rendered block or start, so the position is read at that
    // tempo.
    const auto scale = tempoScale.load();
    const auto loopSamples = (juce::int64) ((double) loopLengthSamples.load() * scale);

    position = juce::jmax ((juce::int64) 0, position);

    // The position counts output samples, so it wraps at the loop's length in output samples.
    if (loopSamples > 0)
        position %= loopSamples;

    // With a loop of 1500 output samples, a seek to 3200 lands on 200. The carry restarts at 0
    // because the earlier passes no longer count.
    positionSamples.store (position);
    passCarry = 0.0;

    // Stays at the end if no event lies at or after the position, so nothing more plays until a
    // loop wraps.
    nextEventIndex = numActiveEvents;

    for (int i = 0; i < numActiveEvents; ++i)
    {
        if (outputPosition (active.events.getReference (i).samplePosition, scale) >= position)
        {
            nextEventIndex = i;
            break;
        }
    }
}

void MidiPlaybackEngine::releaseSoundingNotes()
{
    const juce::SpinLock::ScopedLockType guard (lock);
    releaseHeldNotesLocked();
}

// Moves the sounding notes into the table that renderBlock empties at the first sample of its next
// block. releasePending is raised only if a note was held, which spares the block a needless lock
// and scan.
void MidiPlaybackEngine::releaseHeldNotesLocked()
{
    bool anyHeld = false;

    for (int channel = 0; channel < 16; ++channel)
    {
        for (int note = 0; note < 128; ++note)
        {
            if (heldNotes[channel][note])
            {
                notesToRelease[channel][note] = true;
                heldNotes[channel][note] = false;
                anyHeld = true;
            }
        }
    }

    if (anyHeld)
        releasePending.store (true);
}

void MidiPlaybackEngine::stop()
{
    // Set before the lock, so the next block silences every channel even while stop waits.
    stopRequested.store (true);

    const juce::SpinLock::ScopedLockType guard (lock);

    // Kept for release too: a play before the next block clears the all-notes-off request, and
    // these notes must still end.
    releaseHeldNotesLocked();

    playing.store (false);
    numActiveEvents = 0;   // the events stay allocated until the next start replaces them
    nextEventIndex = 0;
    positionSamples.store (0);
    lengthSamples.store (0);
    loopLengthSamples.store (0);
}

//==============================================================================
juce::int64 MidiPlaybackEngine::getLatencyCompensatedPosition (int lagBlocks) const noexcept
{
    // The position already stands at the end of the last block, hence the extra block: position
    // 4096, blocks of 512 and a lag of 2 give 4096 - 1536 = 2560. Just after a wrap the result
    // stays at 0 and does not reach back into the previous pass.
    const auto lag = (juce::int64) (juce::jmax (lagBlocks, 0) + 1) * juce::jmax (lastBlockSize.load(), 0);
    return juce::jmax ((juce::int64) 0, positionSamples.load() - lag);
}

double MidiPlaybackEngine::getPositionSeconds (int lagBlocks) const noexcept
{
    const auto scale = tempoScale.load();
    // Dividing by the scale turns output time back into the clip's own time: position 88200 at
    // 44100 Hz and scale 2 gives 1.0 s.
    return (double) getLatencyCompensatedPosition (lagBlocks) / sampleRate.load() / (scale > 0.0 ? scale : 1.0);
}

float MidiPlaybackEngine::getProgress (int lagBlocks) const noexcept
{
    // -1 means there is no progress to show, as distinct from 0 at the clip's start.
    if (! playing.load())
        return -1.0f;

    const auto loopSamples = loopLengthSamples.load();
    const auto length = (looping.load() && loopSamples > 0) ? loopSamples : lengthSamples.load();

    if (length <= 0)
        return -1.0f;

    // length counts source samples and is scaled to match the position: 44100 at scale 2 makes
    // 88200, so position 22050 gives 0.25.
    const auto denominator = juce::jmax ((double) length * tempoScale.load(), 1.0);
    return (float) juce::jlimit (0.0, 1.0, (double) getLatencyCompensatedPosition (lagBlocks) / denominator);
}
