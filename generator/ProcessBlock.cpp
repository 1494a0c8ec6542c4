/*
 * Runs each audio block: it ends what was asked to stop, reads the host transport, starts waiting
 * live slots, handles recording, renders the engines, and then starts armed clips. GEN, slot and
 * preview events gather in slotOutput and are written once per slot; what is meant for the own
 * output goes into the block's MIDI buffer. Armed GEN clips start after rendering, so they first
 * sound in the next block, while the input engine renders last and can sound in the block that
 * starts it. Work that may allocate is flagged and left to the message thread through
 * triggerAsyncUpdate.
 */
#include "generator/MelvantaAudioProcessor.h"

#include "registry/SharedRegistry.h"

#include <cmath>

// The audio block callback. Nothing here allocates, waits on a lock held for longer than a
// copy, or touches a file: log lines go through the realtime log.

namespace
{
    // In quarter notes: at 120 BPM this is 75 ms, about 3307 samples at 44100 Hz. It has to stay
    // wider than the stretch one block covers, or a bar start could fall between two blocks and be
    // missed.
    constexpr double barWindowQuarters = 0.15;

    // Counts bars of four quarters: position 8.1 is 0.1 into its bar and inside the window, 8.2 is
    // outside.
    bool isInsideBarWindow (double ppq) noexcept
    {
        return std::fmod (ppq, 4.0) < barWindowQuarters;
    }

    // Matches controller 123 on any channel, since the mask drops the channel bits of the status
    // byte.
    bool isAllNotesOff (const juce::MidiMessageMetadata& event) noexcept
    {
        return event.numBytes >= 2 && (event.data[0] & 0xf0) == 0xb0 && event.data[1] == 123;
    }

    const char* yesNo (bool value) noexcept { return value ? "yes" : "no"; }
}

// Without a playhead or a position the defaults of HostPosition are returned. hostTempo changes
// only for a tempo above zero, so the last good one stays in force when the host reports none.
MelvantaAudioProcessor::HostPosition MelvantaAudioProcessor::readPlayHead()
{
    HostPosition position;
    auto* head = getPlayHead();
    if (head == nullptr)
        return position;

    const auto info = head->getPosition();
    if (! info.hasValue())
        return position;

    position.isPlaying = info->getIsPlaying();
    position.ppq = info->getPpqPosition().orFallback (0.0);
    position.isLooping = info->getIsLooping();

    if (const auto loop = info->getLoopPoints())
    {
        position.loopStartPpq = loop->ppqStart;
        position.loopEndPpq = loop->ppqEnd;
    }

    if (const auto bpm = info->getBpm(); bpm.hasValue() && *bpm > 0.0)
    {
        const auto old = hostTempo.exchange (*bpm);
        if (std::abs (old - *bpm) > 0.01)
            realtimelog::post (realtimelog::Level::debug, "PluginProcessor::processBlock host tempo=%.2f", *bpm);
    }

    return position;
}

// One flag per thread: it is true only for the thread that is inside processBlock, which is how
// requestSlotReset tells a call made during the block from one made elsewhere.
thread_local bool MelvantaAudioProcessor::insideProcessBlock = false;

void MelvantaAudioProcessor::sendRequestedResets (juce::MidiBuffer* midi) noexcept
{
    // Takes all requests in one step; one that arrives after this waits for the next call.
    const auto resets = pendingSlotResets.exchange (0);
    for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
        if ((resets & (1 << slot)) != 0)
            registry->requestReset (slot);

    if (registryPanicPending.exchange (false) && registry->isMapped())
        registry->panic();

    // The flush waits for a block to carry it.
    if (midi != nullptr && panicFlushPending.exchange (false))
    {
        // On each channel, controller 120 cuts all sound, 123 releases the notes and 64 at value 0
        // lifts the sustain pedal, which could otherwise hold released notes.
        for (int channel = 1; channel <= 16; ++channel)
        {
            midi->addEvent (juce::MidiMessage::controllerEvent (channel, 120, 0), 0);
            midi->addEvent (juce::MidiMessage::controllerEvent (channel, 123, 0), 0);
            midi->addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
        }
    }
}

void MelvantaAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    const auto numSamples = audio.getNumSamples();
    // Counting from 1 leaves 0 to mean that no block has run yet, which getReceiverLagBlocks
    // relies on.
    const auto stamp = ++blockCounter;
    juce::ScopedNoDenormals noDenormals;
    // Set back when the block ends, on every way out of it.
    const juce::ScopedValueSetter<bool> inside (insideProcessBlock, true);

    // Before anything renders: a stop or panic of the window ends what earlier blocks sent.
    sendRequestedResets (&midi);

    const auto position = readPlayHead();
    const auto isPlaying = position.isPlaying;
    const auto ppq = position.ppq;
    const auto inWindow = isInsideBarWindow (ppq);
    const auto tempo = hostTempo.load();

    // Transport edges; the very first block counts as a start when the host already plays.
    bool startEdge = false, stopEdge = false;
    if (! transportSeen)
    {
        transportSeen = true;
        startEdge = isPlaying;
    }
    else
    {
        stopEdge = wasPlaying && ! isPlaying;
        startEdge = ! wasPlaying && isPlaying;
    }
    wasPlaying = isPlaying;
    // rebuildLiveSlot reads this on the message thread to choose between waiting for a bar and
    // starting at once.
    hostPlaying.store (isPlaying);

    // Live slots waiting for the bar.
    if (liveModeEnabled.load())
    {
        // A stopped host brings no bar line, so queued slots then start without waiting for one.
        if (queuedLiveSlotMask.load() != 0 && (! isPlaying || inWindow))
        {
            const auto mask = queuedLiveSlotMask.exchange (0);
            for (int slot = -1; slot <= 4; ++slot)
                if ((mask & (1 << slotEngineIndex (slot))) != 0)
                    rebuildLiveSlot (slot, true);
        }
    }

    // Advanced before the check below, so it marks the end of this block. With 1000 counted and
    // 512 samples to come, a slot due at 1400 starts now, at the front of the block that contains
    // its due point.
    const auto counter = (liveSampleCounter += numSamples);

    // Live slots waiting for their phase.
    if (liveModeEnabled.load())
    {
        for (int slot = -1; slot <= 4; ++slot)
        {
            auto& due = deferredLiveDue[(size_t) slotEngineIndex (slot)];
            auto value = due.load();
            // The exchange succeeds only if the due count is still the one just read; a slot
            // cancelled or rescheduled by the message thread in between is left alone.
            if (value >= 0 && value <= counter && due.compare_exchange_strong (value, -1))
                rebuildLiveSlot (slot, true);
        }
    }

    // A recording the user ended while the host plays is not restarted by the same play.
    const auto isRecordingNow = recorder.getState() == RecordState::recording;
    if (wasRecording && ! isRecordingNow && isPlaying)
        autoRecordSuppressed = true;
    if (! isPlaying)
        autoRecordSuppressed = false;
    wasRecording = isRecordingNow;

    if (startEdge || stopEdge)
        realtimelog::post (realtimelog::Level::info, "Transport: %s, recording=%s",
                           isPlaying ? "playing" : "stopped", yesNo (recorder.getState() == RecordState::recording));

    if (stopEdge && recorder.getState() == RecordState::recording)
    {
        realtimelog::post (realtimelog::Level::info, "DAW stopped - auto-stopping recording");
        stopRecordingFromAudioThread();
    }

    if (autoRecordOnPlay.load())
    {
        if (! autoRecordAnnounced)
        {
            autoRecordAnnounced = true;
            realtimelog::post (realtimelog::Level::info, "Auto-record feature ENABLED - monitoring DAW transport");
        }

        if (startEdge && recorder.getState() != RecordState::recording && ! autoRecordSuppressed)
        {
            realtimelog::post (realtimelog::Level::info, "Auto-record triggered: DAW started playing (tempo=%.1f BPM, PPQ=%.2f)", tempo, ppq);
            // Marks the new input and begins the audio capture before the recorder starts, so both
            // are ready when recordBlock runs later in this block.
            beginTakeFromAudioThread();
            recorder.startRecording (tempo, ppq, sampleRate.load());
            realtimelog::post (realtimelog::Level::info, variant == PluginVariant::effect
                                                             ? "Auto-record started successfully (audio buffer cleared)"
                                                             : "Auto-record started successfully (MIDI-only instrument variant)");
        }
    }

    // Input playback follows tempo changes and host starts on the bar grid.
    if (recMidiEngine.playing.load() && isPlaying && ! resyncPending.load())
    {
        // Differences of up to 0.5 BPM are ignored: with 120 as the last synced tempo, 120.3
        // changes nothing, while 121 schedules a restart at the next bar.
        const auto syncTempo = lastSyncTempo.load();
        if (syncTempo > 0.0 && std::abs (tempo - syncTempo) > 0.5)
        {
            resyncPending.store (true);
            realtimelog::post (realtimelog::Level::debug, "TEMPO CHANGE DETECTED: %.1f -> %.1f BPM - scheduling re-sync", syncTempo, tempo);
        }
    }

    // resyncOnStart is set when the input was started with the host stopped, and so without a bar
    // to align to.
    if (startEdge && recMidiEngine.playing.load() && resyncOnStart.load())
    {
        if (inWindow)
        {
            rewindInputPlayback();
            resyncOnStart.store (false);
            lastSyncTempo.store (tempo);
            realtimelog::post (realtimelog::Level::debug, "RE-SYNC TO DAW: reset playback to bar start at %.1f BPM", tempo);
        }
        else
        {
            resyncPending.store (true);
            realtimelog::post (realtimelog::Level::debug, "RE-SYNC PENDING: waiting for bar boundary (beat=%.2f)", std::fmod (ppq, 4.0));
        }
    }

    // Serves both a tempo change and a start outside the window; clearing both flags keeps the
    // input from being rewound a second time.
    if (resyncPending.load() && isPlaying && inWindow)
    {
        rewindInputPlayback();
        resyncPending.store (false);
        resyncOnStart.store (false);
        lastSyncTempo.store (tempo);
        realtimelog::post (realtimelog::Level::debug, "RE-SYNC COMPLETE: reset to bar boundary at %.1f BPM", tempo);
    }

    // Audio passes through; a mono input feeds both sides of the stereo output.
    {
        const auto numInputs = getTotalNumInputChannels();
        const auto numOutputs = juce::jmin (getTotalNumOutputChannels(), audio.getNumChannels());

        // Only outputs without an input of their own are touched. They may hold leftover data, so
        // they are filled from the mono input or cleared.
        for (int channel = numInputs; channel < numOutputs; ++channel)
        {
            if (numInputs == 1)
                audio.copyFrom (channel, 0, audio, 0, 0, numSamples);
            else if (! audio.hasBeenCleared())
                audio.clear (channel, 0, numSamples);
        }
    }

    // The order matters: these three fill slotOutput and the fourth sends it, so anything added
    // for a slot later would miss this block's write.
    renderGenEngine (midi, numSamples);
    renderSlotEngines (midi, numSamples);
    renderPreviews (numSamples);
    writeSlotOutput (stamp);

    if (pendingRecStart.load())
        startArmedInput (position, inWindow);

    // Taken in each block, whether or not a start waits for it, so an old wrap cannot set off a
    // later start.
    const auto loopWrapped = genEngine.loopWrapped.exchange (false);

    if (liveModeEnabled.load() && pendingGenStart.load())
    {
        // Live mode plays from its own clips, so a start left from ordinary playback is discarded
        // together with its options.
        pendingGenStart.store (false);
        forceGenStart.store (false);
        waitForGenLoopEnd.store (false);
        realtimelog::post (realtimelog::Level::info, "LiveMode: suppressed stale pendingGenAlignedPlayback trigger");
    }

    if (pendingGenStart.load())
        startArmedGeneration (position, inWindow, loopWrapped);

    if (syncToDAWEnabled.load())
    {
        // One snapshot serves the stop, start and jump checks below.
        const auto anySlotEngine = [this] {
            for (auto& s : slotEngines)
                if (s.inUse.load())
                    return true;
            return false;
        }();

        // A start still waiting counts as well: the host's stop cancels it, so it does not run as
        // an immediate start while the host stands still.
        if (stopEdge && (genEngine.playing.load() || anySlotEngine || pendingGenStart.load()))
        {
            requestSlotReset (targetSlot.load());
            genEngine.stop();
            stopParallelStreamsNow();
            pendingGenStart.store (false);
            waitForGenLoopEnd.store (false);
            {
                const juce::SpinLock::ScopedLockType lock (armedLock);
                playingGenerationId = juce::String();
            }
            realtimelog::post (realtimelog::Level::info, "GEN STOPPED (DAW stopped)");
        }
        else if (startEdge && ! genEngine.playing.load() && ! anySlotEngine && recorder.getState() != RecordState::recording)
        {
            // A single clip or streams will do. The start step has already run in this block, so
            // the request is looked at in the next one.
            bool armed;
            {
                const juce::SpinLock::ScopedLockType lock (armedLock);
                armed = ! armedMidi.isEmpty() || ! armedStreams.empty();
            }
            if (armed)
                pendingGenStart.store (true);
        }

        if ((genEngine.playing.load() || anySlotEngine) && isPlaying)
        {
            // A drop of more than one quarter counts as a jump: a host loop going from 16 back to
            // 0 rewinds the engines, while a step back of 0.2 is taken as jitter.
            const auto previous = lastPpqPosition.exchange (ppq);
            if (ppq < previous - 1.0)
            {
                // The host jumped back: what sounds now ends before the clip starts again.
                genEngine.releaseSoundingNotes();
                genEngine.seekToSample (0);
                for (auto& s : slotEngines)
                {
                    if (s.inUse.load())
                    {
                        s.engine.releaseSoundingNotes();
                        s.engine.seekToSample (0);
                    }
                }
                realtimelog::post (realtimelog::Level::info, "GEN LOOP RESET");
            }
        }
    }

    // Brings the input back together with the GEN clip when the host starts, unless a take is
    // being recorded or the input already plays.
    if (playBothEnabled.load() && syncToDAWEnabled.load() && startEdge
        && recorder.getState() != RecordState::recording && ! recMidiEngine.playing.load())
    {
        bool cached;
        {
            const juce::SpinLock::ScopedLockType lock (recSourceLock);
            cached = ! recMidiSource.isEmpty();
        }

        if (cached)
        {
            // startArmedInput has had its turn in this block, so the input starts in the next one
            // at the earliest.
            pendingRecStart.store (true);
            realtimelog::post (realtimelog::Level::info, "REC MIDI AUTO-START on DAW play (cached)");
        }
        else if (recorder.getLengthSamples() > 0 && recorder.getRecorded().getNumEvents() > 0)
        {
            // Copying the take is left to the message thread, which then arms the start.
            recSourceFromRecordingRequested.store (true);
            triggerAsyncUpdate();
        }
    }

    if (syncToDAWEnabled.load() && stopEdge && recMidiEngine.playing.load())
    {
        recMidiEngine.stop();
        realtimelog::post (realtimelog::Level::info, "REC MIDI STOPPED (DAW stopped)");
    }

    if (! midi.isEmpty())
    {
        // Looks at one in a hundred blocks that carry MIDI, which keeps the log readable. Note-ons
        // with velocity 0 are really note-offs and are not counted.
        if (midiInLogCounter++ % 100 == 0)
        {
            int notes = 0;
            for (const auto event : midi)
                if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0)
                    ++notes;
            if (notes > 0)
                realtimelog::post (realtimelog::Level::debug, "MIDI IN: %d notes, recording=%s", notes,
                                   recorder.getState() == RecordState::recording ? "YES" : "NO");
        }
    }

    recordBlock (audio, midi, numSamples);
    // Rendered after recordBlock, or a take would record the playback of the earlier input.
    recMidiEngine.renderBlock (midi, numSamples, hostTempo.load());

    // Previews on the own output come last, so the take does not record them.
    midi.addEvents (previewLanes[(size_t) slotEngineIndex (-1)], 0, numSamples, 0);
}

