/*
 * Replaces the panel's input with notes from an imported file, a finished audio transcription, a
 * history entry or a generated result. The MIDI routes share one order: stop a running recording,
 * drop imported audio, install notes and tempo in the processor, refresh displays and analyse the
 * input. The transcription route starts from copyTake instead of installing a buffer. Where a
 * length or loop is read back from the roll, the roll must already hold the new notes. Loading by
 * path and restoring from history check their data before touching the current input.
 */
#include "ui/input/LeftPanel.h"

#include "core/MidiProcessor.h"
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "llm/MusicContext.h"
#include "ui/common/MessageOverlay.h"
#include "ui/input/InputMidiFile.h"
#include "ui/input/TranscriptionControlValues.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr juce::uint32 midiBadgeColour = 0xff4da6ff;
    constexpr juce::uint32 audioBadgeColour = 0xffff8c00;

    const juce::String dot = juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x8f "));

    // Falls back for zero and negative values, and for NaN too, because a comparison with NaN is
    // false. positiveOr (0.0, 120.0) gives 120.0, which keeps later divisions by a tempo or rate
    // away from zero.
    double positiveOr (double value, double fallback)
    {
        return value > 0.0 ? value : fallback;
    }

    /** Half to even, as the positions of a restored entry are rounded (nearbyint rounds in the
        default mode, to nearest with halves to even). */
    juce::int64 roundHalfEven (double value)
    {
        return (juce::int64) std::nearbyint (value);
    }

    juce::String testMidiFolderSetting()
    {
        return SettingsManager::getInstance().getDocumentCopy().getProperty ("testMidiFolder", {}).toString();
    }

    // An absolute path is taken as it is; a relative one is resolved against the test folder.
    // Without an absolute folder the result is an empty File, which callers must test for.
    juce::File testMidiFile (const juce::String& path)
    {
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);

        const auto folder = testMidiFolderSetting();
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            return {};

        return juce::File (folder).getChildFile (path);
    }
}

//==============================================================================
void LeftPanel::stopRunningRecording()
{
    if (! recordButton.isRecording())
        return;

    recordButton.setRecording (false);
    recordButton.repaint();
    processor.stopRecording();
    inputRoll.stopRecording();
    infoLine.stopTiming();
    stopTimer();
}

// Gives the processor its new take: the notes first, then the sample rate and tempo that belong to
// them. The roll and the labels are not touched; that is left to the caller.
void LeftPanel::installInput (const juce::MidiBuffer& midi, double tempo)
{
    processor.setRecording (midi);
    processor.getRecorder().setTakeFormat (processor.getPreparedSampleRate(), tempo);
    processor.setRecordingTempo (tempo);
}

void LeftPanel::showMidiBadge()
{
    sourceBadge.setText (dot + "MIDI", juce::dontSendNotification);
    sourceBadge.setColour (juce::Label::textColourId, juce::Colour (midiBadgeColour));
}

void LeftPanel::reportProblem (const juce::String& title, const juce::String& message)
{
    PluginLogger::getInstance().info ("LeftPanel: " + title + " - " + message);

    if (onInputProblem)
    {
        onInputProblem (title, message);
        return;
    }

    MessageOverlay::showWarning (*this, title, message);
}

//==============================================================================
void LeftPanel::onMidiFileLoaded (const juce::MidiBuffer& midi, const juce::String& name)
{
    const auto hostTempo = processor.getHostTempo();
    processor.setRecordingTempo (hostTempo);

    stopRunningRecording();
    processor.clearImportedAudio();
    updateTranscriptionControlsVisibility();

    installInput (midi, hostTempo);

    infoLine.setTempo (hostTempo);
    // The roll is not given the buffer in this method, so its length and loop must already
    // describe the file when this runs.
    infoLine.setFullLengthMs (inputRoll.getLengthSeconds() * 1000.0);
    infoLine.setLoopLengthMs (loopSeconds() * 1000.0);
    infoLine.repaint();

    processor.setRecordingDuration (inputRoll.getLengthSeconds());
    processor.setInputLoopRegion (inputRoll.getLoopStart(), inputRoll.getLoopEnd());

    playButton.setActive (true);
    showMidiBadge();
    sourceBadge.setVisible (true);
    hintLabel.setVisible (false);
    updateInputInfo();

    // An empty import still becomes the input but leaves no history entry, since
    // restoreFromHistory would refuse it later.
    if (! midi.isEmpty())
        SettingsManager::getInstance().addMidiHistoryEntry (midi, processor.getPreparedSampleRate(), hostTempo,
                                                            "MIDI Import", name, 0.0, 0.0);

    analyzeInput();
}

