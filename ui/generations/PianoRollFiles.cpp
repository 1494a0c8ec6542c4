/*
 * Brings files into the roll and hands the loop region out as one. A drop and the Load chooser
 * meet in filesDropped, which takes the first usable file and reports a problem only when none was
 * usable. MIDI is read at once and replaces the roll's data; audio is only passed on, with the
 * transcribing flag raised for the overlay. In the other direction dragLoopToHost writes the loop
 * to disk and starts an external drag with it. The drag handlers share dragOver and dragFileName
 * with the painting code.
 */
#include "ui/generations/PianoRoll.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/GenerationMidiExport.h"
#include "ui/generations/PianoRollDefaults.h"
#include "ui/generations/PianoRollMidiFile.h"

// Files in and out of the roll: drops and the Load chooser (MIDI becomes the take, audio goes to
// the processor's transcription) and the drag of the loop region to the host.

using namespace pianoroll;

namespace
{
    bool hasMidiExtension (const juce::String& path)
    {
        return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi");
    }

    bool hasAudioExtension (const juce::String& path)
    {
        for (const auto* extension : { ".wav", ".aiff", ".aif", ".flac", ".ogg", ".mp3" })
            if (path.endsWithIgnoreCase (extension))
                return true;
        return false;
    }

    // Handles both separators, whatever the platform: "takes\loop.mid" gives "loop.mid", and a
    // name without a separator is returned whole.
    juce::String lastPathComponent (const juce::String& path)
    {
        return path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    }

    /** The name after the last separator and before the last dot after it. */
    juce::String nameWithoutExtension (const juce::String& path)
    {
        // Taking the last component first keeps a dot in a folder name from cutting the result:
        // "v1.2/take" gives "take", and "take.v2.mid" gives "take.v2".
        const auto name = lastPathComponent (path);
        return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    }
}

// True implies that processor is not null; filesDropped relies on this when it uses processor
// without a check of its own.
bool PianoRoll::acceptsAudioFiles() const
{
    // A generation roll would start a transcription of the input and never hear it end.
    return processor != nullptr && ! isGenerationRoll && processor->getVariant() == PluginVariant::effect;
}

bool PianoRoll::isAcceptedFileName (const juce::String& path) const
{
    return hasMidiExtension (path) || (hasAudioExtension (path) && acceptsAudioFiles());
}

void PianoRoll::reportFileProblem (const juce::String& title, const juce::String& message)
{
    PluginLogger::getInstance().debug ("PianoRoll: file refused: " + title + ": " + message);

    if (onFileProblem)
        onFileProblem (title, message);
    else
        MessageOverlay::showWarning (*this, title, message);
}

//==============================================================================
// Drops

bool PianoRoll::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (isAcceptedFileName (f))
            return true;
    return false;
}

void PianoRoll::fileDragEnter (const juce::StringArray& files, int, int)
{
    for (const auto& f : files)
    {
        if (isAcceptedFileName (f))
        {
            dragOver = true;
            // This is the first accepted name. The drop can end up loading a later file if this
            // one cannot be read.
            dragFileName = lastPathComponent (f);
            repaint();
            return;
        }
    }
}

void PianoRoll::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    dragFileName.clear();
    repaint();
}