void MelvantaAudioProcessor::rewindInputPlayback()
{
    // What the input sounds now ends before its loop starts again.
    recMidiEngine.releaseSoundingNotes();
    recMidiEngine.seekToSample (0);
}

void MelvantaAudioProcessor::beginTakeFromAudioThread() noexcept
{
    // A take is a new input; the waveform restarts with the capture (the message thread resets
    // the thumbnail when it sees the new take).
    rememberInputBeforeTake();
    // The new number goes to the capture as well, which ties the audio to this take. What was
    // there before is remembered first, while the old number and flags still stand.
    const auto input = ++inputGeneration;
    hasTranscribedAudio.store (false);
    audioDetected.store (false);
    importedAudio.store (false);

    // Only the effect variant captures audio; in the other variant a take is MIDI only.
    if (variant == PluginVariant::effect)
        audioCapture.begin (sampleRate.load(), input);
}

void MelvantaAudioProcessor::stopRecordingFromAudioThread()
{
    // Only the take ends here; handing its audio over and starting its transcription is left to
    // the message thread, which the recorder's stop notifies (the flag is set first, so that
    // update sees it; the timer looks at it too).
    audioCapture.end();
    takeEndedOnAudioThread.store (true);
    recorder.stopRecording();
}

void MelvantaAudioProcessor::recordBlock (const juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi, int numSamples)
{
    // The recorder is handed every block, ahead of the checks below, which concern audio only.
    recorder.addBlock (midi, numSamples);

    if (variant != PluginVariant::effect || recorder.getState() != RecordState::recording)
        return;

    const auto numInputs = getTotalNumInputChannels();
    if (numInputs <= 0)
        return;

    // Once set, the flag stays up for the rest of the take; beginTakeFromAudioThread lowers it for
    // the next one.
    if (audioCapture.append (audio, numInputs, numSamples) > 0.001f)
        audioDetected.store (true);
}

