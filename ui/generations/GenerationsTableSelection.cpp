/*
 * Acts on the generations selected for play: plays them together, exports them as MIDI files into
 * a chosen folder, or offers them to the host as a file drag. For playback, planSelectionPlayback
 * merges the selection into one MIDI stream per target slot, tiled over a common window, and
 * PlaySelected hands the streams to the processor. Export is split over several methods because
 * the folder dialog is asynchronous: chooseExportFolder returns at once, and exportSelectedTo runs
 * later from its callback.
 */
#include "ui/generations/GenerationsTable.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/LoopTiling.h"
#include "platform/ProductFolders.h"
#include "registry/SharedRegistry.h"

#include <map>

namespace
{
    // Keeps log lines short; an id of eight characters or fewer comes back whole.
    juce::String shortId (const juce::String& id) { return id.substring (0, 8); }

    // An array of Generation* does not convert to an array of const Generation*, so the pointers
    // are copied one by one; the generations themselves are not.
    juce::Array<const Generation*> asConst (const juce::Array<Generation*>& generations)
    {
        juce::Array<const Generation*> result;

        for (auto* generation : generations)
            result.add (generation);

        return result;
    }
}

// Works in a fixed order: group by slot, choose the tempo, find the window, then tile each loop
// over that window. The window must be known before tiling, as it sets how far each loop is
// repeated. A plan without a positive window carries no streams, which is what PlaySelected checks
// for.
GenerationsTable::SelectionPlan GenerationsTable::planSelectionPlayback (const juce::Array<Generation*>& selected) const
{
    auto& log = PluginLogger::getInstance();
    SelectionPlan plan;
    plan.numGenerations = selected.size();

    if (selected.isEmpty())
        return plan;

    std::map<int, juce::Array<const Generation*>> bySlot;

    for (const auto* generation : selected)
    {
        // Outside receiver mode everything goes to slot −1 and so ends up in a single stream.
        const auto slot = receiverMode ? slotForTarget (generation->targetReceiverUuid) : -1;
        bySlot[slot].add (generation);
    }

    // The first selected generation sets the tempo for all; if it carries none, 120 is used even
    // when a later one has a tempo.
    const auto firstTempo = selected.getFirst()->generationTempo;
    plan.tempo = firstTempo > 0.0 ? firstTempo : 120.0;

    for (const auto* generation : selected)
    {
        const auto tempo = generation->generationTempo;

        // Only logs, and only for the first mismatch; differences up to 0.01 BPM and generations
        // without a tempo do not count.
        if (tempo > 0.0 && std::abs (tempo - plan.tempo) > 0.01)
        {
            log.info ("Mixed-tempo selection detected (using " + juce::String (plan.tempo, 2) + " BPM; gen "
                      + shortId (generation->id) + " was " + juce::String (tempo, 2) + " BPM)");
            break;
        }
    }

    // The longest loop sets the window: a 2 s loop selected beside an 8 s one is tiled over 8 s.
    for (const auto* generation : selected)
        plan.windowSeconds = juce::jmax (plan.windowSeconds, GenerationMidiExport::generationLoopSeconds (*generation));

    if (plan.windowSeconds <= 0.0)
        return plan;

    const auto preparedRate = processor.getPreparedSampleRate();
    // Without a prepared rate 44100 stands in, both as the tiling target and as the source rate of
    // generations that carry none.
    const auto targetRate = preparedRate > 0.0 ? preparedRate : 44100.0;

    for (const auto& [slot, generations] : bySlot)
    {
        ParallelStream stream;
        stream.targetSlot = slot;
        int eventTotal = 0;

        for (const auto* generation : generations)
        {
            const auto sourceRate = generation->sampleRateHz > 0.0 ? generation->sampleRateHz : targetRate;
            auto loopStart = generation->loopStartTime;
            auto loopEnd = generation->loopEndTime;

            // Written as a negated comparison so that NaN bounds also take the fallback, which
            // spans from 0 to the last event: a last event at sample 88200 with a 44100 rate gives
            // 0 to 2 s.
            if (! (loopStart < loopEnd))
            {
                loopStart = 0.0;
                loopEnd = generation->midi.getNumEvents() > 0 ? generation->midi.getLastEventTime() / sourceRate : 0.0;
            }

            const auto tiled = tileLoopForPlayback (generation->midi, sourceRate, loopStart, loopEnd, targetRate,
                                                    plan.windowSeconds, 64);

            // One loop that cannot be tiled is logged and left out; the others in its slot are
            // still merged.
            if (! tiled.ok)
            {
                log.info ("Gen " + shortId (generation->id) + " skipped: " + tiled.error + " (loopLen="
                          + juce::String (tiled.loopSamples) + " window=" + juce::String (tiled.windowSamples)
                          + " repeats=" + juce::String (tiled.repeats) + ")");
                continue;
            }

            // MidiBuffer keeps its events sorted by position, so loops can be merged one after
            // another without sorting afterwards.
            for (const auto metadata : tiled.midi)
                stream.midi.addEvent (metadata.getMessage(), metadata.samplePosition);

            log.debug ("Gen " + shortId (generation->id) + ": " + juce::String (loopEnd - loopStart, 2)
                       + "s loop canonicalized -> " + juce::String (tiled.repeats) + "x repeats, "
                       + juce::String (tiled.eventsCopied) + " events copied, "
                       + juce::String (tiled.boundaryNoteOffs) + " boundary offs synthesized");
            eventTotal += tiled.eventsCopied + tiled.boundaryNoteOffs;
        }

        plan.streams.push_back (std::move (stream));
        log.debug ("Slot " + juce::String (slot) + ": " + juce::String (generations.size()) + " generations, "
                   + juce::String (eventTotal) + " events");
    }

    return plan;
}