// Goes through the files in order and stops at the first one taken, so one drop loads one file. A
// refused file only leaves a note and the search goes on: with "a.txt" and a readable "b.mid" the
// second is loaded and no message appears.
void PianoRoll::filesDropped (const juce::StringArray& files, int, int)
{
    juce::String problemTitle, problemMessage;
    const auto noteProblem = [&] (const juce::String& title, const juce::String& message) {
        if (problemTitle.isEmpty())
        {
            problemTitle = title;
            problemMessage = message;
        }
    };

    bool handled = false;

    for (const auto& path : files)
    {
        const juce::File file (path);

        if (hasMidiExtension (path))
        {
            // A folder whose name ends in .mid is passed over without a message.
            if (path.isEmpty() || file.isDirectory())
                continue;

            // A host tempo or prepared rate that is not above zero falls back to 120 BPM or to the
            // roll's present sample rate.
            const auto hostTempo = processor != nullptr ? processor->getHostTempo() : defaultBpm;
            const auto tempo = hostTempo > 0.0 ? hostTempo : defaultBpm;
            const auto preparedRate = processor != nullptr ? processor->getPreparedSampleRate() : 0.0;
            const auto rate = preparedRate > 0.0 ? preparedRate : sampleRate;

            auto take = PianoRollMidiFile::readTake (file, tempo, rate);
            if (! take.wasRead())
            {
                noteProblem (take.errorTitle, take.errorMessage);
                continue;
            }

            setMidiData (take.midi, rate, take.lengthSeconds, tempo);
            PluginLogger::getInstance().debug ("PianoRoll: Loaded MIDI file " + lastPathComponent (path)
                                               + " length=" + juce::String (take.lengthSeconds, 2) + "s");

            if (onMidiFileLoaded)
                onMidiFileLoaded (take.midi, nameWithoutExtension (path));

            handled = true;
            break;
        }

        if (hasAudioExtension (path))
        {
            if (! acceptsAudioFiles())
            {
                noteProblem ("Audio Not Accepted",
                             isGenerationRoll || processor == nullptr
                                 ? "Audio files can only be dropped on the input piano roll."
                                 : "This instrument version works with MIDI only: audio files cannot be transcribed here.");
                continue;
            }

            if (processor->isTranscriptionRunning())
            {
                noteProblem ("Transcription Busy", "An audio file is being transcribed already. Please wait until it has finished.");
                continue;
            }

            // Raised before the import call: if it were raised afterwards, a reset made during
            // that call would be overwritten and the overlay would stay.
            transcribing = true;
            repaint();
            processor->importAudioFile (path);
            handled = true;
            break;
        }

        noteProblem ("Unsupported File", "\"" + lastPathComponent (path) + "\" is neither a MIDI file nor a supported audio file.");
    }

    dragOver = false;
    dragFileName.clear();
    repaint();

    if (! handled && problemTitle.isNotEmpty())
        reportFileProblem (problemTitle, problemMessage);
}

//==============================================================================
// The Load chooser

void PianoRoll::showLoadFileChooser()
{
    const auto withAudio = acceptsAudioFiles();
    const juce::String title = withAudio ? "Select MIDI or Audio File" : "Select MIDI File";
    const juce::String patterns = withAudio ? "*.mid;*.midi;*.wav;*.aiff;*.aif;*.flac;*.ogg;*.mp3" : "*.mid;*.midi";

    // The chooser answers later, when the roll may be gone, so the callback holds a pointer that
    // becomes null with it.
    juce::Component::SafePointer<PianoRoll> safeThis (this);
    auto onChosen = [safeThis] (const juce::File& chosen) {
        auto* roll = safeThis.getComponent();
        // An empty path is what a cancelled chooser yields.
        if (roll == nullptr || chosen.getFullPathName().isEmpty() || chosen.isDirectory())
            return;

        auto& settings = SettingsManager::getInstance();
        // The folder is stored before the file is read, so it is remembered even if the file is
        // then refused.
        settings.setLastMidiImportFolder (chosen.getParentDirectory().getFullPathName());
        settings.save();
        roll->filesDropped (juce::StringArray (chosen.getFullPathName()), 0, 0);
    };

    if (launchFileChooserForTesting)
    {
        launchFileChooserForTesting (std::move (onChosen));
        return;
    }

    juce::File start;
    const auto stored = SettingsManager::getInstance().getLastMidiImportFolder ({});
    // A stored folder counts only as an absolute path; otherwise the music folder serves if it
    // exists, and failing that the start stays empty.
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored))
        start = juce::File (stored);
    else if (const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory); music.isDirectory())
        start = music;

    // launchAsync returns at once, so the chooser must outlive this method and is held by the
    // roll.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, patterns);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [onChosen] (const juce::FileChooser& chooser) { onChosen (chooser.getResult()); });
}

//==============================================================================
// Drag-out

juce::File PianoRoll::dragLoopToHost()
{
    // An empty File is returned when the region holds no note to export, or when the folder or
    // file cannot be written. Otherwise the written file is returned, whatever becomes of the
    // drag.
    const auto midi = getLoopRegionMidi();
    if (midi.isEmpty())
        return {};

    // Same file name every time (the host shows it as the clip name), but a fresh folder per
    // drag: a host may still be reading the previous one.
    const auto folder = GenerationMidiExport::createFreshDragFolder();
    if (folder == juce::File())
        return {};

    Generation loop;
    loop.filename = loopExportFileName;
    loop.midi = midi;
    loop.sampleRateHz = sampleRate;
    loop.generationTempo = bpm > 0.0 ? bpm : defaultBpm;

    const auto file = folder.getChildFile (loopExportFileName);
    if (! GenerationMidiExport::writeMidiFile (loop, file, sampleRate) || ! file.existsAsFile())
        return {};

    const juce::StringArray files (file.getFullPathName());
    if (performExternalDrag)
        performExternalDrag (files);
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, true, nullptr);

    return file;
}
