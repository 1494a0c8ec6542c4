/*
 * Readies clips for the audio thread, and starts, stops and reports on them. Arming stores a clip
 * or a set of streams under armedLock, stageArmedClips builds it in its engine, and processBlock
 * starts it once a pending flag is up. Live clips sit in one map; a change to it rebuilds the loop
 * of the slot concerned, which starts at once, at the next bar or after a delay. Slot resets asked
 * for outside the audio callback wait for the next block while blocks run. armedLock and
 * liveClipsLock are released before an engine is built.
 */
#include "generator/MelvantaAudioProcessor.h"

#include "core/PluginLogger.h"
#include "registry/SharedRegistry.h"

#include <cmath>

// Arming, live mode, parallel playback, previews, panic and disconnect: the operations the panels
// call on the message thread, and the parts of them the audio thread shares.

namespace
{
    void logInfo (const juce::String& text) { PluginLogger::getInstance().info (text); }

    // The GEN engine's destination: a receiver slot the audio thread can write, else the own output.
    int checkedTargetSlot (int slot) noexcept { return slot >= 0 && slot < SharedRegistry::numSlots ? slot : -1; }
}

//==============================================================================
// Armed generation and input playback

void MelvantaAudioProcessor::armGeneration (const juce::MidiBuffer& midi, double tempo, double loopLengthSeconds,
                                            const juce::String& generationId, int slot)
{
    {
        // The fields change under one lock, so the audio thread cannot pair a new id with an old
        // tempo or slot. Nothing is started here: the clip waits for a later request, such as a
        // synced host start.
        const juce::SpinLock::ScopedLockType lock (armedLock);
        armedMidi = midi;
        armedTempo = tempo;
        armedLoopLength = loopLengthSeconds;
        armedGenerationId = generationId;
        // Of the arming methods only this one records the id here, so it outlives a later
        // armGenerationForSlot or armStreams until clearArmedGeneration empties it.
        lastArmedGenerationId = generationId;
        armedSlot = checkedTargetSlot (slot);
        // Staging and starting both prefer streams to the single clip, so streams left from an
        // earlier arming would play in place of this clip.
        armedStreams.clear();
    }

    // Called after the lock is released: stageArmedClips takes armedLock itself, and a thread
    // cannot enter a juce::SpinLock it already holds.
    stageArmedClips();
    logInfo ("GEN ARMED: " + generationId.substring (0, 8));
}

void MelvantaAudioProcessor::armGenerationForSlot (const juce::MidiBuffer& midi, double tempo, double loopLengthSeconds,
                                                   int slot, const juce::String& generationId)
{
    {
        const juce::SpinLock::ScopedLockType lock (armedLock);
        armedMidi = midi;
        armedTempo = tempo;
        armedLoopLength = loopLengthSeconds;
        armedGenerationId = generationId;
        armedSlot = checkedTargetSlot (slot);
        armedStreams.clear();
    }

    stageArmedClips();
    // Raised after staging, so the request does not reach the audio thread while this clip is
    // still being built.
    pendingGenStart.store (true);
}

void MelvantaAudioProcessor::armStreams (const std::vector<ParallelStream>& streams, double tempo, double loopLengthSeconds)
{
    {
        const juce::SpinLock::ScopedLockType lock (armedLock);
        armedStreams = streams;
        armedTempo = tempo;
        armedLoopLength = loopLengthSeconds;
        // Each stream carries its own target slot, so armedSlot stays as it was and only the
        // single clip and its id are emptied.
        armedMidi.clear();
        armedGenerationId = juce::String();
    }

    stageArmedClips();
    pendingGenStart.store (true);
}