void MelvantaAudioProcessor::renderGenEngine (juce::MidiBuffer& midi, int numSamples)
{
    const auto slot = targetSlot.load();

    // Routing moved away from a slot: give up its writer claim so another generator may take it.
    if (lastWrittenTargetSlot >= 0 && lastWrittenTargetSlot != slot)
    {
        registry->releaseWriter (lastWrittenTargetSlot);
        lastWrittenTargetSlot = -1;
    }

    // A playing engine with a receiver slot goes through the filter. With the own output as
    // target, or with the engine stopped, the events go straight into the block's MIDI buffer.
    if (slot >= 0 && genEngine.playing.load())
    {
        scratchRendered.clear();
        genEngine.renderBlock (scratchRendered, numSamples, hostTempo.load());

        // The receiver silences its own notes on reset; the engine's all-notes-off would cut
        // what another track still holds.
        scratchFiltered.clear();
        for (const auto event : scratchRendered)
            if (! isAllNotesOff (event))
                scratchFiltered.addEvent (event.data, event.numBytes, event.samplePosition);

        if (! scratchFiltered.isEmpty())
        {
            slotOutput[(size_t) slot].addEvents (scratchFiltered, 0, -1, 0);
            // Noted only when there are events to send, so a slot that was chosen but got nothing
            // leaves no claim to give up.
            lastWrittenTargetSlot = slot;
        }
    }
    else
    {
        // A stopped engine still sends the all-notes-off and releases it owes, then returns.
        genEngine.renderBlock (midi, numSamples, hostTempo.load());
    }
}