void LeftPanel::onTranscriptionComplete (bool success)
{
    inputRoll.setTranscribing (false);

    if (! success)
    {
        inputRoll.repaint();
        reportProblem ("Audio Import Failed",
                       "The audio file could not be transcribed. Audio files must be WAV, AIFF, FLAC, Ogg Vorbis or "
                       "MP3 and at most 60 seconds long.");
        return;
    }

    stopRunningRecording();

    const auto copy = copyTake();
    const auto rate = processor.getPreparedSampleRate();
    const auto hostTempo = processor.getHostTempo();

    auto length = 0.0;
    // With notes, the last event sets the length: sample 189630 at 44100 Hz gives 4.3 s. Without
    // notes or a rate, the length of the live thumbnail is used, so audio with no detected notes
    // still has a span.
    if (rate > 0.0 && copy.getLastEventTime() / rate > 0.0)
        length = copy.getLastEventTime() / rate;
    else
        length = processor.getLiveThumbnail().getTotalLength();

    // A bar is four beats, 2.0 s at 120 BPM, and the length is rounded up to whole bars: 4.3 s
    // becomes 6.0 s. With no host tempo the bar is 0 and the rounding is skipped, which avoids a
    // division by zero.
    const auto bar = hostTempo > 0.0 ? 60.0 / hostTempo * 4.0 : 0.0;
    if (bar > 0.0 && length > 0.0)
        length = std::ceil (length / bar) * bar;

    inputRoll.setMidiData (copy, rate, length, hostTempo);

    infoLine.setTempo (hostTempo);
    infoLine.setFullLengthMs (length * 1000.0);
    infoLine.setLoopLengthMs (loopSeconds() * 1000.0);
    infoLine.repaint();
    processor.setRecordingDuration (length);
    processor.setInputLoopRegion (inputRoll.getLoopStart(), inputRoll.getLoopEnd());

    playButton.setActive (! copy.isEmpty());
    sourceBadge.setText (dot + (copy.isEmpty() ? "Audio (0 notes)" : "Audio"), juce::dontSendNotification);
    sourceBadge.setColour (juce::Label::textColourId, juce::Colour (audioBadgeColour));
    sourceBadge.setVisible (true);
    hintLabel.setVisible (false);

    updateTranscriptionControlsVisibility();
    resized();
    inputRoll.clearChordSegments();
    updateInputInfo();
    quickshotPanel->autoDetectInputType();
    arrangerPanel->autoDetectInputType();

    if (copy.isEmpty())
        return;

    SettingsManager::getInstance().addMidiHistoryEntry (copy, rate, hostTempo, "Audio Import",
                                                        processor.getImportedAudioName(), 0.0, 0.0);

    // The scale quantisation follows the detected key when the combo offers it.
    const auto context = buildMusicContext (copy, rate, processor.getRecorder().getTempo());
    // An item of 0 or less means the combo has no entry for the key, and the current scale stays.
    // Otherwise the asynchronous notice runs onScaleChanged after this method has finished; there
    // the scale goes to the processor, is saved and filters the kept transcription again.
    if (const auto item = transcriptioncontrols::scaleItemForKeyText (context.key); item > 0)
        scaleCombo.setSelectedId (item, juce::sendNotificationAsync);
}