// Works from copies: the audio thread takes armedLock too, and building inside it would keep a
// block spinning for the whole build.
void MelvantaAudioProcessor::stageArmedClips()
{
    // The audio thread starts armed clips without building anything: each one waits, fully
    // built, in the engine that will play it.
    juce::MidiBuffer midi;
    std::vector<ParallelStream> streams;
    double tempo, loopLength;
    {
        const juce::SpinLock::ScopedLockType lock (armedLock);
        midi = armedMidi;
        streams = armedStreams;
        tempo = armedTempo;
        loopLength = armedLoopLength;
    }

    const auto host = hostTempo.load();

    if (streams.empty())
    {
        // The single clip plays in genEngine, so no slot engine may keep a bit from earlier
        // streams.
        armedStreamSlotMask.store (0);
        genEngine.prepareWithLoopRegion (midi, 0.0, loopLength, tempo, host);
        return;
    }

    int mask = 0;
    for (const auto& stream : streams)
    {
        // A stream aimed at a slot without an engine is skipped without a message; the others are
        // still staged.
        if (! isEngineSlot (stream.targetSlot))
            continue;

        auto& engine = slotEngines[(size_t) slotEngineIndex (stream.targetSlot)].engine;
        engine.looping.store (true);

        if (loopLength > 0.0)
            engine.prepareWithLoopRegion (stream.midi, 0.0, loopLength, tempo, host);
        else
            engine.prepare (stream.midi, tempo, host);

        mask |= 1 << slotEngineIndex (stream.targetSlot);
    }

    // Replaces the old mask whole, after the last prepare. startArmedGeneration tries only the
    // engines named here.
    armedStreamSlotMask.store (mask);
}

// Returns true if a start was waiting for the GEN loop to end, and cancels that wait. An engine
// that plays goes on; only its id is forgotten.
bool MelvantaAudioProcessor::clearArmedGeneration()
{
    bool wasWaitingForLoopEnd;
    {
        const juce::SpinLock::ScopedLockType lock (armedLock);
        armedMidi.clear();
        armedStreams.clear();
        armedGenerationId = juce::String();
        lastArmedGenerationId = juce::String();
        playingGenerationId = juce::String();
        wasWaitingForLoopEnd = waitForGenLoopEnd.exchange (false);
    }

    // A later start finds the empty clip, not the one that was armed.
    stageArmedClips();
    return wasWaitingForLoopEnd;
}

// One thread must not assign a juce::String while another copies it, so the ids are written and
// read under armedLock, here and in the copy methods below.
void MelvantaAudioProcessor::setPlayingGenerationId (const juce::String& id)
{
    const juce::SpinLock::ScopedLockType lock (armedLock);
    playingGenerationId = id;
}

juce::String MelvantaAudioProcessor::copyPlayingGenerationId()
{
    const juce::SpinLock::ScopedLockType lock (armedLock);
    return playingGenerationId;
}

juce::String MelvantaAudioProcessor::copyLastArmedGenerationId()
{
    const juce::SpinLock::ScopedLockType lock (armedLock);
    return lastArmedGenerationId;
}

juce::String MelvantaAudioProcessor::copyArmedGenerationId()
{
    const juce::SpinLock::ScopedLockType lock (armedLock);
    return armedGenerationId;
}

// While the GEN engine plays, waitForLoopEnd outranks force: the start then comes with the loop's
// wrap. Otherwise force skips the wait for the bar.
void MelvantaAudioProcessor::setPendingGenStart (bool pending, bool force, bool waitForLoopEnd) noexcept
{
    // The data first, the flag that announces it last.
    forceGenStart.store (force);
    waitForGenLoopEnd.store (waitForLoopEnd);
    pendingGenStart.store (pending);
}

void MelvantaAudioProcessor::setRecMidiSource (const juce::MidiBuffer& midi, double loopStartSeconds, double loopEndSeconds)
{
    {
        // The copy outlives this start: processBlock checks it to decide whether a host start can
        // play the input again.
        const juce::SpinLock::ScopedLockType lock (recSourceLock);
        recMidiSource = midi;
    }

    recMidiEngine.prepareWithLoopRegion (midi, loopStartSeconds, loopEndSeconds, recorder.getTempo(), hostTempo.load());
    recLoopStart.store (loopStartSeconds);
    recLoopEnd.store (loopEndSeconds);
    // Raised last, when the engine is prepared and the loop bounds that the start will log are
    // stored.
    pendingRecStart.store (true);

    // With both parts playing together, an armed clip starts along with the input, unless the GEN
    // engine already plays or live mode owns the slots.
    if (playBothEnabled.load() && ! genEngine.playing.load() && ! liveModeEnabled.load())
    {
        bool armed;
        {
            const juce::SpinLock::ScopedLockType lock (armedLock);
            armed = ! armedMidi.isEmpty();
        }
        if (armed)
            pendingGenStart.store (true);
    }
}