void MelvantaAudioProcessor::renderSlotEngines (juce::MidiBuffer& midi, int numSamples)
{
    for (int slot = -1; slot <= 4; ++slot)
    {
        auto& s = slotEngines[(size_t) slotEngineIndex (slot)];
        if (! s.inUse.load() || ! s.engine.playing.load())
            continue;

        // Both renderers share this scratch buffer, so it must be emptied before each engine;
        // otherwise one slot would receive the events of another.
        scratchRendered.clear();
        s.engine.renderBlock (scratchRendered, numSamples, hostTempo.load());

        if (scratchRendered.isEmpty())
            continue;

        if (slot < 0)
            midi.addEvents (scratchRendered, 0, -1, 0);
        else
            slotOutput[(size_t) slot].addEvents (scratchRendered, 0, -1, 0);
    }
}

void MelvantaAudioProcessor::writeSlotOutput (juce::int64 stamp)
{
    // One write per slot and block: the receiver keeps the order of what it reads, so a block
    // must arrive as one run in time order, not as one run per source.
    for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
    {
        // Cleared even when nothing was sent, so each block starts with empty buffers. The stamp
        // is the block's number, the same count getReceiverLagBlocks measures a receiver's read
        // stamp against.
        auto& events = slotOutput[(size_t) slot];
        if (! events.isEmpty())
            registry->WriteMidi (slot, events, stamp);
        events.clear();
    }
}

