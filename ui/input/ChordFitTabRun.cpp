/*
 * Fits the loaded melody to the loaded chords and turns the result into entries of the generation
 * manager. generate() checks both inputs, fits the notes and converts them from ticks to samples
 * twice: at the host tempo for the entries it adds itself, and at the recording tempo as input for
 * the selected algorithms. Each algorithm job reports to handleJobResult(), which adds its
 * generations and counts the job off in a shared RunState. The button is disabled for the whole
 * run and comes back with the last job, or at once when no algorithm is selected.
 */
#include "ui/input/ChordFitTab.h"

#include "core/PluginLogger.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/common/MessageOverlay.h"

namespace
{
    juce::String newGenerationId()
    {
        return juce::Uuid().toString().toLowerCase();
    }
}

// Leaves out the "none" card, so an empty list tells generate() that there is no algorithm to run.
juce::StringArray ChordFitTab::getSelectedAlgorithmIds() const
{
    juce::StringArray ids;
    for (const auto& card : cards)
        if (card->isSelected() && card->getId() != "none")
            ids.add (card->getId());
    return ids;
}

juce::MidiBuffer ChordFitTab::ticksToSamples (const juce::MidiMessageSequence& sequence, double sampleRate,
                                              int ticksPerQuarter, double tempo)
{
    juce::MidiBuffer buffer;
    // Guards the division below; the caller then gets an empty buffer.
    if (ticksPerQuarter <= 0 || tempo <= 0.0)
        return buffer;

    // At 44100 Hz, 480 ticks per quarter and tempo 120 a tick is 45.9375 samples, so tick 480
    // lands on sample 22050. The cast below drops the fraction: tick 1 lands on sample 45.
    const auto samplesPerTick = sampleRate * 60.0 / ((double) ticksPerQuarter * tempo);
    for (const auto* event : sequence)
        buffer.addEvent (event->message, (int) (event->message.getTimeStamp() * samplesPerTick));
    return buffer;
}