// Cancels a waiting start and both kinds of re-sync. Returns whether the input was still due to be
// realigned at the next host start.
bool MelvantaAudioProcessor::resetRecMidiPlayback()
{
    recMidiEngine.stop();
    pendingRecStart.store (false);
    resyncPending.store (false);
    return resyncOnStart.exchange (false);
}

void MelvantaAudioProcessor::setTargetSlot (int slot)
{
    targetSlot.store (checkedTargetSlot (slot));
}

// Tells how many blocks the receiver is behind, from 0 to 2. At block 100 a read stamp of 100
// gives 0, 99 gives 1 and 97 gives 2, the cap. The own output has no receiver and gives 0; where
// nothing can be measured yet, one block is assumed.
juce::int64 MelvantaAudioProcessor::getReceiverLagBlocks (int slot) const
{
    if (slot < 0)
        return 0;

    const auto counter = blockCounter.load();
    if (! registry->isMapped() || slot >= SharedRegistry::numSlots || counter == 0)
        return 1;

    const auto readStamp = registry->getReadStamp (slot);
    if (readStamp == 0)
        return 1;

    return readStamp >= counter ? 0 : juce::jmin<juce::int64> (2, counter - readStamp);
}

juce::int64 MelvantaAudioProcessor::getTargetReceiverLagBlocks() const
{
    return getReceiverLagBlocks (targetSlot.load());
}

// The GEN engine comes first, then the first playing slot engine counted from -1, the own output.
// -1.0 means nothing plays, which 0.0 could not say, as it is a valid position.
double MelvantaAudioProcessor::getPlayheadSeconds()
{
    if (genEngine.playing.load())
        return genEngine.getPositionSeconds ((int) getTargetReceiverLagBlocks());

    for (int slot = -1; slot <= 4; ++slot)
        if (auto* engine = findSlotEngine (slot); engine != nullptr && engine->playing.load())
            return engine->getPositionSeconds ((int) getReceiverLagBlocks (slot));

    return -1.0;
}

// Looks at the slot engines only; the GEN engine has no part in this value. -1 means none of them
// plays.
float MelvantaAudioProcessor::getPlaybackProgress()
{
    for (int slot = -1; slot <= 4; ++slot)
        if (auto* engine = findSlotEngine (slot); engine != nullptr && engine->playing.load())
            return engine->getProgress ((int) getReceiverLagBlocks (slot));

    return -1.0f;
}

double MelvantaAudioProcessor::getGenerationPlayheadSeconds (const juce::String& generationId)
{
    if (! liveModeEnabled.load())
        return -1.0;

    // Only the slot number leaves the lock, so the engine is queried without holding up other
    // users of the clip map.
    int slot;
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        const auto it = liveClips.find (generationId);
        if (it == liveClips.end())
            return -1.0;
        slot = it->second.slot;
    }

    if (auto* engine = findSlotEngine (slot); engine != nullptr && engine->playing.load())
        return engine->getPositionSeconds ((int) getReceiverLagBlocks (slot));

    // A clip whose slot waits for its bar (queued bit) or its phase (due count of 0 or more)
    // reports 0.0, which sets it apart from the -1.0 of a clip that is not live.
    if (isEngineSlot (slot) && ((queuedLiveSlotMask.load() & (1 << slotEngineIndex (slot))) != 0 || deferredLiveDue[(size_t) slotEngineIndex (slot)].load() >= 0))
        return 0.0;

    return -1.0;
}

float MelvantaAudioProcessor::getGenerationProgress (const juce::String& generationId)
{
    if (! liveModeEnabled.load())
        return -1.0f;

    int slot;
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        const auto it = liveClips.find (generationId);
        if (it == liveClips.end())
            return -1.0f;
        slot = it->second.slot;
    }

    if (auto* engine = findSlotEngine (slot); engine != nullptr && engine->playing.load())
        return engine->getProgress ((int) getReceiverLagBlocks (slot));

    // Same rule as for the playhead: a waiting slot reports 0, not -1.
    if (isEngineSlot (slot) && ((queuedLiveSlotMask.load() & (1 << slotEngineIndex (slot))) != 0 || deferredLiveDue[(size_t) slotEngineIndex (slot)].load() >= 0))
        return 0.0f;

    return -1.0f;
}