void MelvantaAudioProcessor::startArmedInput (const HostPosition& position, bool insideBarWindow)
{
    const auto tempo = hostTempo.load();
    // For the log only: position 18 shows as bar 4.50 and beat 2.00.
    const auto bar = position.ppq * 0.25;
    const auto beat = std::fmod (position.ppq, 4.0);

    // While the host runs, the request stays pending until a block falls inside the bar window;
    // with the host stopped the input starts at once.
    if (position.isPlaying && ! insideBarWindow)
    {
        if (waitingForBarLogCounter++ % 100 == 0)
            realtimelog::post (realtimelog::Level::debug, "WAITING FOR BAR: DAW bar=%.2f beat=%.2f", bar, beat);
        return;
    }

    if (! recMidiEngine.startPrepared (tempo))
        return;   // the message thread has not staged the source yet; try again next block

    // Lowered only after the engine has started, which is what makes the retry above work. The
    // restage request has the message thread build the clip again for the next start.
    pendingRecStart.store (false);
    restageRecRequested.store (true);
    triggerAsyncUpdate();

    if (position.isPlaying)
    {
        resyncOnStart.store (false);
        lastSyncTempo.store (tempo);
        realtimelog::post (realtimelog::Level::info, "ALIGNED START: DAW bar=%.2f beat=%.2f loop=%.2fs-%.2fs",
                           bar, beat, recLoopStart.load(), recLoopEnd.load());
    }
    else
    {
        // Started without a bar grid, so the input has to be realigned when the host next starts.
        resyncOnStart.store (true);
        lastSyncTempo.store (tempo);
        realtimelog::post (realtimelog::Level::info, "IMMEDIATE START (DAW stopped): loop=%.2fs-%.2fs",
                           recLoopStart.load(), recLoopEnd.load());
    }
}

