#include "generator/MelvantaAudioProcessor.h"

#include "algorithms/AlgorithmManager.h"
#include "core/PluginLogger.h"
#include "generator/FallbackEditor.h"
#include "generator/GeneratorState.h"
#include "registry/SharedRegistry.h"

#include <cmath>

namespace
{
    // Room for about 11.5 MB of recorded MIDI, reserved once so that recording never allocates.
    constexpr int recorderReserveEvents = 1'200'000;
}

MelvantaAudioProcessor::MelvantaAudioProcessor (PluginVariant v)
    : juce::AudioProcessor (makeBuses (v)), variant (v)
{
    registry = std::make_unique<SharedRegistry>();

    for (auto& due : deferredLiveDue)
        due.store (-1);

    previewQueue.ensureStorageAllocated (2 * maxPreviews);
    soundingPreviews.ensureStorageAllocated (2 * maxPreviews);

    logBanner();
    algorithmManager = std::make_unique<AlgorithmManager>();

    formatManager.registerBasicFormats();
    recorder.onStateChanged = [this] (RecordState s) { onRecorderStateChanged (s); };
    loadTranscriptionSettings();

    // Writes what the audio thread queued for the log and the registry's deferred lines, and
    // feeds the captured audio to the waveform.
    startTimer (50);
}

MelvantaAudioProcessor::~MelvantaAudioProcessor()
{
    stopTimer();
    cancelPendingUpdate();

    // Workers read the members below; none may outlive them.
    waitForRunsToEnd();

    recorder.onStateChanged = nullptr;
    recorder.onRecordingFinished = nullptr;

    // Resets still waiting for a block, then the writer claims, so a receiver is neither left
    // sounding nor waiting for a lapsed lease.
    sendRequestedResets (nullptr);
    for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
        registry->releaseWriter (slot);

    flushAudioThreadLog();
    PluginLogger::getInstance().info ("Melvanta shutting down");
}

void MelvantaAudioProcessor::waitForRunsToEnd()
{
    runTracker->processorDestroyed.store (true);
    std::unique_lock<std::mutex> lock (runTracker->mutex);
    runTracker->allEnded.wait (lock, [this] { return runTracker->activeRuns == 0; });
}

void MelvantaAudioProcessor::replaceAlgorithmManagerForTesting (std::unique_ptr<AlgorithmManager> manager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    algorithmManager = std::move (manager);
}

juce::AudioProcessor::BusesProperties MelvantaAudioProcessor::makeBuses (PluginVariant v)
{
    auto buses = BusesProperties();
    if (v == PluginVariant::effect)
        buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);
    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

void MelvantaAudioProcessor::logBanner()
{
    auto& log = PluginLogger::getInstance();
    log.info (getName() + " v" + melvantaVersionString + " (" + __DATE__ + ") | "
              + juce::PluginHostType().getHostDescription() + " | "
              + juce::AudioProcessor::getWrapperTypeDescription (wrapperType)
              + " | JUCE " + juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf ("JUCE v", false, false));
    log.info ("System: " + juce::SystemStats::getOperatingSystemName() + " | "
              + juce::SystemStats::getCpuModel() + " (" + juce::String (juce::SystemStats::getNumCpus()) + " cores)"
              + " | " + juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB RAM"
              + " | x86_64");
}

const juce::String MelvantaAudioProcessor::getName() const
{
    return variant == PluginVariant::effect ? "Melvanta Master" : "Melvanta Master Instrument";
}

void MelvantaAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    const auto rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const auto previousRate = sampleRate.exchange (rate);
    preparedBlockSize = juce::jmax (samplesPerBlock, 0);
    hasBeenPrepared.store (true);
    blocksRunning.store (true);

    genEngine.setSampleRate (rate);
    recMidiEngine.setSampleRate (rate);
    genEngine.prepareToPlay (rate, preparedBlockSize);
    recMidiEngine.prepareToPlay (rate, preparedBlockSize);

    // The slot engines play at the host's rate too: kept at their default, a parallel stream at
    // another rate would loop early (at 48 kHz a 10 s window wraps after 9.19 s).
    for (auto& s : slotEngines)
        s.engine.prepareToPlay (rate, preparedBlockSize);

    // A take restored before the host said its rate was laid out at the rate it was recorded
    // at; it plays at the output rate from now on.
    if (recorder.getState() == RecordState::stopped && recorder.getSampleRate() != rate)
        convertTakeToSampleRate (rate);
    juce::ignoreUnused (previousRate);

    recorder.reserve (recorderReserveEvents);

    // Room for the audio a take captures; the audio thread only fills it.
    if (variant == PluginVariant::effect)
        audioCapture.reserveForRate (rate);

    {
        const juce::SpinLock::ScopedLockType lock (previewLock);
        previewQueue.ensureStorageAllocated (2 * maxPreviews);
        soundingPreviews.ensureStorageAllocated (2 * maxPreviews);
        previewQueue.clearQuick();
        soundingPreviews.clearQuick();
    }

    const auto bufferBytes = maxEventsPerBlock * 16;
    scratchRendered.ensureSize ((size_t) bufferBytes);
    scratchFiltered.ensureSize ((size_t) bufferBytes);
    for (auto& lane : previewLanes)
        lane.ensureSize (1024);
    for (auto& events : slotOutput)
        events.ensureSize ((size_t) bufferBytes + 1024);

    PluginLogger::getInstance().info ("PluginProcessor::prepareToPlay sampleRate=" + juce::String (rate)
                                      + ", block=" + juce::String (samplesPerBlock));
}

void MelvantaAudioProcessor::convertTakeToSampleRate (double rate)
{
    juce::MidiBuffer take, converted;
    juce::int64 takeLength = 0;
    recorder.copyRecording (take, takeLength);

    const auto ratio = rate / recorder.getSampleRate();
    for (const auto event : take)
        converted.addEvent (event.data, event.numBytes, (int) std::llround (event.samplePosition * ratio));

    const auto tempo = recorder.getTempo();
    recorder.setRecording (converted);
    recorder.setTakeFormat (rate, tempo);
}

void MelvantaAudioProcessor::releaseResources()
{
    // No block follows until the next prepare: what the window asked for goes out now.
    blocksRunning.store (false);
    sendRequestedResets (nullptr);

    const juce::SpinLock::ScopedLockType lock (previewLock);
    previewQueue.clearQuick();
    soundingPreviews.clearQuick();
}

bool MelvantaAudioProcessor::isLayoutSupportedFor (PluginVariant v, const BusesLayout& layouts)
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    if (v == PluginVariant::instrument)
        return input.isDisabled();

    return input.isDisabled() || input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

bool MelvantaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isLayoutSupportedFor (variant, layouts);
}

namespace
{
    std::atomic<MelvantaAudioProcessor::EditorFactory> editorFactory { nullptr };
}

void MelvantaAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

juce::AudioProcessorEditor* MelvantaAudioProcessor::createEditor()
{
    if (auto factory = editorFactory.load())
        return factory (*this);

    return new FallbackEditor (*this);
}

MidiPlaybackEngine* MelvantaAudioProcessor::findSlotEngine (int slot) noexcept
{
    if (! isEngineSlot (slot))
        return nullptr;

    auto& s = slotEngines[(size_t) slotEngineIndex (slot)];
    return s.inUse.load() ? &s.engine : nullptr;
}

void MelvantaAudioProcessor::flushAudioThreadLog()
{
    realtimelog::drain();
    registry->flushDeferredLog();
}

void MelvantaAudioProcessor::timerCallback()
{
    flushAudioThreadLog();
    feedLiveThumbnail();

    if (takeEndedOnAudioThread.exchange (false))
        finishTake();
}

//==============================================================================
void MelvantaAudioProcessor::setOnAutoRecordStateChanged (std::function<void (RecordState)> handler)
{
    onRecordStateChanged = std::move (handler);
}

void MelvantaAudioProcessor::onRecorderStateChanged (RecordState s)
{
    // Called by whichever thread started or stopped the recording (the audio thread for an
    // automatic one), so it only touches atomics and engines' own flags.
    if (s == RecordState::recording)
    {
        disconnectTargetReceiverNow (! juce::MessageManager::existsAndIsCurrentThread());
        if (recMidiEngine.playing.load())
            recMidiEngine.stop();
        pendingRecStart.store (false);
    }

    lastRecorderState.store (s);
    triggerAsyncUpdate();
}