//==============================================================================
// Live mode and parallel playback

void MelvantaAudioProcessor::requestSlotReset (int slot) noexcept
{
    // The own output and an unmapped registry have no receiver to reset. The pending bits below
    // are numbered by the slot itself, unlike the live and stream masks, which use
    // slotEngineIndex.
    if (! (slot >= 0 && slot < SharedRegistry::numSlots && registry->isMapped()))
        return;

    // Sent now, a reset could overtake the write of a block the audio thread is rendering, and
    // a note-on of that block would then sound past it: the next block sends it first.
    if (! insideProcessBlock && blocksRunning.load())
        pendingSlotResets.fetch_or (1 << slot);
    else
        registry->requestReset (slot);
}

// inUse falls first, so renderSlotEngines passes over the engine from then on; the reset ends what
// a receiver slot still sounds.
void MelvantaAudioProcessor::stopSlotEngine (int slot) noexcept
{
    auto& s = slotEngines[(size_t) slotEngineIndex (slot)];
    s.inUse.store (false);
    s.engine.stop();
    requestSlotReset (slot);
}

// Touches only engines in use, so a slot that no engine here feeds gets no reset from this loop.
void MelvantaAudioProcessor::stopParallelStreamsNow() noexcept
{
    for (int slot = -1; slot <= 4; ++slot)
        if (slotEngines[(size_t) slotEngineIndex (slot)].inUse.load())
            stopSlotEngine (slot);
}

void MelvantaAudioProcessor::stopParallelStreams()
{
    stopParallelStreamsNow();
}

void MelvantaAudioProcessor::startParallelPlayback (const std::vector<ParallelStream>& streams, double tempo, double loopLengthSeconds)
{
    stopParallelStreamsNow();
    // Has to come before the engines start, because it stops every slot engine in use. It also
    // drops live clips and any pending GEN start.
    disconnectTargetReceiver();

    for (const auto& stream : streams)
    {
        if (! isEngineSlot (stream.targetSlot))
            continue;

        auto& s = slotEngines[(size_t) slotEngineIndex (stream.targetSlot)];
        s.engine.looping.store (true);

        if (loopLengthSeconds > 0.0)
            s.engine.playWithLoopRegion (stream.midi, 0.0, loopLengthSeconds, tempo, hostTempo.load());
        else
            s.engine.play (stream.midi, tempo, hostTempo.load());

        // renderSlotEngines skips the engine until this is set, by which time its clip is in
        // place.
        s.inUse.store (true);
    }

    logInfo ("Started parallel playback with " + juce::String ((int) streams.size()) + " streams");
}

void MelvantaAudioProcessor::setLiveModeEnabled (bool on)
{
    // exchange returns the old state, so setting the mode it already has does nothing. The flag
    // changes before the clean-up below, and from then on processBlock discards pending GEN
    // starts.
    if (liveModeEnabled.exchange (on) == on)
        return;

    if (on)
    {
        disconnectTargetReceiver();
        clearArmedGeneration();
    }
    else
    {
        stopLiveMode();
    }
}

bool MelvantaAudioProcessor::toggleLiveClip (LiveClip request)
{
    bool added;
    // Read before request is moved into the map. On removal the slot stored with the clip replaces
    // it, as the clip may have been added for another slot than the request names.
    int slot = request.slot;
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        const auto it = liveClips.find (request.generationId);
        added = it == liveClips.end();

        if (added)
            liveClips.emplace (request.generationId, std::move (request));
        else
        {
            slot = it->second.slot;
            liveClips.erase (it);
        }
    }

    // Runs outside the lock, since rebuildLiveSlot takes liveClipsLock to collect the slot's
    // clips.
    rebuildLiveSlot (slot, false);
    return added;
}

