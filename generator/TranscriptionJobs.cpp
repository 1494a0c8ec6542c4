// The processor's transcription jobs: the transcriber they share, their threads, and the apply
// step that turns a result into the input recording on the message thread.
#include "generator/TranscriptionJob.h"

#include "core/PluginLogger.h"
#include "generator/MidiHelpers.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    // Keeps a sensitivity inside the 0.05..0.95 that setParameters takes; a stored 1.0 goes out as
    // 0.95.
    float clampSensitivity (float value) { return juce::jlimit (0.05f, 0.95f, value); }

    // A zero or negative tempo counts as 120, so the division in syncTranscriberParameters has a
    // usable divisor.
    double tempoOr120 (double tempo) { return tempo > 0.0 ? tempo : 120.0; }

    void log (const juce::String& line) { PluginLogger::getInstance().info (line); }

    juce::String describe (const std::exception& e) { return juce::String (e.what()); }
}

// Gives the shared transcriber, or nullptr when it could not be made. A failure is remembered in
// transcriberError, so later calls return at once instead of loading the models again;
// setTranscriptionBackendFactory clears that memory.
TranscriptionBackend* MelvantaAudioProcessor::ensureTranscriber()
{
    if (transcriber != nullptr)
        return transcriber.get();

    if (transcriberError.isNotEmpty())
        return nullptr;

    // Made on first use: loading the models costs time a host's plug-in scan should not pay, and
    // a model that fails to load must not keep the plug-in from loading.
    try
    {
        // A factory that returns null is turned into an exception, so it ends in the same
        // remembered error as a failed load.
        auto made = transcriberFactory ? transcriberFactory() : TranscriptionBackend::createModelBackend();
        if (made == nullptr)
            throw std::runtime_error ("no transcriber was made");
        transcriber = std::move (made);
        return transcriber.get();
    }
    catch (const std::exception& e)
    {
        transcriberError = describe (e);
    }
    catch (...)
    {
        transcriberError = "unknown error";
    }

    // An exception with an empty what() would leave no error text, and the next call would then
    // take the load as not yet tried.
    if (transcriberError.isEmpty())
        transcriberError = "unknown error";
    log ("Audio transcription unavailable: " + transcriberError);
    return nullptr;
}

// Dropping both the transcriber and the remembered error makes the next ensureTranscriber call use
// the new factory, even after an earlier one failed.
void MelvantaAudioProcessor::setTranscriptionBackendFactory (TranscriptionBackend::Factory factory)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (! transcriptionRunning.load());   // the running job keeps its own backend anyway
    transcriberFactory = std::move (factory);
    transcriber.reset();
    transcriberError = {};
}

// The shortest note is stored as a fraction of four quarter notes and handed over in milliseconds,
// never under 10. At tempo 120 four quarters last 240000 / 120 = 2000 ms, so a minDuration of
// 0.0625 gives 125 ms. Needs a transcriber that exists.
void MelvantaAudioProcessor::syncTranscriberParameters (double tempo)
{
    transcriber->setParameters (clampSensitivity (noteSensitivity.load()), clampSensitivity (splitSensitivity.load()),
                                (float) juce::jmax (10.0, 240000.0 / tempoOr120 (tempo) * minDuration.load()));
}