void GenerationsTable::PlaySelected()
{
    const auto selected = manager.getSelectedForPlay();

    if (selected.isEmpty())
        return;

    auto& log = PluginLogger::getInstance();
    log.info ("PlaySelected: " + juce::String (selected.size()) + " gens");

    auto plan = planSelectionPlayback (selected);

    // A selection can be non-empty and still have no loop length. Stopping here leaves the
    // processor and the active row as they were.
    if (plan.windowSeconds <= 0.0)
    {
        log.info ("PlaySelected: no valid loop window, aborting");
        return;
    }

    // With sync on, the streams are armed instead of being started from here.
    if (processor.isSyncToDAWEnabled())
        processor.armStreams (plan.streams, plan.tempo, plan.windowSeconds);
    else
        processor.startParallelPlayback (plan.streams, plan.tempo, plan.windowSeconds);

    // Several generations sound at once, so none is marked as the playing one: the id is cleared
    // and −2 matches no row. Both are set before rebuildRows so that the new rows see them.
    processor.setPlayingGenerationId ({});
    activeRowIndex = -2;
    rebuildRows (false);

    if (onSelectionPlayStarted)
        onSelectionPlayStarted();

    log.info ("Playing " + juce::String (selected.size()) + " generations across "
              + juce::String ((int) plan.streams.size()) + " parallel streams");
}

//==============================================================================
void GenerationsTable::chooseExportFolder()
{
    if (manager.getSelectedForPlay().isEmpty())
        return;

    const auto lastFolder = SettingsManager::getInstance().getLastExportFolder ({});
    const auto start = lastFolder.isNotEmpty()
                           ? juce::File (lastFolder)
                           : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");

    // Held in a member because launchAsync returns while the dialog is still open, and the chooser
    // has to outlive this call.
    exportChooser = std::make_unique<juce::FileChooser> ("Choose export folder", start, juce::String());

    // The table may be deleted while the dialog is open; the pointer is then null and the callback
    // does nothing.
    juce::Component::SafePointer<GenerationsTable> self (this);
    exportChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [self] (const juce::FileChooser& chooser) {
        if (auto* table = self.getComponent())
            table->exportSelectedToFolder (chooser);
    });
}

void GenerationsTable::exportSelectedToFolder (const juce::FileChooser& chooser)
{
    const auto folder = chooser.getResult();

    // A cancelled dialog gives an empty File, which is no directory, so neither the files nor the
    // remembered folder are touched.
    if (folder.isDirectory())
        exportSelectedTo (folder);
}

// Writes the selection into folder and returns what was written and what failed. The folder is
// remembered before writing, so the next dialog starts there even if some files fail. Without a
// valid folder the report is empty and nothing is saved.
GenerationMidiExport::ExportReport GenerationsTable::exportSelectedTo (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    auto& settings = SettingsManager::getInstance();
    settings.setLastExportFolder (folder.getFullPathName());
    settings.save();

    // Read again here: the selection at the time the dialog closes is exported, which may differ
    // from the one that opened it.
    const auto selected = manager.getSelectedForPlay();
    auto report = GenerationMidiExport::exportToFolder (asConst (selected), folder, processor.getPreparedSampleRate());

    PluginLogger::getInstance().info ("Exported " + juce::String (report.written.size()) + " of "
                                      + juce::String (selected.size()) + " MIDI files to " + folder.getFullPathName());

    if (report.hasFailures())
    {
        const auto message = GenerationMidiExport::describeFailures (report, folder);
        PluginLogger::getInstance().info ("Export failed for: " + report.failedNames.joinIntoString (", "));

        if (onExportProblem)
            onExportProblem (message);
    }

    return report;
}

// Writes each selected generation to its own file, then starts an external drag with those that
// succeeded. A file that cannot be written is missing from both the drag and the returned list; if
// none could be written, no drag starts.
juce::Array<juce::File> GenerationsTable::dragSelectedToHost()
{
    const auto selected = manager.getSelectedForPlay();

    if (selected.isEmpty())
        return {};

    // A fresh folder of our own per drag, under a random name in the private temporary folder.
    const auto folder = platform::getPrivateTempFolder().getChildFile ("melvanta_drag_" + juce::Uuid().toString());
    // An existing folder is refused, not reused, so the drag folder holds only what the loop below
    // writes.
    if (folder.exists() || ! folder.createDirectory())
        return {};

    juce::Array<juce::File> written;
    juce::StringArray paths;

    // k runs from 1 because it goes into the file name, hence the k − 1 when indexing.
    for (int k = 1; k <= selected.size(); ++k)
    {
        const auto* generation = selected[k - 1];
        const auto file = folder.getChildFile (GenerationMidiExport::makeDragFileName (k, generation->filename));

        if (GenerationMidiExport::writeMidiFile (*generation, file, processor.getPreparedSampleRate()))
        {
            written.add (file);
            paths.add (file.getFullPathName());
        }
    }

    if (written.isEmpty())
        return written;

    PluginLogger::getInstance().info ("Multi-MIDI drag: " + juce::String (written.size()) + " files from "
                                      + folder.getFullPathName());

    // With no display there is nobody to drop on; the files are still written.
    if (juce::Desktop::getInstance().getDisplays().displays.size() > 0)
        performExternalDragDropOfFiles (paths, false, this);

    return written;
}
