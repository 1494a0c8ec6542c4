/*
 * Makes generations without the Generate press: a plain copy of the input loop, or a new clip for
 * a generation that already exists. Regeneration takes one of two paths. The two from-scratch ids
 * with stored parameters build their clip directly and finish before the call returns, while the
 * rest go to the processor with a copy of those parameters and are updated in its callback. Both
 * entry points check hasInput() first, since the code after it uses inputRoll without a null test.
 */
#include "ui/algorithms/AlgorithmPanel.h"

#include "algorithms/ChordMarkovProgressionBuilder.h"
#include "algorithms/CreateFromScratchChordGenerator.h"
#include "algorithms/CreateFromScratchMelodyGenerator.h"
#include "core/PluginLogger.h"
#include "generator/MelvantaAudioProcessor.h"
#include "theory/MusicUtilities.h"
#include "ui/algorithms/LoopChords.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/PianoRoll.h"

bool AlgorithmPanel::hasInput() const
{
    return inputRoll != nullptr && processor.getRecorder().getState() == RecordState::stopped;
}

void AlgorithmPanel::addChordsAndLoop (juce::DynamicObject& object) const
{
    // Parameters copied from an earlier run may still hold its chords. They are removed first
    // because a loop without chords sets neither property, and the old ones would otherwise be
    // used again.
    object.removeProperty ("precomputedChords");
    object.removeProperty ("chordTempo");

    const auto [loopStart, loopEnd] = inputRoll->getLoopRegion();
    const auto chords = clipChordsToLoop (inputRoll->getChordSegments(), loopStart, loopEnd);
    if (! chords.isEmpty())
    {
        object.setProperty ("precomputedChords", chords);
        object.setProperty ("chordTempo", inputRoll->getBpm());
    }
    object.setProperty ("loopDurationSeconds", loopEnd - loopStart);
}

void AlgorithmPanel::generateBypass()
{
    if (! hasInput())
    {
        MessageOverlay::showWarning (*this, "No Recording", "Please record some MIDI first.");
        return;
    }

    const auto [loopStart, loopEnd] = inputRoll->getLoopRegion();
    const auto loopSeconds = loopEnd - loopStart;
    const auto recordingTempo = processor.getRecorder().getTempo();
    const auto hostTempo = processor.getHostTempo();

    Generation generation;
    generation.id = juce::Uuid().toString();
    generation.filename = "bypass_" + juce::String (juce::Time::currentTimeMillis()) + ".mid";
    generation.midi = inputRoll->getLoopRegionMidi();
    generation.transformationType = "Bypass (Test)";
    generation.generationTempo = hostTempo;
    generation.sampleRateHz = processor.getPreparedSampleRate();
    generation.loopStartTime = 0.0;
    // Keeps the loop's length in beats when the host runs at another tempo: 4 s recorded at 120
    // are 8 beats, which last 4 x (120 / 60) = 8 s at a host tempo of 60. If a tempo or the length
    // is not positive, the seconds are kept as they are.
    generation.loopEndTime = loopSeconds > 0.0 && recordingTempo > 0.0 && hostTempo > 0.0
                                 ? loopSeconds * (recordingTempo / hostTempo)
                                 : loopSeconds;

    processor.getGenerationManager().addGeneration (generation);
    PluginLogger::getInstance().info ("AlgorithmPanel: Created bypass generation (no algorithm processing)");
}

void AlgorithmPanel::regenerateInPlace (const juce::String& algorithmId, const juce::String& generationId)
{
    if (! hasInput())
        return;

    auto& manager = processor.getGenerationManager();
    const auto* generation = manager.findGeneration (generationId);
    if (generation == nullptr)
        return;

    auto& log = PluginLogger::getInstance();
    log.info ("Regenerate in-place: " + algorithmId + " id=" + generationId.substring (0, 8));

    auto* stored = generation->parameters.getDynamicObject();
    // Without a stored parameter object these two ids also take the processor path below.
    if ((algorithmId == "melody-pattern" || algorithmId == "chord-markov") && stored != nullptr)
    {
        const auto& p = generation->parameters;
        // The generation's own tempo and rate come first, so the new clip keeps the timing of the
        // one it replaces; the host's values and then 120 and 44100 stand in when they are not
        // positive.
        auto tempo = generation->generationTempo > 0.0 ? generation->generationTempo : processor.getHostTempo();
        auto rate = generation->sampleRateHz > 0.0 ? generation->sampleRateHz : processor.getPreparedSampleRate();
        if (tempo <= 0.0)
            tempo = 120.0;
        if (rate <= 0.0)
            rate = 44100.0;

        juce::Random random;
        juce::MidiBuffer clip;
        if (algorithmId == "melody-pattern")
        {
            // Parameters stored without a phrasing get this default instead of an empty string.
            const auto phrasing = p.hasProperty ("phrasing") ? p["phrasing"].toString() : juce::String ("None/Legato");
            generateMelodyClip (clip, (int) p["keyIndex"], p["mode"].toString(), p["noteLength"].toString(), phrasing,
                                (int) p["numBars"], tempo, rate, random);
        }
        else
        {
            const auto genre = p["genre"].toString();
            generateChordProgressionClip (clip, (int) p["keyIndex"], parseMode (p["mode"].toString()),
                                          genreIndexFromName (genre), parseMood (p["mood"].toString()), (int) p["numBars"],
                                          p["rhythm"].toString(), p["complexity"].toString(), tempo, rate, random, genre,
                                          false);
        }

        // An empty clip is dropped, so a failed attempt leaves the existing MIDI in place.
        if (clip.getNumEvents() > 0)
        {
            manager.updateGeneration (generationId, clip, tempo, -1.0);
            log.info ("FromScratch regen complete: " + generationId.substring (0, 8));
        }
        return;
    }

    // A fresh object takes the copies, so addChordsAndLoop() does not alter the properties stored
    // with the generation. params holds the reference that keeps it alive.
    auto* object = new juce::DynamicObject();
    juce::var params (object);
    if (stored != nullptr)
        for (const auto& property : stored->getProperties())
            object->setProperty (property.name, property.value);
    // Has to follow the copying, or the stored chords and loop length would overwrite the present
    // ones.
    addChordsAndLoop (*object);

    juce::Component::SafePointer<AlgorithmPanel> safeThis (this);
    processor.runAlgorithms (
        inputRoll->getLoopRegionMidi(), juce::StringArray (algorithmId), params,
        [safeThis, generationId] (juce::Array<Generation> results, juce::StringArray) {
        // The panel may be gone when the results arrive, hence the SafePointer. The generation is
        // looked up again by its id rather than through the pointer found earlier.
        auto* panel = safeThis.getComponent();
        if (panel == nullptr || results.isEmpty())
            return;
        // One generation is being replaced, so further results are ignored. The host tempo is read
        // now, not when the run was requested.
        const auto& first = results.getReference (0);
        panel->processor.getGenerationManager().updateGeneration (
            generationId, first.midi, panel->processor.getHostTempo(), first.loopEndTime);
        PluginLogger::getInstance().info ("Regen complete: updated " + generationId.substring (0, 8));
        },
        this);
}