//==============================================================================
void LeftPanel::loadMidiFileFromPath (const juce::String& path)
{
    const auto file = testMidiFile (path);
    const auto fullPath = file == juce::File() ? path : file.getFullPathName();

    // The failure checks of this method all come before stopRunningRecording, so a missing,
    // unreadable or empty file leaves a running recording and the current input alone.
    if (path.isEmpty() || file == juce::File() || ! file.existsAsFile())
    {
        reportProblem ("File Not Found", "Could not find MIDI file: " + fullPath);
        return;
    }

    const auto hostTempo = processor.getHostTempo();
    const auto read = inputmidifile::read (processor, file, hostTempo);

    if (! read.has_value())
    {
        reportProblem ("Load Error", "Failed to read MIDI file: " + fullPath);
        return;
    }

    if (read->isEmpty())
    {
        reportProblem ("Load Error", "The MIDI file has no notes: " + fullPath);
        return;
    }

    const auto& result = *read;
    stopRunningRecording();
    processor.clearImportedAudio();
    updateTranscriptionControlsVisibility();

    installInput (result, hostTempo);
    const auto rate = positiveOr (processor.getPreparedSampleRate(), 44100.0);
    inputRoll.setMidiData (result, rate, -1.0, processor.getRecorder().getTempo());

    playButton.setActive (true);
    showMidiBadge();
    sourceBadge.setVisible (true);
    hintLabel.setVisible (false);

    auto& log = PluginLogger::getInstance();
    log.info ("loadMidiFileFromPath: events=" + juce::String (result.getNumEvents()) + " loopEnd="
              + juce::String (inputRoll.getLoopEnd(), 2) + "s");
    log.debug ("LeftPanel loaded MIDI summary: " + describeMidiBuffer (result));

    updateInputInfo();
    analyzeInput();
}

juce::String LeftPanel::testMidiRelativePath (int itemId)
{
    // Ids run in blocks of three, in the order of this table. Id 5 gives (5 - 1) / 3 = 1, chords,
    // and (5 - 1) % 3 + 1 = 2, so the path is Assets/MIDI/chords2.mid.
    const char* const kinds[] = { "melody", "chords", "drums", "bass" };

    if (itemId < 1 || itemId > 12)
        return {};

    return "Assets/MIDI/" + juce::String (kinds[(itemId - 1) / 3]) + juce::String ((itemId - 1) % 3 + 1) + ".mid";
}

juce::PopupMenu LeftPanel::createTestMidiMenu() const
{
    struct Item
    {
        const char* name;
        int id;
    };
    // Listed by name, while the ids follow the table in testMidiRelativePath: Bass 1 comes first
    // but has id 10, from (10 - 1) / 3 = 3. Reordering must keep each name with its id.
    const Item items[] = { { "Bass 1", 10 }, { "Bass 2", 11 }, { "Bass 3", 12 }, { "Chords 1", 4 }, { "Chords 2", 5 }, { "Chords 3", 6 }, { "Drums 1", 7 }, { "Drums 2", 8 }, { "Drums 3", 9 }, { "Melody 1", 1 }, { "Melody 2", 2 }, { "Melody 3", 3 } };

    const auto folder = testMidiFolderSetting();
    const auto hasFolder = folder.isNotEmpty() && juce::File::isAbsolutePath (folder);

    juce::PopupMenu menu;
    for (const auto& item : items)
    {
        const auto exists = hasFolder && juce::File (folder).getChildFile (testMidiRelativePath (item.id)).existsAsFile();
        menu.addItem (item.id, item.name, exists);
    }
    return menu;
}

void LeftPanel::showTestMidiMenu()
{
    // The menu answers asynchronously, when the panel may already be deleted; the safe pointer
    // then reads as null. An id of 0 means the menu was dismissed without a choice.
    juce::Component::SafePointer<LeftPanel> safeThis (this);
    createTestMidiMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&testButton),
                                        [safeThis] (int itemId) {
        if (safeThis != nullptr && itemId > 0)
            safeThis->loadMidiFileFromPath (testMidiRelativePath (itemId));
    });
}

//==============================================================================
void LeftPanel::showMidiHistory()
{
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return;

    // Built on first use and kept, so the callback is set once. It captures this, which holds
    // because the panel owns the overlay.
    if (historyOverlay == nullptr)
    {
        historyOverlay = std::make_unique<MidiHistoryOverlay>();
        historyOverlay->onClipSelected = [this] (const juce::MidiBuffer& midi, const MidiHistoryEntry& entry) {
            restoreFromHistory (midi, entry);
        };
    }

    historyOverlay->show (*editor);
    historyOverlay->toFront (true);
    historyOverlay->repaint();
}