// Tries to start what is armed and leaves pendingGenStart up as long as the time is not right. A
// single clip goes to genEngine and is moved to the fitting position; streams start in the slot
// engines from the mask.
void MelvantaAudioProcessor::startArmedGeneration (const HostPosition& position, bool insideBarWindow, bool loopWrapped)
{
    {
        // Right after a start the message thread stages the armed clip again; until it has, a new
        // start waits (a block or two) rather than play nothing.
        const juce::SpinLock::ScopedLockType lock (armedLock);
        if (armedStreams.empty() && ! armedMidi.isEmpty() && ! genEngine.hasPreparedClip())
            return;
    }

    const auto force = forceGenStart.exchange (false);
    bool startNow;

    // When one loop is to follow another, only the wrap seen in this block lets the new clip in.
    // If the old one has stopped meanwhile, the usual rule applies: forced, host stopped or inside
    // the bar window.
    if (waitForGenLoopEnd.load() && genEngine.playing.load())
        startNow = loopWrapped;
    else
        startNow = force || ! position.isPlaying || insideBarWindow;

    if (! startNow)
        return;

    // Remembers that a switch was asked for, in which case the clip begins at 0 and is not aligned
    // to the host or the input.
    const auto loopEndSwitch = waitForGenLoopEnd.exchange (false);
    const auto ppq = position.ppq;
    const auto tempo = hostTempo.load();
    const auto rate = sampleRate.load();

    juce::String generationId;
    double armedTempoCopy, loopLength;
    int slotCopy;
    bool hasStreams;
    {
        // One copy under the lock, so the values used below belong to the same arming even if the
        // message thread arms something else meanwhile.
        const juce::SpinLock::ScopedLockType lock (armedLock);
        generationId = armedGenerationId;   // a reference-counted copy; no allocation
        armedTempoCopy = armedTempo;
        loopLength = armedLoopLength;
        slotCopy = armedSlot;
        hasStreams = ! armedStreams.empty();
    }

    if (! hasStreams)
    {
        // Set along with the start, so the next block already renders the clip to its own
        // destination.
        targetSlot.store (slotCopy);

        if (! genEngine.startPrepared (tempo))
        {
            // Nothing is staged, so the request is dropped and not repeated in every block.
            pendingGenStart.store (false);
            return;
        }

        restageArmedRequested.store (true);
        triggerAsyncUpdate();

        // Keeps a start position inside the loop: 2 s at 44100 Hz are 88200 samples, so the result
        // lies between 0 and 88199. An unusable length gives 0.
        const auto loopSamples = (int) (rate * loopLength);
        const auto clampStart = [loopSamples] (int sample) { return loopSamples < 1 ? 0 : juce::jlimit (0, loopSamples - 1, sample); };

        if (loopEndSwitch)
        {
            // Stored on each of these paths: processBlock compares the next position with it, and
            // an old, higher value would look like a jump back and undo the start position.
            lastPpqPosition.store (ppq);
            realtimelog::post (realtimelog::Level::info, "GEN SYNC: loop-end switch, start from beginning");
        }
        else if (playBothEnabled.load() && recMidiEngine.playing.load() && loopLength > 0.0)
        {
            // Folds the input's position into the clip's loop: with the input at 9.5 s and a loop
            // of 4 s, the clip joins at 1.5 s.
            auto pos = std::fmod (recMidiEngine.getPositionSeconds (0), loopLength);
            if (pos < 0.0)
                pos += loopLength;
            genEngine.seekToSample (clampStart ((int) (pos * rate)));
            lastPpqPosition.store (ppq);
            realtimelog::post (realtimelog::Level::info, "GEN SYNC: follow Master at %.2fs", pos);
        }
        else if (position.isPlaying && loopLength > 0.0 && ! playBothEnabled.load())
        {
            // Finds where the clip would be had it looped since the start of the song or of the
            // host's loop. At 120 BPM a 4 s loop has 8 beats; position 18 leaves 2 beats, so it
            // joins at 1 s. With a host loop from 4, 14 leaves 6 beats, or 3 s.
            const auto beatsPerSecond = armedTempoCopy / 60.0;
            auto x = ppq;
            if (position.isLooping && position.loopStartPpq < position.loopEndPpq)
                x -= position.loopStartPpq;
            const auto pos = std::fmod (x, loopLength * beatsPerSecond) / beatsPerSecond;
            genEngine.seekToSample (clampStart ((int) (rate * pos)));
            lastPpqPosition.store (ppq);
            realtimelog::post (realtimelog::Level::info, "GEN SYNC: start at %.2fs (DAW ppq=%.1f)", pos, ppq);
        }
        else
        {
            lastPpqPosition.store (ppq);
            realtimelog::post (realtimelog::Level::info, "GEN SYNC: start from beginning");
        }

        const juce::SpinLock::ScopedLockType lock (armedLock);
        playingGenerationId = generationId;
    }
    else
    {
        stopParallelStreamsNow();
        // Must run before the engines start, as it stops those in use. It also sets the target to
        // -1, and passing true leaves emptying the live clips to the message thread.
        disconnectTargetReceiverNow (true);

        const auto mask = armedStreamSlotMask.load();
        int started = 0;
        for (int slot = -1; slot <= 4; ++slot)
        {
            if ((mask & (1 << slotEngineIndex (slot))) == 0)
                continue;

            auto& s = slotEngines[(size_t) slotEngineIndex (slot)];
            // An engine without a staged clip stays out of use, and the others start without it.
            if (s.engine.startPrepared (tempo))
            {
                s.inUse.store (true);
                ++started;
            }
        }

        restageArmedRequested.store (true);
        triggerAsyncUpdate();

        realtimelog::post (realtimelog::Level::info, "Started parallel playback with %d streams", started);
        {
            const juce::SpinLock::ScopedLockType lock (armedLock);
            playingGenerationId = juce::String();
        }
        realtimelog::post (realtimelog::Level::info, "PARALLEL ALIGNED START");
    }

    // Reached by both kinds of start; the early returns for a wait leave the flag up, so the next
    // block tries again.
    pendingGenStart.store (false);
}

