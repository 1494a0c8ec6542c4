// The processor's side of audio transcription: the settings, the takes and imports that give
// audio and start the jobs (TranscriptionJobs.cpp), and the waveform of that audio.
#include "generator/TranscriptionJob.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/MidiHelpers.h"

#include <cmath>

namespace
{
    // Semitone steps above the root, in rising order. quantizeMidiToScale picks one of the two
    // tables and hands it to snapPitchToScale with the root.
    constexpr int majorScale[7] = { 0, 2, 4, 5, 7, 9, 11 };
    constexpr int minorScale[7] = { 0, 2, 3, 5, 7, 8, 10 };
    constexpr double maxImportSeconds = 60.0;
    // Counted in samples, not time: 0.1 s at 44100 Hz, about 0.09 s at 48000 Hz. The test in
    // finishTake is strict, so 4410 samples are refused and 4411 pass.
    constexpr int minTranscribedSamples = 4410;
    constexpr float silenceRms = 0.001f;

    float clampSensitivity (float value) { return juce::jlimit (0.05f, 0.95f, value); }

    // Zero, negative and NaN tempos all fail the comparison and give 120, so the result can be a
    // divisor.
    double tempoOr120 (double tempo) { return tempo > 0.0 ? tempo : 120.0; }

    void log (const juce::String& line) { PluginLogger::getInstance().info (line); }

    /** The text after the last folder separator (either kind). */
    juce::String fileNameOf (const juce::String& path)
    {
        // lastIndexOfChar gives -1 when nothing is found, so a path without a separator starts at
        // index 0 and comes back whole.
        const auto separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
        return path.substring (separator + 1);
    }

    /** The file name without its extension; a dot right after the separator is no extension. */
    juce::String nameWithoutExtension (const juce::String& path)
    {
        const auto separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
        const auto dot = path.lastIndexOfChar ('.');
        // Only the last dot counts: "a/take.v2.wav" gives "take.v2". A dot inside a folder name
        // lies before the separator and is ignored: "my.songs/take" gives "take".
        return dot >= separator + 2 ? path.substring (separator + 1, dot) : path.substring (separator + 1);
    }
}

//==============================================================================
double MelvantaAudioProcessor::getWorkingTempo() const noexcept
{
    // The recorder's tempo wins because the recorded notes belong to it. The host's tempo comes
    // next, then 120.
    const auto recorderTempo = recorder.getTempo();
    if (recorderTempo > 0.0)
        return recorderTempo;
    return tempoOr120 (hostTempo.load());
}

MelvantaAudioProcessor::TranscriptionSettingsValues MelvantaAudioProcessor::getTranscriptionSettings() const noexcept
{
    TranscriptionSettingsValues v;
    v.noteSensitivity = noteSensitivity.load();
    v.splitSensitivity = splitSensitivity.load();
    v.minDurationBars = minDuration.load();
    v.noteRangeLow = noteRangeLow.load();
    v.noteRangeHigh = noteRangeHigh.load();
    v.scaleQuantize = scaleQuantize.load();
    v.scaleKey = scaleKey.load();
    v.scaleMinor = scaleMinor.load();
    return v;
}

void MelvantaAudioProcessor::loadTranscriptionSettings()
{
    auto& settings = SettingsManager::getInstance();

    // The note sensitivity is saved as a percentage and the split sensitivity as a fraction, so
    // only the first is divided: 50 becomes 0.5, and 0 is raised to 0.05.
    noteSensitivity.store (clampSensitivity ((float) settings.getTranscriptionNoteSensitivity() / 100.0f));
    splitSensitivity.store (clampSensitivity (settings.getTranscriptionSplitSensitivity (0.5f)));
    minDuration.store (juce::jmax (0.01f, settings.getTranscriptionMinDuration (0.04f)));

    const auto preset = settings.getTranscriptionNoteRangePreset();
    const auto customA = juce::jlimit (0, 127, settings.getTranscriptionNoteRangeMin());
    const auto customB = juce::jlimit (0, 127, settings.getTranscriptionNoteRangeMax());
    // The custom ends may be saved in either order, so they are sorted here and the low one goes
    // in first.
    const auto range = noteRangeForPreset (preset, juce::jmin (customA, customB), juce::jmax (customA, customB));
    noteRangeLow.store (range.minPitch);
    noteRangeHigh.store (range.maxPitch);

    const auto scaleChoice = settings.getTranscriptionScaleQuantize();
    // Choices below 2 mean off and leave key and mode as they were. From 2 on they run in
    // major/minor pairs: 2 is key 0 major, 3 is key 0 minor, 25 is key 11 minor. Larger numbers
    // stay at key 11.
    scaleQuantize.store (scaleChoice >= 2);
    if (scaleChoice >= 2)
    {
        scaleKey.store (juce::jmin ((scaleChoice - 2) / 2, 11));
        scaleMinor.store ((scaleChoice - 2) % 2 == 1);
    }
}