// Runs one job on a detached thread and has its outcome applied on the message thread. Call it
// with a transcriber made and no job running. The running flag falls in applyTranscriptionOutcome,
// while activeRuns falls when the thread has let go of its data, so the two can differ for a
// moment.
void MelvantaAudioProcessor::startTranscriptionJob (const TranscriptionJob& job)
{
    jassert (transcriber != nullptr && ! transcriptionRunning.load());

    transcriptionRunning.store (true);
    // The job starts with the settings as they are now; only later changes ask for a re-run.
    retranscriptionPending.store (false);
    // Done before the thread exists, because the backend takes parameters only while no job uses
    // it. A full transcribe works with these values; the job's own sensitivities serve reconvert.
    syncTranscriberParameters (job.tempo);

    {
        // Counted before the thread starts, so nobody waiting on the tracker can see zero while a
        // job is about to begin.
        const std::lock_guard<std::mutex> lock (runTracker->mutex);
        ++runTracker->activeRuns;
    }

    auto outcome = std::make_shared<TranscriptionOutcome>();
    outcome->kind = job.kind;
    outcome->sampleRate = job.sampleRate;
    outcome->tempo = job.tempo;
    outcome->input = job.input;

    // The destroyed flag lives in the shared tracker, not in the processor, so the message can
    // still read it when the processor is gone. Only after that test is `this` used.
    auto post = [this, tracker = runTracker] (std::shared_ptr<TranscriptionOutcome> result) {
        juce::MessageManager::callAsync ([this, tracker, result] {
            if (! tracker->processorDestroyed.load())
                applyTranscriptionOutcome (*result);
        });
    };

    try
    {
        // The thread takes its own copy of the job, since the caller's may be gone as soon as this
        // returns (a queued take is a local there). It also holds its own reference to the
        // backend.
        std::thread ([job = TranscriptionJob (job), outcome, post, backend = transcriber, tracker = runTracker]() mutable {
            using Kind = TranscriptionJob::Kind;
            const auto& samples = *job.samples;

            try
            {
                if (job.kind == Kind::retranscription)
                {
                    const auto started = std::chrono::steady_clock::now();
                    // With posteriorgrams of this audio still kept, only the note conversion runs
                    // again; otherwise the whole audio is transcribed.
                    const auto cached = backend->isReady();
                    outcome->result = cached ? backend->reconvert (job.noteSensitivity, job.splitSensitivity, job.minNoteLengthMs)
                                             : backend->transcribe (samples.data(), (int) samples.size(), job.sampleRate);
                    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
                    log ("retranscribeAudio: " + juce::String (cached ? "cached" : "full") + " path, "
                         + juce::String (elapsed.count(), 1) + " ms");
                }
                else
                {
                    outcome->result = backend->transcribe (samples.data(), (int) samples.size(), job.sampleRate);

                    if (job.kind == Kind::import)
                        log ("importAudioFile: transcription complete, " + juce::String (outcome->result.noteCount) + " notes");
                    else
                        log ("Transcription complete: " + juce::String (outcome->result.noteCount) + " notes, duration="
                             + juce::String (outcome->result.durationSeconds, 2) + "s");
                }

                // Reached only when nothing threw; the outcome starts out as not succeeded.
                outcome->succeeded = true;
            }
            catch (const std::exception& e)
            {
                outcome->error = describe (e);
            }
            catch (...)
            {
                outcome->error = "unknown error";
            }

            // Posted while the run is still counted, so the message is already queued when
            // allEnded is signalled.
            post (outcome);

            // Let go of what the job used before the processor may go.
            job.samples.reset();
            backend.reset();
            outcome.reset();

            // The thread is detached, so this count is what a waiter can rely on in place of a
            // join. The lambda's own tracker reference keeps the mutex alive until the lock is
            // released.
            const std::lock_guard<std::mutex> lock (tracker->mutex);
            --tracker->activeRuns;
            tracker->allEnded.notify_all();
        }).detach();
    }
    catch (const std::exception& e)
    {
        {
            // std::thread throws when no thread can be created; the body that would have lowered
            // the count never ran, so it is lowered here.
            const std::lock_guard<std::mutex> lock (runTracker->mutex);
            --runTracker->activeRuns;
        }
        // Posted like any other failure, because the apply step is what clears
        // transcriptionRunning.
        outcome->error = "the job could not start - " + describe (e);
        post (outcome);
    }
}