void MelvantaAudioProcessor::updateLiveClip (const juce::String& generationId, const juce::MidiBuffer& midi, double loopLengthSeconds)
{
    // Written as a negation so that NaN is turned away together with zero and negative lengths.
    if (! (loopLengthSeconds > 0.0))
        return;

    int slot;
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        const auto it = liveClips.find (generationId);
        if (it == liveClips.end())
            return;
        it->second.midi = midi;
        it->second.loopLength = loopLengthSeconds;
        slot = it->second.slot;
    }

    rebuildLiveSlot (slot, false);
}

// An unknown id changes nothing, so no slot is rebuilt for it.
void MelvantaAudioProcessor::removeLiveClip (const juce::String& generationId)
{
    int slot;
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        const auto it = liveClips.find (generationId);
        if (it == liveClips.end())
            return;
        slot = it->second.slot;
        liveClips.erase (it);
    }

    rebuildLiveSlot (slot, false);
}

int MelvantaAudioProcessor::getLiveClipCount()
{
    const juce::SpinLock::ScopedLockType lock (liveClipsLock);
    return (int) liveClips.size();
}

bool MelvantaAudioProcessor::isLiveClip (const juce::String& generationId)
{
    const juce::SpinLock::ScopedLockType lock (liveClipsLock);
    return liveClips.find (generationId) != liveClips.end();
}

void MelvantaAudioProcessor::stopLiveMode()
{
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        liveClips.clear();
    }

    // The waiting marks go before the engines stop; otherwise a later block could still start a
    // loop whose clips are gone.
    queuedLiveSlotMask.store (0);
    for (size_t i = 0; i < deferredLiveDue.size(); ++i)
    {
        deferredLiveDue[i].store (-1);
        liveSlotStaged[i].store (false);
    }

    stopParallelStreams();
}