// Stores the settings first, then transcribes the current audio again if there is any. The early
// returns after the stores therefore skip only the new job, not the settings.
void MelvantaAudioProcessor::setTranscriptionSettings (float newNoteSensitivity, float newSplitSensitivity,
                                                       float minDurationMs, int rangeA, int rangeB)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (variant == PluginVariant::instrument)
        return;

    const auto tempo = getWorkingTempo();
    noteSensitivity.store (clampSensitivity (newNoteSensitivity));
    splitSensitivity.store (clampSensitivity (newSplitSensitivity));
    // Milliseconds become bars of four beats: 240000 / tempo is one bar in ms. At 120 BPM, 100 ms
    // gives 100 * 120 / 240000 = 0.05 bar, and the floor of 0.01 bar is 20 ms.
    minDuration.store ((float) juce::jmax (0.01, (double) minDurationMs * tempo / 240000.0));
    noteRangeLow.store (juce::jlimit (0, 127, juce::jmin (rangeA, rangeB)));
    noteRangeHigh.store (juce::jlimit (0, 127, juce::jmax (rangeA, rangeB)));

    if (! hasCurrentAudio())
        return;

    if (transcriptionRunning.load())
    {
        // A flag is enough, since the new values are already stored. Several changes during one
        // job leave just one request.
        retranscriptionPending.store (true);
        return;
    }

    if (ensureTranscriber() == nullptr)
        return;

    TranscriptionJob job;
    job.kind = TranscriptionJob::Kind::retranscription;
    // The job shares the samples with the processor, so it keeps them alive even if
    // transcriptionAudio is replaced or reset meanwhile.
    job.samples = transcriptionAudio;
    job.sampleRate = transcriptionAudioRate > 0.0 ? transcriptionAudioRate : sampleRate.load();
    job.tempo = getWorkingTempo();
    job.noteSensitivity = noteSensitivity.load();
    job.splitSensitivity = splitSensitivity.load();
    // The reverse of the conversion above: 0.05 bar at 120 BPM is 2000 ms * 0.05 = 100 ms.
    job.minNoteLengthMs = (float) (240000.0 / tempoOr120 (job.tempo) * minDuration.load());
    job.input = transcriptionAudioInput;
    startTranscriptionJob (job);
}

// Sends the stored values through the setter to start a new transcription. The length is stored in
// bars but the setter takes milliseconds, so it is converted here and back again there with the
// working tempo.
void MelvantaAudioProcessor::reapplyTranscriptionSettings()
{
    const auto ms = (float) barsToMilliseconds (minDuration.load(), getWorkingTempo());
    setTranscriptionSettings (noteSensitivity.load(), splitSensitivity.load(), ms, noteRangeLow.load(), noteRangeHigh.load());
}

void MelvantaAudioProcessor::setScaleQuantize (int key, bool minor)
{
    scaleKey.store (juce::jlimit (0, 11, key));
    scaleMinor.store (minor);
    // Switched on last: quantizeMidiToScale reads this flag first, so when it sees quantizing
    // turned on, the key and mode are already in place.
    scaleQuantize.store (true);
}

void MelvantaAudioProcessor::clearScaleQuantize()
{
    scaleQuantize.store (false);
}

// Rebuilds the buffer with note pitches moved into the scale; other events and all sample
// positions are kept. Key and mode are read once before the loop, so one buffer is never split
// between two scales.
void MelvantaAudioProcessor::quantizeMidiToScale (juce::MidiBuffer& midi) const
{
    if (! scaleQuantize.load())
        return;

    const auto* scale = scaleMinor.load() ? minorScale : majorScale;
    const auto root = scaleKey.load();
    juce::MidiBuffer snapped;

    for (const auto event : midi)
    {
        // The mask drops the channel, so 0x93 counts as note-on 0x90. Events of one byte get
        // status 0 and are copied as they are.
        const auto status = event.numBytes >= 2 ? (event.data[0] & 0xf0) : 0;
        if ((status == 0x90 || status == 0x80) && event.numBytes <= 3)
        {
            juce::uint8 bytes[3] = { event.data[0], event.data[1], event.numBytes > 2 ? event.data[2] : (juce::uint8) 0 };
            // Note-ons and note-offs go through the same mapping; otherwise a moved note would not
            // get its matching note-off.
            bytes[1] = (juce::uint8) (snapPitchToScale (event.data[1], root, scale) & 0x7f);
            snapped.addEvent (bytes, event.numBytes, event.samplePosition);
        }
        else
        {
            snapped.addEvent (event.data, event.numBytes, event.samplePosition);
        }
    }

    midi.swapWith (snapped);
}