// Takes a job's outcome into the processor, on the message thread. The running flag is cleared
// first because this same call may start the next job. At most one of the notify flags is set for
// an outcome.
void MelvantaAudioProcessor::applyTranscriptionOutcome (const TranscriptionOutcome& outcome)
{
    using Kind = TranscriptionJob::Kind;
    transcriptionRunning.store (false);

    // A job started for input 4 is stale once inputGeneration has moved to 5.
    const auto current = outcome.input == inputGeneration.load();
    bool notifyImport = false, importSucceeded = false, notifyTake = false, notifyRetranscription = false;

    if (! current)
    {
        // A newer input replaced the one this job was for; what it computed belongs to no input.
        if (transcriber != nullptr)
            transcriber->clearReady();
        log ("Transcription result dropped: the input changed while it ran");
        // Whoever waits for the import still hears that it ended, with importSucceeded left false.
        notifyImport = outcome.kind == Kind::import;
    }
    else if (! outcome.succeeded)
    {
        if (outcome.kind == Kind::import)
        {
            log ("importAudioFile: transcription failed (" + outcome.error + ")");
            transcriptionAudio.reset();
            transcriptionAudioRate = 0.0;
            audioDetected.store (false);
            resetLiveThumbnail (sampleRate.load());
            notifyImport = true;
        }
        else if (outcome.kind == Kind::take)
        {
            log ("Transcription failed (" + outcome.error + "), using MIDI recording");
            transcriptionAudio.reset();
            transcriptionAudioRate = 0.0;
            notifyTake = true;
        }
        else
        {
            // The earlier notes and the kept audio stay as they were, and no callback runs.
            log ("retranscribeAudio: failed (" + outcome.error + ")");
        }
    }
    else if (outcome.kind == Kind::import)
    {
        // An imported file's notes arrive unsnapped; a later scale choice snaps them.
        scaleQuantize.store (false);
        installTranscription (outcome.result.midi, outcome.sampleRate);
        // The prepared rate, not the outcome's: installTranscription has already moved the events
        // to it.
        recorder.setTakeFormat (sampleRate.load(), outcome.tempo);
        recordingTempo.store (recorder.getTempo());
        hasTranscribedAudio.store (true);
        importedAudio.store (true);
        notifyImport = importSucceeded = true;
    }
    else if (outcome.kind == Kind::take)
    {
        if (outcome.result.noteCount > 0)
        {
            installTranscription (outcome.result.midi, outcome.sampleRate);
            log ("Transcribed MIDI applied, hasTranscribedAudio=true, triggering UI update");
        }
        else
        {
            // No notes: the MIDI played during the take stays the input.
            rawTranscription = outcome.result.midi;
            rawTranscriptionInput = outcome.input;
        }

        hasTranscribedAudio.store (true);
        notifyTake = true;
    }
    else
    {
        installTranscription (outcome.result.midi, outcome.sampleRate);
        notifyRetranscription = true;
    }

    // What waited for this job: a take's transcription first (the newest input), else the
    // settings changed while it ran.
    if (auto next = std::move (queuedTake); next != nullptr && next->input == inputGeneration.load() && transcriber != nullptr)
        startTranscriptionJob (*next);
    else if (retranscriptionPending.exchange (false))
        reapplyTranscriptionSettings();

    // Callbacks come after the next job has been started, so transcriptionRunning may already be
    // true again when they run.
    if (notifyImport && onTranscriptionComplete)
        onTranscriptionComplete (importSucceeded);
    if (notifyTake)
        triggerAsyncUpdate();
    if (notifyRetranscription && onRetranscriptionDone)
        onRetranscriptionDone();
}

// Makes a transcription the current input. The notes are kept in rawTranscription before the pitch
// range and scale are applied, tagged with the input they belong to; only the filtered copy goes
// to the recorder.
void MelvantaAudioProcessor::installTranscription (const juce::MidiBuffer& result, double resultSampleRate)
{
    // The result is timed at its source's rate; the recording plays at the prepared one.
    const auto rate = sampleRate.load();
    juce::MidiBuffer atRate;
    if (resultSampleRate > 0.0 && std::abs (resultSampleRate - rate) > 1.0e-6)
    {
        // From 44100 to 48000 the ratio is about 1.0884, so an event at sample 1000 lands on 1088.
        const auto ratio = rate / resultSampleRate;
        for (const auto event : result)
            atRate.addEvent (event.data, event.numBytes, (int) std::llround (event.samplePosition * ratio));
    }
    else
    {
        atRate = result;
    }

    rawTranscription = atRate;
    rawTranscriptionInput = inputGeneration.load();
    auto filtered = filterNotesByPitchRange (atRate, noteRangeLow.load(), noteRangeHigh.load()).midi;
    quantizeMidiToScale (filtered);

    // Never into a running take (a take started since this input was current).
    if (recorder.getState() != RecordState::recording)
        recorder.setRecording (filtered);
}

// Reports an import's end through the message queue, so the callback does not run inside the
// caller. Whether a callback is set is looked up when the message runs, not when it is posted.
void MelvantaAudioProcessor::postTranscriptionComplete (bool success)
{
    juce::MessageManager::callAsync ([this, tracker = runTracker, success] {
        if (! tracker->processorDestroyed.load() && onTranscriptionComplete)
            onTranscriptionComplete (success);
    });
}