// Brings a slot's engine in line with the clip map. The message thread merges the slot's clips
// into one loop and starts it at once or stages it for later; the audio thread comes here only to
// start what was staged.
void MelvantaAudioProcessor::rebuildLiveSlot (int slot, bool fromAudioThread)
{
    if (! isEngineSlot (slot))
        return;

    const auto index = (size_t) slotEngineIndex (slot);
    const auto bit = 1 << slotEngineIndex (slot);
    auto& s = slotEngines[index];

    if (fromAudioThread)
    {
        // The message thread built the slot's loop when it queued the slot; start it.
        if (! liveSlotStaged[index].exchange (false))
            return;

        // The staged flag was taken with exchange, so one staging leads to one start at most, and
        // a slot cancelled in the meantime has returned already.
        StagedLiveInfo info;
        {
            const juce::SpinLock::ScopedLockType lock (stagedLiveInfoLock);
            info = stagedLiveInfo[index];
        }

        startStagedSlot (slot, info.window, info.tempo, info.numClips);
        return;
    }

    std::vector<LiveClip> clips;
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        for (const auto& [id, clip] : liveClips)
            if (clip.slot == slot)
                clips.push_back (clip);
    }

    // Cancels whatever start the slot waits for: the bar, the phase and the staged loop behind
    // both.
    const auto unqueue = [&] {
        queuedLiveSlotMask.fetch_and (~bit);
        deferredLiveDue[index].store (-1);
        liveSlotStaged[index].store (false);
    };

    if (clips.empty())
    {
        if (s.inUse.load())
            stopSlotEngine (slot);

        unqueue();
        logInfo ("LiveMode: slot " + juce::String (slot) + " emptied, engine stopped");
        return;
    }

    // Until a sample rate is known, 44100 stands in, so that lengths in samples can still be
    // worked out.
    const auto rate = sampleRate.load() > 0.0 ? sampleRate.load() : 44100.0;
    // The slot's loop is as long as its longest clip; shorter clips are repeated to fill it.
    double window = 0.0;
    for (const auto& clip : clips)
        window = juce::jmax (window, clip.loopLength);

    // With a window of 8 s, a clip of 2 s is laid down round(8 / 2) = 4 times; at 44100 Hz the
    // copies begin at samples 0, 88200, 176400 and 264600.
    const auto buildMerged = [&] {
        juce::MidiBuffer merged;
        for (const auto& clip : clips)
        {
            if (! (clip.loopLength > 0.0))
                continue;
            const auto clipSamples = (int) std::llround (clip.loopLength * rate);
            if (clipSamples < 1)
                continue;
            const auto copies = juce::jmax (1, (int) std::round (window / clip.loopLength));
            for (int k = 0; k < copies; ++k)
                merged.addEvents (clip.midi, 0, -1, k * clipSamples);
        }
        return merged;
    };

    // Builds the loop without starting it. The info is written before the flag, because the audio
    // thread reads it as soon as it has taken the flag.
    const auto stage = [&] {
        s.engine.looping.store (true);
        s.engine.prepareWithLoopRegion (buildMerged(), 0.0, window, clips.front().tempo, hostTempo.load());
        {
            const juce::SpinLock::ScopedLockType lock (stagedLiveInfoLock);
            stagedLiveInfo[index] = { window, clips.front().tempo, (int) clips.size() };
        }
        liveSlotStaged[index].store (true);
    };

    const auto engineIsPlaying = s.inUse.load() && s.engine.playing.load();

    if (! engineIsPlaying && window > 0.0)
    {
        // With the host running, processBlock starts the slot inside the bar window.
        if (syncToDAWEnabled.load() && hostPlaying.load())
        {
            stage();
            queuedLiveSlotMask.fetch_or (bit);
            logInfo ("LiveMode: slot " + juce::String (slot) + " queued for next bar (DAW Sync)");
            return;
        }

        // Without a synced host, the first other engine found playing sets the beat, and this slot
        // waits for that engine's next bar line.
        for (int other = -1; other <= 4; ++other)
        {
            if (other == slot)
                continue;

            auto* engine = findSlotEngine (other);
            if (engine == nullptr || ! engine->playing.load())
                continue;

            const auto tempo = hostTempo.load();
            // A bar is taken as four quarters: at 120 BPM and 44100 Hz it lasts 2 s, or 88200
            // samples.
            const auto barSamples = tempo > 0.0 ? (juce::int64) std::llround (60.0 / tempo * 4.0 * rate) : 0;

            if (barSamples >= 1)
            {
                // At position 100000 the engine is 11800 samples into its bar, so 76400 remain.
                // Exactly on a bar line the result is a whole bar, not zero.
                const auto delay = barSamples - (engine->positionSamples.load() % barSamples);
                stage();
                // The due count is set after staging, so the block that reaches it finds a loop to
                // start.
                deferredLiveDue[index].store (liveSampleCounter.load() + delay);
                logInfo ("LiveMode: slot " + juce::String (slot) + " phase-align queued, defer "
                         + juce::String ((double) delay / rate, 3) + "s");
                return;
            }

            // One playing engine is enough to decide. Without a usable tempo there is no bar to
            // wait for, and the slot starts right away.
            break;
        }
    }

    // The slot is started or updated directly from here on, so an older waiting start must not
    // follow it.
    unqueue();
    if (! (window > 0.0))
        return;

    // A rebuild keeps the place in the loop if the new window is no longer than the old region,
    // with 1 ms allowed for rounding. At 44100 Hz, sample 220500 (5 s) in a window of 4 s becomes
    // 44100. A longer window begins at 0.
    juce::int64 preserved = 0;
    const auto windowSamples = (juce::int64) std::llround (window * rate);

    if (engineIsPlaying && windowSamples >= 1
        && window <= s.engine.loopEndSeconds.load() - s.engine.loopStartSeconds.load() + 0.001)
        preserved = s.engine.positionSamples.load() % windowSamples;

    s.engine.looping.store (true);
    s.engine.playWithLoopRegion (buildMerged(), 0.0, window, clips.front().tempo, hostTempo.load());
    s.inUse.store (true);

    if (preserved >= 1)
        s.engine.seekToSample (preserved);

    logInfo ("LiveMode: slot " + juce::String (slot) + " rebuilt with " + juce::String ((int) clips.size())
             + " clips, window=" + juce::String (window, 2) + "s tempo=" + juce::String (clips.front().tempo, 1)
             + " preservedPos=" + juce::String (preserved));
}