void ChordFitTab::generate()
{
    if (chordData.segments.empty())
    {
        warn ("No Chord Reference", "Please load a chord progression first.");
        return;
    }
    if (melodySequence.getNumEvents() == 0)
    {
        warn ("No Melody", "Please load or record a melody first.");
        return;
    }

    generateButton.setEnabled (false);
    generateButton.setText ("Processing...");

    // Id 2 gives mode 2, logged as root; any other id falls back to mode 0, logged as nearest.
    const auto mode = modeBox.getSelectedId() == 2 ? 2 : 0;
    const auto fitted = applyChordFit (melodySequence, chordData, mode, melodyTicksPerQuarter);
    PluginLogger::getInstance().info ("ChordFitTab: Applied chord fit, mode=" + juce::String (mode == 2 ? "root" : "nearest")
                                      + ", input events=" + juce::String (melodySequence.getNumEvents())
                                      + ", output events=" + juce::String (fitted.getNumEvents()));

    const auto ids = getSelectedAlgorithmIds();
    const auto count = variationSelector.getCount();

    const auto sampleRate = processor.getPreparedSampleRate();
    auto hostTempo = processor.getHostTempo();
    // The host tempo gets its fallback first, because the recording tempo falls back to it in
    // turn.
    if (hostTempo <= 0.0)
        hostTempo = 120.0;
    auto recordingTempo = processor.getRecorder().getTempo();
    if (recordingTempo <= 0.0)
        recordingTempo = hostTempo;
    const auto ppq = melodyTicksPerQuarter;

    const auto hostBuffer = ticksToSamples (fitted, sampleRate, ppq, hostTempo);
    const auto recordingBuffer = ticksToSamples (fitted, sampleRate, ppq, recordingTempo);

    // A known melody length wins; otherwise the latest event time stands in for it.
    double lengthTicks = melodyLengthTicks > 0.0 ? melodyLengthTicks : 0.0;
    if (lengthTicks <= 0.0)
        for (const auto* event : fitted)
            lengthTicks = juce::jmax (lengthTicks, event->message.getTimeStamp());

    // The duration in seconds remains only when there is no length in ticks. Otherwise 3840 ticks
    // at 480 per quarter are 8 quarters: 4 s at a host tempo of 120, but 4.8 s at a recording
    // tempo of 100.
    double loopEndSeconds = melodyDurationSeconds, loopDurationSeconds = melodyDurationSeconds;
    if (lengthTicks > 0.0 && ppq > 0)
    {
        loopEndSeconds = lengthTicks / ppq * 60.0 / hostTempo;
        loopDurationSeconds = lengthTicks / ppq * 60.0 / recordingTempo;
    }

    auto* noProcessing = findCard ("none");
    // With "none" and an algorithm both selected, these plain entries are added and the jobs below
    // run as well.
    if ((noProcessing != nullptr && noProcessing->isSelected()) || ids.isEmpty())
    {
        for (int variation = 1; variation <= count; ++variation)
        {
            Generation generation;
            generation.id = newGenerationId();
            generation.filename = "chordfit_" + juce::String (variation) + "_"
                                  + juce::Time::getCurrentTime().formatted ("%H%M%S") + ".mid";
            generation.midi = hostBuffer;
            generation.transformationType = "chordfit";
            generation.algorithmName = "chordfit";
            generation.parameters = juce::var();
            generation.isFavorite = false;
            generation.timestamp = juce::Time::currentTimeMillis();
            generation.generationTempo = hostTempo;
            generation.sampleRateHz = sampleRate;
            generation.targetReceiverUuid.clear();
            generation.isSelectedForPlay = false;
            generation.loopStartTime = 0.0;
            generation.loopEndTime = loopEndSeconds;
            processor.getGenerationManager().addGeneration (generation);
        }
    }

    // No job will report back, so the button has to be restored here.
    if (ids.isEmpty())
    {
        generateButton.setEnabled (true);
        generateButton.setText ("GENERATE");
        return;
    }

    auto* params = new juce::DynamicObject();
    params->setProperty ("loopDurationSeconds", loopDurationSeconds);
    const juce::var paramsVar (params);

    PluginLogger::getInstance().info ("ChordFitTab: Post-processing " + juce::String (count) + " jobs of "
                                      + ids.joinIntoString (", ") + ", loopDurationSeconds="
                                      + juce::String (loopDurationSeconds, 3));

    auto run = std::make_shared<RunState>();
    run->jobsLeft = count;

    // A job may finish after the tab is deleted; the pointer is then null and the result is
    // dropped. The callbacks share ownership of run, so the count outlives generate().
    juce::Component::SafePointer<ChordFitTab> self (this);
    for (int job = 0; job < count; ++job)
        processor.runAlgorithms (
            recordingBuffer, ids, paramsVar,
            [self, loopEndSeconds, run] (juce::Array<Generation> generations, juce::StringArray failures) {
            if (auto* tab = self.getComponent())
                tab->handleJobResult (std::move (generations), loopEndSeconds, run, failures);
            },
            this);
}

void ChordFitTab::handleJobResult (juce::Array<Generation> generations, double loopEndSeconds,
                                   const std::shared_ptr<RunState>& run, const juce::StringArray& failures)
{
    for (auto& generation : generations)
    {
        // The algorithms got notes timed at the recording tempo, but the entry takes the same
        // host-tempo loop end as the plain ones.
        generation.loopEndTime = loopEndSeconds;
        generation.transformationType = "chordfit+" + generation.algorithmName;
        generation.filename = "chordfit_" + generation.filename;
        processor.getGenerationManager().addGeneration (generation);
    }

    if (run == nullptr)
        return;

    run->anyGeneration = run->anyGeneration || ! generations.isEmpty();
    // mergeArray() skips strings already in the list, so a failure common to several jobs is
    // reported once.
    run->failures.mergeArray (failures);
    if (--run->jobsLeft > 0)
        return;

    generateButton.setEnabled (true);
    generateButton.setText ("GENERATE");
    // One generation from any job is enough to suppress this message.
    if (! run->anyGeneration)
        warn ("Generation Failed", describeFailure ("No variations were generated.", run->failures));
}
