/*
 * Makes one track of an existing band again and swaps its MIDI in place. The message thread checks
 * the request and copies what the job needs; a background thread writes the recording to a
 * temporary file, runs the arranger and loads the result. The new MIDI is then posted back to the
 * message thread, which looks the generation up again by id before updating it. A shared job
 * count, raised before launch and lowered at the job's end, lets the panel's destructor wait.
 */
#include "ui/algorithms/ArrangerPanel.h"

#include "algorithms/ArrangerAlgorithm.h"
#include "core/PluginLogger.h"
#include "generator/MelvantaAudioProcessor.h"

juce::String ArrangerPanel::trackNameOf (const juce::String& displayType)
{
    // The 6 skips the length of the prefix, which may stand anywhere in the text: "Loop Band:
    // Bass" gives "Bass".
    const auto at = displayType.indexOfIgnoreCase ("Band: ");
    return at < 0 ? juce::String() : displayType.substring (at + 6).trim();
}

void ArrangerPanel::regenerateTrack (const juce::String& generationId)
{
    auto& log = PluginLogger::getInstance();
    const auto shortId = generationId.substring (0, 8);

    // This pointer is used only before the launch. The job gets the id and copies, because the
    // generation may be deleted while it runs.
    const auto* generation = processor.getGenerationManager().findGeneration (generationId);
    if (generation == nullptr)
    {
        log.info ("ArrangerPanel::regenerateTrack: generation not found: " + shortId);
        return;
    }

    const auto trackName = trackNameOf (generation->transformationType);
    if (trackName.isEmpty() || trackName == "Original")
    {
        log.info ("ArrangerPanel::regenerateTrack: cannot regen Original or unknown track type");
        return;
    }

    juce::MidiBuffer recorded;
    juce::int64 lengthSamples = 0;
    // The source is the recording held now, at the moment of the call.
    processor.getRecorder().copyRecording (recorded, lengthSamples);
    if (recorded.isEmpty())
    {
        log.info ("ArrangerPanel::regenerateTrack: no recorded MIDI available");
        return;
    }

    // Copying a juce::var that holds an object only shares the object, hence the deep clone.
    const auto parameters = generation->parameters.clone();   // the job reads its own copy
    {
        // Counted before the launch, so the destructor cannot see 0 while a started job has yet to
        // run.
        const std::lock_guard<std::mutex> lock (jobs->mutex);
        ++jobs->running;
    }

    juce::Component::SafePointer<ArrangerPanel> safeThis (this);
    auto* const processorPtr = &processor;   // outlives this tab, and the tab waits for the job
    // The job holds its own reference to the tracker, which keeps the mutex alive while the job
    // unlocks it, even if the panel has just gone.
    const auto launched = juce::Thread::launch ([safeThis, processorPtr, tracker = jobs, trackName, parameters,
                                                 generationId, recorded] {
        auto& jobLog = PluginLogger::getInstance();
        const auto loopSeconds = parameters.hasProperty ("loopDurationSeconds")
                                     ? (double) parameters["loopDurationSeconds"]
                                     : 0.0;

        // Run on the spot as a lambda so that its early returns still reach the count-down below;
        // otherwise the destructor would wait forever.
        [&] {
            const auto sourceFile = processorPtr->createTempMidiFile (recorded, loopSeconds);
            if (sourceFile == juce::File() || ! sourceFile.existsAsFile())
            {
                jobLog.info ("ArrangerPanel::regenerateTrack: failed to create temp file");
                return;
            }

            AlgorithmParams params;
            params.parameters = parameters;
            // A fresh seed from the clock; the mask keeps the low 31 bits, so it is never
            // negative.
            params.seed = juce::Time::currentTimeMillis() & 0x7fffffff;

            ArrangerAlgorithm arranger;
            const auto result = arranger.regenerateTrack (sourceFile, sourceFile.getParentDirectory(), params, trackName);
            // Deleted before the success check, so a failed run leaves no source file behind.
            sourceFile.deleteFile();

            if (! result.success)
            {
                jobLog.info ("ArrangerPanel::regenerateTrack: sub-algorithm failed for " + trackName);
                return;
            }

            const juce::File resultFile (result.outputPath);
            auto midi = processorPtr->loadMidiFileToBuffer (result.outputPath, processorPtr->getHostTempo());
            resultFile.deleteFile();

            // The panel pointer is tested on the message thread, where components are destroyed,
            // so it cannot vanish between the test and the call.
            juce::MessageManager::callAsync ([safeThis, generationId, midi = std::move (midi)] {
                if (auto* panel = safeThis.getComponent())
                    panel->applyRegeneratedTrack (generationId, midi);
            });
            }();

        // Comes last: after this the destructor may return, so the processor must not be used any
        // more.
        const std::lock_guard<std::mutex> lock (tracker->mutex);
        --tracker->running;
        tracker->allEnded.notify_all();
    });

    // The job's code never ran, so its count is taken back here.
    if (! launched)
    {
        log.info ("ArrangerPanel::regenerateTrack: could not start the job for " + shortId);
        const std::lock_guard<std::mutex> lock (jobs->mutex);
        --jobs->running;
    }
}

void ArrangerPanel::applyRegeneratedTrack (const juce::String& generationId, const juce::MidiBuffer& midi)
{
    auto& manager = processor.getGenerationManager();
    const auto hostTempo = processor.getHostTempo();
    const auto shortId = generationId.substring (0, 8);

    const auto* generation = manager.findGeneration (generationId);
    if (generation == nullptr)
    {
        // Deleted while the job ran: nothing to update.
        PluginLogger::getInstance().info ("ArrangerPanel::regenerateTrack: generation gone, nothing updated: " + shortId);
        return;
    }

    // The loop keeps its length in beats at the new tempo.
    auto loopEnd = -1.0;
    // 8 s at 120 is 16 beats; at a host tempo of 100 that becomes 120 / 100 * 8 = 9.6 s, again 16
    // beats. If either tempo is not above 0, -1 is passed on.
    if (generation->generationTempo > 0.0 && hostTempo > 0.0)
        loopEnd = generation->generationTempo / hostTempo * generation->loopEndTime;

    manager.updateGeneration (generationId, midi, hostTempo, loopEnd);
    PluginLogger::getInstance().info ("ArrangerPanel::regenerateTrack: updated " + shortId);
}