// Applies the filters to the stored raw notes again without running the transcriber. False means
// nothing was installed.
bool MelvantaAudioProcessor::reapplyTranscriptionFilters()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Only while the raw transcription is still the input's (no MIDI has replaced it since).
    if (! hasTranscribedAudio.load() || rawTranscription.isEmpty() || rawTranscriptionInput != inputGeneration.load())
        return false;

    // A copy, so the argument stays unchanged even if rawTranscription is written during the call.
    const auto raw = rawTranscription;
    installTranscription (raw, sampleRate.load());
    return true;
}

//==============================================================================
void MelvantaAudioProcessor::startRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD
    rememberInputBeforeTake();
    // Must follow rememberInputBeforeTake, which has to save the old number and flags. The new
    // number alone makes older audio stale: hasCurrentAudio turns false though transcriptionAudio
    // is still held.
    const auto input = ++inputGeneration;
    hasTranscribedAudio.store (false);
    audioDetected.store (false);
    importedAudio.store (false);

    if (variant == PluginVariant::effect)
    {
        audioCapture.reserveForRate (sampleRate.load());
        rawTranscription.clear();
        resetLiveThumbnail (sampleRate.load());
        // The capture carries this input number, and finishTake compares it to tell whether the
        // take is still the latest input.
        audioCapture.begin (sampleRate.load(), input);
    }

    recorder.startRecording (hostTempo.load(), 0.0, sampleRate.load());
    log (variant == PluginVariant::effect ? "Recording started (audio buffer cleared)"
                                          : "Recording started (MIDI-only instrument variant)");
}

void MelvantaAudioProcessor::stopRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (recorder.getState() != RecordState::recording)
        return;

    // Capture and recorder are both stopped before finishTake, which reads the results of both.
    audioCapture.end();
    recorder.stopRecording();
    recordingTempo.store (recorder.getTempo());
    finishTake();
}

// Holds one earlier state only; the next take overwrites it.
void MelvantaAudioProcessor::rememberInputBeforeTake() noexcept
{
    transcribedBeforeTake.store (hasTranscribedAudio.load());
    importedBeforeTake.store (importedAudio.load());
    detectedBeforeTake.store (audioDetected.load());
    inputBeforeTake.store (inputGeneration.load());
}

void MelvantaAudioProcessor::keepInputBeforeTake()
{
    // The recorder kept the take before; what came with it (its audio, its transcription) is the
    // input's again.
    log ("Recording: no notes arrived, the input stays as it was");
    hasTranscribedAudio.store (transcribedBeforeTake.load());
    importedAudio.store (importedBeforeTake.load());
    audioDetected.store (detectedBeforeTake.load());

    // The number is not turned back; the old audio and notes get the current one instead. Audio
    // tagged 4 before a take that made the number 5 is retagged 5, and hasCurrentAudio is true
    // again. Data with any other tag stays stale.
    const auto before = inputBeforeTake.load();
    if (transcriptionAudioInput == before)
        transcriptionAudioInput = inputGeneration.load();
    if (rawTranscriptionInput == before)
        rawTranscriptionInput = inputGeneration.load();

    keptInputGeneration.store (inputGeneration.load());
}

