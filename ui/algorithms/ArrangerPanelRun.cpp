/*
 * Runs one arrangement request from button press to armed playback. generate() reads the loop
 * region of the input roll and the panel's selectors, packs them with buildParameterObject(), and
 * starts the run with the generate button disabled. The callback leads to handleResults(), which
 * enables the button again, gives the tracks a shared loop end, routes them to receivers by name,
 * adds them to the generation manager and arms the first. Bars are the link between the two
 * halves: they are counted at the recording tempo and turned back into seconds at the generation
 * tempo.
 */
#include "ui/algorithms/ArrangerPanel.h"

#include "core/PluginLogger.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/algorithms/LoopChords.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/PianoRoll.h"

namespace
{
    // In these four tables an entry's position is the selector index that picks it, so reordering
    // one changes what is sent for the same chip.
    const char* const genreNames[] = { "House", "Techno", "HipHop", "Trap", "RnB" };
    const char* const energyNames[] = { "Low", "Mid", "High" };
    const char* const chordPatternNames[] = { "Mixed", "Sustained", "Block", "Stabs" };
    const char* const bassPatternNames[] = { "Mixed", "Roots", "Rolling", "Other" };

    /** Track word, then the words of which a receiver's name must hold one; tested in this order. */
    struct RoleWords
    {
        const char* track;
        std::vector<const char*> receiver;
    };

    // Words here must be lower case, because trackFitsReceiver() lower-cases both names before it
    // searches them.
    const RoleWords roleTable[] = {
        { "bass", { "bass" } },
        { "drum", { "drum", "perc" } },
        { "melody", { "lead", "melody", "synth" } },
        { "chord", { "chord", "pad", "keys" } },
        { "motif", { "lead", "melody", "motif" } },
    };

    // N is deduced from the table, so the upper bound follows when an entry is added. With the
    // three energy names, index -1 gives "Low" and index 7 gives "High".
    template <size_t N>
    const char* clampedName (const char* const (&names)[N], int index)
    {
        return names[juce::jlimit (0, (int) N - 1, index)];
    }

    // Built with fromUTF8 because a juce::String made from a plain char pointer expects ASCII.
    const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");
}

// A bar is four beats, which last 240 / tempo seconds: 8 s at 120 BPM is 8 * 120 / 240 = 4 bars.
// The result is rounded to the nearest bar, and an empty or very short loop still counts as 1.
int ArrangerPanel::barsForLoop (double loopSeconds, double tempo)
{
    return juce::jmax (1, juce::roundToInt (loopSeconds * tempo / 240.0));
}

// Inverse of barsForLoop(), apart from its rounding: 4 bars at 100 BPM end at 9.6 s. A tempo of
// zero or less is replaced by 120, which also avoids dividing by zero.
double ArrangerPanel::loopEndForBars (int bars, double tempo)
{
    return bars * 240.0 / (tempo > 0.0 ? tempo : 120.0);
}

bool ArrangerPanel::trackFitsReceiver (const juce::String& trackType, const juce::String& receiverName)
{
    const auto track = trackType.toLowerCase();
    const auto receiver = receiverName.toLowerCase();
    for (const auto& role : roleTable)
    {
        // A row whose track word matches but whose receiver words do not is no final refusal;
        // later rows are still tried. "Chord Motif" fails the chord row for a receiver named
        // "Lead", then fits it through the motif row.
        if (! track.contains (role.track))
            continue;
        for (const auto* word : role.receiver)
            if (receiver.contains (word))
                return true;
    }
    return false;
}

// Reads melodyInput as it stands, so generate() settles the input type before calling this.
// Without an input roll the loop is 0 s long, which gives numBars 1 and no chords.
juce::var ArrangerPanel::buildParameterObject() const
{
    auto* object = new juce::DynamicObject();
    // The var takes a reference to the new object at once, so the object is released with its last
    // var and needs no delete.
    juce::var params (object);

    const auto recordingTempo = processor.getRecordingTempo();
    const auto [loopStart, loopEnd] = inputRoll != nullptr ? inputRoll->getLoopRegion() : std::pair<double, double> {};
    const auto loopSeconds = loopEnd - loopStart;
    const auto isSong = structureSelector->getSelectedIndex() == 1;

    object->setProperty ("inputType", melodyInput ? "Melody" : "Chords");
    object->setProperty ("genre", clampedName (genreNames, genreSelector->getSelectedIndex()));
    object->setProperty ("chordTempo", recordingTempo);
    object->setProperty ("numBars", barsForLoop (loopSeconds, recordingTempo));
    object->setProperty ("structure", isSong ? "Song" : "Loop");
    // Only the duration grows for a song; numBars stays the length of the recorded loop. An 8 s
    // loop at 120 BPM sends numBars 4 with 80 s as a song, or with 8 s as a loop.
    object->setProperty ("loopDurationSeconds", isSong ? loopSeconds * 10.0 : loopSeconds);
    object->setProperty ("energy", clampedName (energyNames, energySelector->getSelectedIndex()));
    object->setProperty ("chordPattern", clampedName (chordPatternNames, chordPatternSelector->getSelectedIndex()));
    object->setProperty ("bassPattern", clampedName (bassPatternNames, bassPatternSelector->getSelectedIndex()));

    // The MIDI sent is the loop region re-based to its start, so the chords must be too.
    if (inputRoll != nullptr)
    {
        const auto chords = clipChordsToLoop (inputRoll->getChordSegments(), loopStart, loopEnd);
        // When no chord overlaps the loop the property is left out altogether, not sent as an
        // empty array.
        if (! chords.isEmpty())
            object->setProperty ("precomputedChords", chords);
    }
    return params;
}