void MelvantaAudioProcessor::renderPreviews (int numSamples)
{
    // Emptied before the lock is tried: if the block has to skip the previews, processBlock still
    // sends the own lane and would repeat the last block's events.
    for (auto& lane : previewLanes)
        lane.clear();

    const juce::SpinLock::ScopedTryLockType lock (previewLock);
    if (! lock.isLocked())
        return;   // the message thread holds it; the previews wait for the next block

    if (previewQueue.isEmpty() && soundingPreviews.isEmpty())
        return;

    auto laneOf = [this] (int slot) -> juce::MidiBuffer& { return previewLanes[(size_t) slotEngineIndex (isEngineSlot (slot) ? slot : -1)]; };

    // All old notes of the queued pitches end before the loop below adds the new ones. Both land
    // on sample 0, where a MidiBuffer keeps the order of adding, so a note-off cannot cut its
    // successor.
    for (const auto& queued : previewQueue)
    {
        for (int i = soundingPreviews.size(); --i >= 0;)
        {
            if (soundingPreviews.getReference (i).pitch == queued.pitch)
            {
                const auto& old = soundingPreviews.getReference (i);
                // Sent to the slot where the old note sounds, which may differ from the slot of
                // the new one.
                laneOf (old.slot).addEvent (juce::MidiMessage::noteOff (1, old.pitch, (juce::uint8) 0), 0);
                soundingPreviews.remove (i);
            }
        }
    }

    for (const auto& queued : previewQueue)
    {
        laneOf (queued.slot).addEvent (juce::MidiMessage::noteOn (1, queued.pitch, (juce::uint8) queued.velocity), 0);
        soundingPreviews.add (queued);
    }

    previewQueue.clearQuick();

    // Runs backwards, so removing an entry does not shift those still to be visited.
    for (int i = soundingPreviews.size(); --i >= 0;)
    {
        auto& p = soundingPreviews.getReference (i);
        p.samplesLeft -= numSamples;

        if (p.samplesLeft <= 0)
        {
            // Finds the sample at which the note ends: with 700 samples left and blocks of 512,
            // the first block leaves 188 and the second -324, and -324 + 512 puts the note-off at
            // 188. The limits keep it inside the block.
            const auto at = juce::jlimit (0, juce::jmax (0, numSamples - 1), p.samplesLeft + numSamples);
            laneOf (p.slot).addEvent (juce::MidiMessage::noteOff (1, p.pitch, (juce::uint8) 0), at);
            // Comes last, because p refers to the element that is removed here.
            soundingPreviews.remove (i);
        }
    }

    // A receiver's previews join what the engines send it in this block.
    for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
        slotOutput[(size_t) slot].addEvents (laneOf (slot), 0, numSamples, 0);
}