// Decides what the finished take leaves as input. An instrument has only notes. An effect needs
// audio that is present, current, loud and long enough before a job starts or is queued. Where
// neither notes nor usable audio came, the earlier input is restored.
void MelvantaAudioProcessor::finishTake()
{
    const auto noNotes = recorder.lastTakeHadNoNotes();

    if (variant == PluginVariant::instrument)
    {
        if (noNotes)
            keepInputBeforeTake();
        else
            clearImportedAudio();
        return;
    }

    feedLiveThumbnail();   // the end of the waveform
    auto take = audioCapture.takeFinished();

    // A newer input (another take, a file) came after this take: its audio counts no more.
    const auto newerInput = take.present && take.inputGeneration != inputGeneration.load();
    if (! take.present || take.samples.empty() || newerInput)
    {
        // Not with a newer input: restoring would give the old audio the newer input's number and
        // flags.
        if (noNotes && ! newerInput)
            keepInputBeforeTake();
        return;
    }

    if (take.cut)
    {
        log ("Recording: audio cut at " + juce::String ((int) AudioCapture::maxSeconds) + " s, "
             + juce::String ((int) take.samples.size()) + " samples kept");
        cutTakeInput.store (take.inputGeneration);
    }

    const auto n = (int) take.samples.size();
    double sumOfSquares = 0.0;
    for (const auto s : take.samples)
        sumOfSquares += (double) s * (double) s;
    // Root mean square, so sign does not matter: samples of 0.5 and -0.5 give 0.5. The empty take
    // has already returned, so n is not zero.
    const auto rms = (float) std::sqrt (sumOfSquares / n);
    log ("Recording stopped: " + juce::String (n) + " audio samples, RMS=" + juce::String (rms, 4));

    // Written as a negated "greater than" so that a NaN level also counts as no audio.
    if (! (rms > silenceRms && n > minTranscribedSamples))
    {
        log ("No audio detected, using MIDI recording");
        resetLiveThumbnail (sampleRate.load());
        audioDetected.store (false);
        if (noNotes)
            keepInputBeforeTake();
        return;
    }

    log ("Audio detected (RMS=" + juce::String (rms, 4) + "), starting transcription...");

    auto* backend = ensureTranscriber();
    if (backend == nullptr)
    {
        log ("Transcription unavailable (" + transcriberError + "), using MIDI recording");
        return;
    }

    backend->clearReady();
    transcriptionAudio = std::make_shared<const std::vector<float>> (take.samples.begin(), take.samples.end());
    transcriptionAudioRate = take.sampleRate;
    transcriptionAudioInput = take.inputGeneration;
    take.samples = {};   // frees the capture buffer's room now

    TranscriptionJob job;
    job.kind = TranscriptionJob::Kind::take;
    job.samples = transcriptionAudio;
    job.sampleRate = take.sampleRate;
    job.tempo = recorder.getTempo() > 0.0 ? recorder.getTempo() : hostTempo.load();
    job.input = take.inputGeneration;

    // One job at a time: this take waits for the running one (whose result is for an older input
    // now and will be dropped) and starts from its apply step.
    if (transcriptionRunning.load())
    {
        log ("Transcription queued until the running one ends");
        // There is room for one waiting take. A later one replaces it, which loses nothing
        // current, as the earlier take's input number is out of date by then.
        queuedTake = std::make_shared<TranscriptionJob> (job);
        return;
    }

    startTranscriptionJob (job);
}

// Drops the audio input altogether. Raising the number makes results tagged for earlier inputs
// outdated; a running job still holds its own share of the samples.
void MelvantaAudioProcessor::clearImportedAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++inputGeneration;
    hasTranscribedAudio.store (false);
    audioDetected.store (false);
    importedAudio.store (false);

    if (transcriber != nullptr)
        transcriber->clearReady();

    transcriptionAudio.reset();
    transcriptionAudioRate = 0.0;
    resetLiveThumbnail (sampleRate.load() > 0.0 ? sampleRate.load() : 48000.0);
}

// Holding samples is not enough: their tag must match the present input, so raising
// inputGeneration anywhere retires them without freeing them.
bool MelvantaAudioProcessor::hasCurrentAudio() const noexcept
{
    return transcriptionAudio != nullptr && ! transcriptionAudio->empty()
           && transcriptionAudioInput == inputGeneration.load();
}