// Rescales the clip from its stored tempo to the present one, installs it, restores its loop and
// files the result as a new history entry. Times scale by stored / current: from 120 to 100 BPM
// the factor is 1.2, so a note at sample 44100 moves to 52920 and a loop end of 4.0 s to 4.8 s.
void LeftPanel::restoreFromHistory (const juce::MidiBuffer& midi, const MidiHistoryEntry& entry)
{
    // The history gives an empty buffer for an entry whose file is gone or damaged: taking it
    // would replace the input with nothing.
    if (midi.isEmpty())
    {
        reportProblem ("History Clip Unavailable",
                       "The MIDI file of \"" + entry.name + "\" is missing or damaged. Your current input was kept.");
        return;
    }

    stopRunningRecording();
    processor.clearImportedAudio();
    updateTranscriptionControlsVisibility();

    const auto stored = positiveOr (entry.tempo, 120.0);
    // With no host tempo the stored one is used, so the factor is 1 and nothing moves. Both tempos
    // are above zero from here on, which the divisions below rely on.
    const auto current = positiveOr (processor.getHostTempo(), stored);

    // The notes keep their musical positions at the new tempo.
    juce::MidiBuffer result;
    if (std::abs (stored - current) >= 0.001)
    {
        for (const auto metadata : midi)
        {
            // Limited to the range of int before the cast, because addEvent takes an int and a
            // much slower tempo could push a late event past it.
            const auto moved = juce::jmax ((juce::int64) 0, roundHalfEven (metadata.samplePosition * stored / current));
            result.addEvent (metadata.getMessage(), (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), moved));
        }
    }
    else
    {
        result = midi;
    }

    installInput (result, current);

    const auto entryRate = positiveOr (entry.sampleRate, 44100.0);
    const auto last = result.getLastEventTime() / entryRate;
    const auto bar = 60.0 / current * 4.0;
    // At 100 BPM a bar lasts 2.4 s, so a last event at 4.3 s is padded to 4.8 s.
    const auto padded = std::ceil (last / bar) * bar;
    const auto ls = entry.loopStart * stored / current;
    const auto le = entry.loopEnd * stored / current;

    double total = 0.0, start = 0.0, end = 0.0;
    // Entries written by the imports above store 0.0 for both loop ends, so they count as having
    // no loop and take the whole padded length.
    const auto restoredLoop = le > ls;

    if (restoredLoop)
    {
        total = juce::jmax (le, padded);
        inputRoll.setMidiData (result, entryRate, total, current);
        // The loop is held inside 0 to total, and its end cannot fall before its start: a stored
        // loop from -2.0 to -1.0 at an unchanged tempo gives 0.0 to 0.0.
        start = ls < 0.0 ? 0.0 : juce::jmin (total, ls);
        end = start > le ? start : juce::jmin (total, le);
        inputRoll.setLoopRegion (start, end);
        inputRoll.repaint();
        processor.setInputLoopRegion (start, end);
    }
    else
    {
        total = padded;
        inputRoll.setMidiData (result, entryRate, padded, current);
        start = 0.0;
        end = padded;
    }

    // Stored with the current tempo because the notes have already been moved to it; the old tempo
    // would make the next restore scale them a second time.
    SettingsManager::getInstance().addMidiHistoryEntry (result, entryRate, current, "History", entry.name, start, end);

    infoLine.setTempo (current);
    infoLine.setFullLengthMs (total * 1000.0);
    infoLine.setLoopLengthMs (loopSeconds() * 1000.0);
    infoLine.repaint();
    playButton.setActive (true);
    updateInputInfo();

    sourceBadge.setText ("MIDI", juce::dontSendNotification);
    sourceBadge.setVisible (true);
    hintLabel.setVisible (false);
    analyzeInput();

    PluginLogger::getInstance().info ("Restored MIDI from history: " + juce::String (result.getNumEvents())
                                      + " events, storedTempo=" + juce::String (entry.tempo, 1)
                                      + " BPM, currentTempo=" + juce::String (current, 1) + " BPM" + ", loop="
                                      + juce::String (start, 2) + "s-" + juce::String (end, 2) + "s"
                                      + (restoredLoop ? " (restored)" : " (default)"));
}