// Audio thread counterpart of the direct start above: it keeps the position by the same rule, but
// the position has to be read before startPrepared puts the staged clip in.
void MelvantaAudioProcessor::startStagedSlot (int slot, double window, double tempo, int numClips)
{
    auto& s = slotEngines[(size_t) slotEngineIndex (slot)];
    const auto rate = sampleRate.load() > 0.0 ? sampleRate.load() : 44100.0;
    const auto windowSamples = (juce::int64) std::llround (window * rate);
    juce::int64 preserved = 0;

    if (s.inUse.load() && s.engine.playing.load() && windowSamples >= 1
        && window <= s.engine.loopEndSeconds.load() - s.engine.loopStartSeconds.load() + 0.001)
        preserved = s.engine.positionSamples.load() % windowSamples;

    if (! s.engine.startPrepared (hostTempo.load()))
        return;

    s.inUse.store (true);
    if (preserved >= 1)
        s.engine.seekToSample (preserved);

    realtimelog::post (realtimelog::Level::info, "LiveMode: slot %d rebuilt with %d clips, window=%.2fs tempo=%.1f preservedPos=%lld",
                       slot, numClips, window, tempo, (long long) preserved);
}

//==============================================================================
// Previews, panic, disconnect

void MelvantaAudioProcessor::previewNote (int pitch, juce::uint8 velocity, int slot)
{
    PreviewNote note;
    note.pitch = juce::jlimit (0, 127, pitch);
    // A note-on with velocity 0 counts as a note-off in MIDI, so the lowest velocity is 1.
    note.velocity = juce::jlimit (1, 127, (int) velocity);
    note.slot = slot >= 0 && slot <= 4 ? slot : -1;
    note.samplesLeft = (int) (sampleRate.load() * previewSeconds);

    const juce::SpinLock::ScopedLockType lock (previewLock);

    // A newer request for the same pitch replaces the one still queued.
    previewQueue.removeIf ([&] (const PreviewNote& p) { return p.pitch == note.pitch; });

    // renderPreviews moves the queue into soundingPreviews, so both count towards the limit. A
    // pitch that already sounds takes over its old place and adds nothing. A note over the limit
    // is dropped.
    bool sounding = false;
    for (const auto& p : soundingPreviews)
        sounding = sounding || p.pitch == note.pitch;

    if (previewQueue.size() + soundingPreviews.size() + (sounding ? 0 : 1) <= maxPreviews)
        previewQueue.add (note);
}

void MelvantaAudioProcessor::panic()
{
    logInfo ("PANIC: Stopping all, resetting connections");

    recMidiEngine.stop();
    pendingRecStart.store (false);
    resyncOnStart.store (false);
    resyncPending.store (false);

    disconnectTargetReceiver();

    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        liveClips.clear();
    }
    queuedLiveSlotMask.store (0);

    // Every active slot drops what is pending and silences what it sounded; like the flush, at
    // the start of the next block, after every note-on the engines rendered before they stopped.
    if (blocksRunning.load())
        registryPanicPending.store (true);
    else if (registry->isMapped())
        registry->panic();

    // sendRequestedResets turns this into controller messages on the own output, in the next block
    // that brings a MIDI buffer.
    panicFlushPending.store (true);

    const juce::SpinLock::ScopedLockType lock (previewLock);
    previewQueue.clearQuick();
    soundingPreviews.clearQuick();
}

void MelvantaAudioProcessor::disconnectTargetReceiver()
{
    disconnectTargetReceiverNow (false);
}

void MelvantaAudioProcessor::disconnectTargetReceiverNow (bool fromAudioThread)
{
    // Has to precede the store of -1 below, or the slot to be reset would be lost.
    requestSlotReset (targetSlot.load());

    // A stopped engine has nothing sounding; stopping it again would only send all-notes-off
    // into the next block (and into a take that starts in it).
    if (genEngine.playing.load())
        genEngine.stop();

    stopParallelStreamsNow();

    if (fromAudioThread)
    {
        // Emptying the clip map frees memory: the message thread does it.
        clearLiveClipsRequested.store (true);
        triggerAsyncUpdate();
    }
    else
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        liveClips.clear();
    }

    // Without this a start asked for earlier would bring the sound back after the disconnect.
    pendingGenStart.store (false);
    waitForGenLoopEnd.store (false);
    targetSlot.store (-1);

    const juce::SpinLock::ScopedLockType lock (armedLock);
    playingGenerationId = juce::String();
}