//==============================================================================
void MelvantaAudioProcessor::importAudioFile (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (variant == PluginVariant::instrument)
    {
        log ("importAudioFile: ignored in instrument variant (audio transcription unavailable)");
        postTranscriptionComplete (false);
        return;
    }

    // The panel waits for an answer: give it one rather than leave it showing "Transcribing".
    if (transcriptionRunning.load())
    {
        log ("importAudioFile: ignored, a transcription is running");
        postTranscriptionComplete (false);
        return;
    }

    importedAudioName = nameWithoutExtension (path);
    const auto fileName = fileNameOf (path);

    if (ensureTranscriber() == nullptr)
    {
        log ("importAudioFile: transcription unavailable (" + transcriberError + ")");
        postTranscriptionComplete (false);
        return;
    }

    // getChildFile returns an absolute path unchanged and resolves a relative one against the
    // working directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formatManager.createReaderFor (file) : nullptr);

    if (reader == nullptr)
    {
        log ("importAudioFile: failed to read " + fileName);
        postTranscriptionComplete (false);
        return;
    }

    const auto fileRate = reader->sampleRate;
    const auto duration = fileRate > 0.0 ? (double) reader->lengthInSamples / fileRate : 0.0;

    // A file with no valid rate got duration 0 above and is refused here, as is an empty one.
    // Exactly 60 s is accepted.
    if (! (duration > 0.0) || duration > maxImportSeconds)
    {
        log ("importAudioFile: rejected " + fileName + " (duration=" + juce::String (duration, 1) + "s)");
        postTranscriptionComplete (false);
        return;
    }

    log ("importAudioFile: loading " + fileName + " (" + juce::String (duration, 2) + "s, "
         + juce::String ((juce::int64) fileRate) + " Hz)");

    const auto numChannels = (int) juce::jmax (1u, reader->numChannels);
    // The duration limit keeps this within an int: 60 s at 192000 Hz is 11520000 samples.
    const auto numSamples = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    reader->read (&buffer, 0, numSamples, 0, true, true);
    reader.reset();

    auto mono = std::make_shared<std::vector<float>> ((size_t) numSamples, 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* channel = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            (*mono)[(size_t) i] += channel[i];
    }
    // The average of the channels, so the mix is never louder than the loudest one: 0.6 and 0.2
    // give 0.4.
    for (auto& s : *mono)
        s /= (float) numChannels;

    // The refusals all return before this point, so a rejected file leaves the current audio and
    // input number in place.
    transcriber->clearReady();
    const auto input = ++inputGeneration;
    transcriptionAudio = mono;
    transcriptionAudioRate = fileRate;
    transcriptionAudioInput = input;
    audioDetected.store (true);
    hasTranscribedAudio.store (false);

    resetLiveThumbnail (fileRate);
    // Stops feedLiveThumbnail from drawing leftover capture samples over the file's waveform.
    thumbnailFollowsCapture = false;
    {
        float* channel = mono->data();
        // The buffer only refers to the samples and copies nothing, so mono must outlive it.
        const juce::AudioBuffer<float> view (&channel, 1, numSamples);
        getLiveThumbnail().addBlock (0, view, 0, numSamples);
    }

    TranscriptionJob job;
    job.kind = TranscriptionJob::Kind::import;
    job.samples = transcriptionAudio;
    job.sampleRate = fileRate;
    // The host's tempo, not getWorkingTempo, which would prefer that of the last recording.
    job.tempo = tempoOr120 (hostTempo.load());
    job.input = input;
    startTranscriptionJob (job);
}

//==============================================================================
juce::AudioThumbnail& MelvantaAudioProcessor::getLiveThumbnail()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Made on first use: the cache starts a thread of its own.
    if (liveThumbnail == nullptr)
    {
        // The thumbnail keeps a reference to the cache, so the cache is made first and must
        // outlive it.
        thumbnailCache = std::make_unique<juce::AudioThumbnailCache> (4);
        liveThumbnail = std::make_unique<juce::AudioThumbnail> (512, formatManager, *thumbnailCache);
        liveThumbnail->reset (1, sampleRate.load());
    }

    return *liveThumbnail;
}

void MelvantaAudioProcessor::resetLiveThumbnail (double rate)
{
    getLiveThumbnail().reset (1, rate > 0.0 ? rate : 48000.0);
}

void MelvantaAudioProcessor::feedLiveThumbnail()
{
    if (variant != PluginVariant::effect)
        return;

    if (thumbnailScratch.empty())
        thumbnailScratch.resize (8192);

    // Reads until the capture has nothing more: 20000 waiting samples can come as 8192, 8192 and
    // 3616.
    for (;;)
    {
        bool takeStarted = false;
        juce::int64 position = 0;
        const auto n = audioCapture.readThumbnail (thumbnailScratch.data(), (int) thumbnailScratch.size(), takeStarted, position);

        // Handled before the count is checked, so a new take clears the old waveform even if no
        // samples have arrived yet.
        if (takeStarted)
        {
            resetLiveThumbnail (sampleRate.load());
            thumbnailFollowsCapture = true;
        }

        if (n <= 0)
            return;

        // While an imported file is shown, the samples are still read out but not drawn.
        if (thumbnailFollowsCapture)
        {
            float* channel = thumbnailScratch.data();
            const juce::AudioBuffer<float> view (&channel, 1, n);
            getLiveThumbnail().addBlock (position, view, 0, n);
        }
    }
}