void MelvantaAudioProcessor::handleAsyncUpdate()
{
    if (clearLiveClipsRequested.exchange (false))
    {
        const juce::SpinLock::ScopedLockType lock (liveClipsLock);
        liveClips.clear();
    }

    if (lastRecorderState.load() == RecordState::stopped)
        recordingTempo.store (recorder.getTempo());

    // The host's stop ended a take: what the audio thread may not do (hand over its audio,
    // start a transcription) happens here.
    if (takeEndedOnAudioThread.exchange (false))
        finishTake();

    // Clips the audio thread started were taken out of their engines; put copies back so a later
    // start (the host's next start under DAW-Sync) finds them again.
    if (restageArmedRequested.exchange (false))
        stageArmedClips();

    if (restageRecRequested.exchange (false))
    {
        juce::MidiBuffer source;
        {
            const juce::SpinLock::ScopedLockType lock (recSourceLock);
            source = recMidiSource;
        }
        recMidiEngine.prepareWithLoopRegion (source, recLoopStart.load(), recLoopEnd.load(), recorder.getTempo(), hostTempo.load());
    }

    // Input auto-start from the take: copying the take is message-thread work.
    if (recSourceFromRecordingRequested.exchange (false))
    {
        juce::MidiBuffer take;
        juce::int64 takeLength = 0;
        recorder.copyRecording (take, takeLength);
        const auto rate = sampleRate.load();
        const auto duration = take.isEmpty() || ! (rate > 0.0) ? 0.0 : take.getLastEventTime() / rate;

        {
            const juce::SpinLock::ScopedLockType lock (recSourceLock);
            recMidiSource = take;
        }

        recLoopStart.store (0.0);
        recLoopEnd.store (duration);
        recMidiEngine.prepareWithLoopRegion (take, 0.0, duration, recorder.getTempo(), hostTempo.load());
        pendingRecStart.store (true);
        PluginLogger::getInstance().info ("REC MIDI AUTO-START on DAW play (from recording, dur="
                                          + juce::String (duration, 2) + "s)");
    }

    if (onRecordStateChanged)
        onRecordStateChanged (lastRecorderState.load());
}

void MelvantaAudioProcessor::setRecording (const juce::MidiBuffer& midi)
{
    ++inputGeneration;
    const auto tempo = recorder.getTempo();
    recorder.setRecording (midi);
    recorder.setTakeFormat (sampleRate.load(), tempo);
}

void MelvantaAudioProcessor::setAutoRecordOnPlay (bool enabled)
{
    autoRecordOnPlay.store (enabled);
    PluginLogger::getInstance().info (juce::String ("Auto-record on DAW play: ") + (enabled ? "ENABLED" : "DISABLED"));
}

void MelvantaAudioProcessor::setInputLoopRegion (double startSeconds, double endSeconds) noexcept
{
    loopStart.store (startSeconds);
    loopEnd.store (endSeconds);
}

//==============================================================================
void MelvantaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    GeneratorStateData data;
    data.hasRecording = recorder.getState() == RecordState::stopped;

    if (data.hasRecording)
    {
        juce::int64 takeLength = 0;
        recorder.copyRecording (data.recordedMidi, takeLength);
        data.recordingSampleRate = recorder.getSampleRate();
        data.recordingTempo = recorder.getTempo();
    }

    data.padToBar = padToBar.load();
    data.autoRecordOnPlay = autoRecordOnPlay.load();
    data.recordingDuration = recordingDuration.load();
    data.loopStart = loopStart.load();
    data.loopEnd = loopEnd.load();
    data.generations = generationManager.getGenerations();

    destData.reset();
    copyXmlToBinary (*createGeneratorStateXml (data), destData);
}

void MelvantaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseGeneratorStateBinary (data, sizeInBytes);
    if (xml == nullptr)
    {
        PluginLogger::getInstance().info ("setStateInformation: the host's state is not readable, nothing restored ("
                                          + juce::String (sizeInBytes) + " bytes)");
        return;
    }

    auto state = readGeneratorStateXml (*xml, sampleRate.load());

    if (state.recording)
    {
        ++inputGeneration;
        recorder.setRecording (state.recording->midi);
        recorder.setTakeFormat (state.recording->sampleRate, state.recording->tempo.value_or (recorder.getTempo()));
        recordingTempo.store (recorder.getTempo());

        // Restored into a running processor: lay the take out at the rate it plays at.
        if (hasBeenPrepared.load() && recorder.getSampleRate() != sampleRate.load())
            convertTakeToSampleRate (sampleRate.load());
    }

    if (state.padToBar)
        padToBar.store (*state.padToBar);
    if (state.autoRecordOnPlay)
        autoRecordOnPlay.store (*state.autoRecordOnPlay);
    if (state.recordingDuration)
        recordingDuration.store (*state.recordingDuration);
    if (state.loopRegion)
        setInputLoopRegion (state.loopRegion->first, state.loopRegion->second);
    if (state.generations)
        generationManager.restoreFromState (*state.generations);
}