void LeftPanel::loadGenerationAsInput (const juce::MidiBuffer& midi, double sampleRate, double tempo, double lengthSeconds)
{
    stopRunningRecording();
    processor.clearImportedAudio();
    updateTranscriptionControlsVisibility();

    showMidiBadge();

    installInput (midi, tempo);
    // A length of 0 or less is passed on as -1.0, the same value loadMidiFileFromPath gives. The
    // zoom is fitted afterwards, as it has to see the new notes.
    inputRoll.setMidiData (midi, sampleRate, lengthSeconds > 0.0 ? lengthSeconds : -1.0, tempo);
    inputRoll.zoomToFit();

    playButton.setActive (true);
    infoLine.setTempo (tempo);
    if (sampleRate > 0.0)
    {
        infoLine.setFullLengthMs (midi.getLastEventTime() / sampleRate * 1000.0);
        infoLine.repaint();
    }
    infoLine.setLoopLengthMs (loopSeconds() * 1000.0);

    processor.setRecordingDuration (inputRoll.getLengthSeconds());
    processor.setInputLoopRegion (inputRoll.getLoopStart(), inputRoll.getLoopEnd());

    PluginLogger::getInstance().info ("LeftPanel: Loaded MIDI from generation (" + juce::String (midi.getNumEvents())
                                      + " events)");
    analyzeInput();
}

//==============================================================================
void LeftPanel::showCreateFromScratch (bool show)
{
    if (show)
    {
        // The overlay stays alive after closing, which matters because onClose arrives from the
        // overlay itself: deleting it there would destroy the object whose callback is running.
        if (scratchOverlay == nullptr)
        {
            scratchOverlay = std::make_unique<CreateFromScratchOverlay>();
            scratchOverlay->onResults = [this] (const std::vector<CreateFromScratchOverlay::Result>& results) {
                handleScratchResults (results);
            };
            scratchOverlay->onClose = [this] { showCreateFromScratch (false); };
            addChildComponent (*scratchOverlay);
        }

        scratchOverlay->show (positiveOr (processor.getRecordingTempo(), 120.0),
                              positiveOr (processor.getPreparedSampleRate(), 44100.0));
        createButton.setOverlayOpen (true);
        createButton.repaint();
    }
    else
    {
        if (scratchOverlay != nullptr)
            scratchOverlay->startClosing();

        createButton.setOverlayOpen (false);   // restarts its pulse too
    }

    resized();
}

void LeftPanel::handleScratchResults (const std::vector<CreateFromScratchOverlay::Result>& results)
{
    if (results.empty())
        return;

    // Asked before the new input is loaded, because loading changes the play button and the take.
    // isPlaying is a callback that may be unset, which counts as not playing.
    const auto wasPlaying = playButton.isPlaying && playButton.isPlaying();
    const auto& first = results.front();

    loadGenerationAsInput (first.midi, first.sampleRate, first.tempo, first.lengthSeconds);
    sourceBadge.setVisible (false);

    if (wasPlaying)
    {
        const auto length = first.lengthSeconds > 0.0 ? first.lengthSeconds : loopSeconds();
        // Playback that was already running is given the notes just loaded, so this must come
        // after loadGenerationAsInput has filled the roll.
        processor.setRecMidiSource (inputRoll.getLoopRegionMidi(), 0.0, length);
        playButton.timerCallback();
    }

    juce::Array<Generation> generations;
    const auto now = juce::Time::currentTimeMillis();

    // Includes the first result, which is thus both the input and a stored generation. They share
    // one timestamp, so the id rather than the time tells them apart.
    for (const auto& result : results)
    {
        Generation generation;
        generation.id = juce::Uuid().toString();
        generation.filename = result.name + ".mid";
        generation.midi = result.midi;
        generation.transformationType = "from-scratch";
        generation.algorithmName = result.source.isNotEmpty() ? result.source : juce::String ("chord-markov");
        generation.timestamp = now;
        generation.generationTempo = positiveOr (result.tempo, 120.0);
        generation.sampleRateHz = positiveOr (result.sampleRate, 44100.0);
        generation.loopEndTime = result.lengthSeconds;
        generation.parameters = result.parameters;
        generations.add (std::move (generation));
    }

    processor.getGenerationManager().addGenerations (generations);
    PluginLogger::getInstance().info ("CreateFromScratch: Loaded " + juce::String ((int) results.size())
                                      + " generation(s)");
}