void ArrangerPanel::generate()
{
    if (inputRoll == nullptr || processor.getRecorder().getState() != RecordState::stopped)
    {
        MessageOverlay::showWarning (*this, "No Recording", "Please record some MIDI first.");
        return;
    }

    const auto input = inputRoll->getLoopRegionMidi();

    // Until the user has picked a type, each run decides afresh: a roll without chord segments is
    // taken as melody (index 1), otherwise as chords (index 0). This has to come before
    // buildParameterObject(), which sends the outcome.
    if (! inputTypeChosenByUser)
    {
        melodyInput = inputRoll->getChordSegments().empty();
        selectQuietly (*inputTypeSelector, melodyInput ? 1 : 0);
        autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
    }

    const auto params = buildParameterObject();

    generateButton->setEnabled (false);
    generateButton->setText ("Generating...");
    generateButton->repaint();

    const auto isSong = structureSelector->getSelectedIndex() == 1;
    const auto bars = (int) params["numBars"];
    statusLabel.setText ("Generating " + juce::String (isSong ? bars * 10 : bars) + "-bar arrangement"
                             + (isSong ? " (10 sub-phases)..." : "..."),
                         juce::dontSendNotification);

    // The panel may be deleted while the run is in progress. The safe pointer then yields null and
    // the results are dropped.
    juce::Component::SafePointer<ArrangerPanel> safeThis (this);
    processor.runAlgorithms (
        input, juce::StringArray ("arranger"), params,
        [safeThis] (juce::Array<Generation> results, juce::StringArray failures) {
        if (auto* panel = safeThis.getComponent())
            panel->handleResults (std::move (results), failures);
        },
        this);
}

void ArrangerPanel::handleResults (juce::Array<Generation> results, const juce::StringArray& failures)
{
    // Done before any early return, so the button is usable again after a failed run too.
    generateButton->setEnabled (true);
    setGenerateText();

    // Counts tracks that hold MIDI, for the log and the status text only. Tracks with empty MIDI
    // are still added, and the failure branch below is taken only when there are no tracks at all.
    int successful = 0;
    for (const auto& track : results)
        if (! track.midi.isEmpty())
            ++successful;

    auto& log = PluginLogger::getInstance();
    log.info ("ArrangerPanel: Received " + juce::String (results.size()) + " tracks, " + juce::String (successful)
              + " successful");

    if (results.isEmpty())
    {
        statusLabel.setText ("Generation failed", juce::dontSendNotification);
        MessageOverlay::showWarning (*this, "Generation Failed",
                                     describeFailure ("No tracks were generated.", failures, " Check the log for details."));
        return;
    }

    auto& manager = processor.getGenerationManager();
    manager.clearPlaySelection();

    const auto recordingTempo = processor.getRecordingTempo();
    auto bars = 1;
    if (inputRoll != nullptr)
    {
        const auto [loopStart, loopEnd] = inputRoll->getLoopRegion();
        bars = barsForLoop (loopEnd - loopStart, recordingTempo);
    }
    // Matches the tenfold duration sent for a song, so 4 recorded bars become 40.
    if (structureSelector->getSelectedIndex() == 1)
        bars *= 10;

    // The first track's tempo sets the loop end of all tracks, so they loop together. Four bars
    // recorded at 120 BPM (8 s) and generated at 100 BPM end at 9.6 s. The early return above
    // guarantees that there is a first track.
    const auto genTempo = results.getReference (0).generationTempo;
    const auto loopEnd = loopEndForBars (bars, genTempo);

    for (auto& track : results)
    {
        track.isSelectedForPlay = true;
        track.loopEndTime = loopEnd;
    }

    // Selection, loop end and receiver are filled in before the tracks are handed to the manager,
    // because the lookup below reads them back from there.
    autoRouteTracks (results);
    manager.addGenerations (results);

    log.info ("ArrangerPanel: " + juce::String (successful) + " tracks, " + juce::String (bars) + " bars, loopEnd="
              + juce::String (loopEnd, 3) + "s recTempo=" + juce::String (recordingTempo, 1)
              + " genTempo=" + juce::String (genTempo, 1));

    if (const auto* first = manager.findGeneration (results.getReference (0).id))
    {
        const auto loopLength = first->loopEndTime > 0.0 ? first->loopEndTime - first->loopStartTime : 4.0;
        // Slot -1 stands for a track that was given no receiver.
        const auto slot = first->targetReceiverUuid.isEmpty() ? -1
                                                              : processor.getRegistry().findSlotByUuid (first->targetReceiverUuid);
        processor.armGeneration (first->midi, first->generationTempo, loopLength, first->id, slot);
    }

    statusLabel.setText (juce::String (successful) + " tracks generated " + emDash + " click Play Selected to preview",
                         juce::dontSendNotification);
}

// The first fitting receiver in registry order wins, and several tracks may share one. A track
// that fits none keeps the target it came with, as do tracks whose type contains "Original" in
// exactly that case.
void ArrangerPanel::autoRouteTracks (juce::Array<Generation>& tracks)
{
    const auto receivers = registry.getReceivers();
    if (receivers.isEmpty())
        return;

    for (auto& track : tracks)
    {
        if (track.transformationType.contains ("Original"))
            continue;

        for (const auto& receiver : receivers)
        {
            if (trackFitsReceiver (track.transformationType, receiver.name))
            {
                track.targetReceiverUuid = receiver.uuid.trim();
                break;
            }
        }
    }
}
