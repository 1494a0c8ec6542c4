/*
 * Holds a melody and a chord reference, each filled from a chosen file, a dropped file or the
 * current recording. Whatever the source, a successful load ends by refreshing the preview, the
 * header and the Generate button, which needs both inputs. A recorded chord reference takes a
 * detour through a temporary file so that it can use loadChordFile. Loop lengths are -1 while
 * unknown, and the readers then fall back on the length of the material. The post-processing cards
 * are shown, hidden and placed in resized, which the switch therefore calls directly.
 */
#include "ui/input/ChordFitTab.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "platform/ProductFolders.h"
#include "ui/algorithms/AlgorithmPanel.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/PianoRoll.h"
#include "ui/generations/PianoRollIcons.h"
#include "ui/input/ChordFitMidiReader.h"

namespace
{
    // One card of the post-processing grid. The id is what findCard searches for and what the icon
    // is looked up by; the accent is an ARGB colour.
    struct CardEntry
    {
        const char* id;
        const char* shortName;
        const char* displayName;
        const char* description;
        const char* iconLetter;
        juce::uint32 accent;
    };

    // Grid order: row 1 left to right, then row 2.
    const CardEntry cardTable[] = {
        { "none", "None", "No Processing", "Apply only ChordFit without additional processing.", "", 0xffe0e0e0 },
        { "chordmelodyshuffle", "Shuffle", "Chord Melody Shuffle", "Shuffles notes while preserving harmony.", "Sh", 0xfff59e0b },
        { "melodyvariationmarkov", "Var. Markov", "Variation Markov", "Creates melodic variations using probability chains.", "M", 0xffef4444 },
        { "melodyvariationy", "Variation Y", "Variation Y of Melody", "Generates melodic variations.", "Y", 0xff22c55e },
        { "acidbass", "Acid", "Acid Pattern Generator", "Creates 303-style rolling basslines.", "A", 0xffec4899 },
        { "chordgen", "Gen. Chords", "Chord Generator", "Harmonizes melodies with chord voicings.", "C", 0xff06b6d4 },
        { "bassfromchord", "Extract Bass", "Extract Bass from Chords", "Generates bass lines from chord progressions.", "B", 0xff8b5cf6 },
        { "motifextractor", "Extract Motif", "Extract Motif", "Extracts and arranges melodic motifs.", "Mo", 0xffff6b35 },
    };

    // Must equal the id of the first table entry: that card gets the drawn icon and starts
    // selected, and updatePostProcessingHeader recognises it by this id.
    constexpr const char* noProcessingId = "none";

    // A ring with a short bar across its middle, drawn on a transparent 32 pixel image.
    juce::Image makeNoProcessingIcon()
    {
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xffe0e0e0));
        g.drawEllipse (4.0f, 4.0f, 24.0f, 24.0f, 1.5f);
        g.drawLine (11.2f, 16.0f, 20.8f, 16.0f, 1.5f);
        return image;
    }

    // Two strokes in a 16 pixel square. The fill is transparent so that just the stroke shows, and
    // alpha is what tells the three button states apart.
    std::unique_ptr<juce::Drawable> makeCross (float alpha)
    {
        juce::Path cross;
        cross.startNewSubPath (5.0f, 5.0f);
        cross.lineTo (11.0f, 11.0f);
        cross.startNewSubPath (11.0f, 5.0f);
        cross.lineTo (5.0f, 11.0f);

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (cross);
        drawable->setFill (juce::FillType (juce::Colours::transparentBlack));
        drawable->setStrokeFill (juce::Colour (0xffd3d3d3).withAlpha (alpha));
        drawable->setStrokeType (juce::PathStrokeType (1.2f));
        return drawable;
    }

    void styleHeader (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (11.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
        label.setJustificationType (juce::Justification::centredLeft);
    }

    // Looks at the name alone, so it also works during a drag; filesDropped checks that the file
    // exists.
    bool hasMidiExtension (const juce::String& path)
    {
        return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi");
    }

    // Counts four quarters to a bar, whatever the time signature. At 480 ticks per quarter a bar
    // is 1920 ticks, so 2880 ticks read as 1.5.
    juce::String barsText (double lengthTicks, int ticksPerQuarter)
    {
        return juce::String (lengthTicks / (4.0 * ticksPerQuarter), 1);
    }

    const char* const helpText = "ChordFit transforms a melody to fit a chord progression.\n"
                                 "\n"
                                 "1. Load CHORD REFERENCE: Drop a MIDI file with chords or use your recording\n"
                                 "2. Load MELODY: Drop a MIDI melody file or use your recording\n"
                                 "3. Select Mapping Mode:\n"
                                 "   - Nearest Note: Maps to closest chord tone\n"
                                 "   - Root Only: Maps all notes to chord root\n"
                                 "4. Optional: Select post-processing algorithms\n"
                                 "5. Click GENERATE to create variations";

    const char* const timeFormatMessage = "The MIDI file has no ticks per quarter note (SMPTE or zero time format).";
}

//==============================================================================
ChordFitTab::ChordFitTab (MelvantaAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    auto& log = PluginLogger::getInstance();
    log.debug ("ChordFitTab: Initializing");

    helpButton.setTooltip ("Show ChordFit help");
    helpButton.onClick = [this] { showHelp(); };
    addAndMakeVisible (helpButton);

    buildInputSection (true);
    buildInputSection (false);
    buildPostProcessingSection();

    addAndMakeVisible (variationSelector);

    generateButton.setTooltip ("Apply chord fit and generate variations");
    generateButton.onClick = [this] { generate(); };
    addAndMakeVisible (generateButton);
    actionRow.setComponents ({ &variationSelector, &generateButton });

    // With nothing loaded yet, these empty both previews and disable Generate.
    updateMelodyPreview();
    updateChordPreview();
    updateGenerateButtonState();
    log.debug ("ChordFitTab: Initialized");
}

ChordFitTab::~ChordFitTab()
{
    // The cards and the clear button hold callbacks that use this object, so they are destroyed
    // while its other members still exist.
    for (auto& card : cards)
        card.reset();
    clearSelectionsButton.reset();
}

// Wires one of the two input columns. Both have the same parts, and the flag picks the member set
// and the texts, so a change here affects both sides.
void ChordFitTab::buildInputSection (bool chords)
{
    auto& header = chords ? chordHeader : melodyHeader;
    auto& loadButton = chords ? chordLoadButton : melodyLoadButton;
    auto& recordingButton = chords ? chordRecordingButton : melodyRecordingButton;
    auto& zone = chords ? chordDropZone : melodyDropZone;
    auto& preview = chords ? chordPreview : melodyPreview;

    styleHeader (header, chords ? "CHORD REFERENCE" : "MELODY TO TRANSFORM");
    addAndMakeVisible (header);

    loadButton.icon = PianoRollIcons::get (PianoRollIcons::Icon::load);
    loadButton.setTooltip ("Load MIDI file");
    // The flag is captured by value because the parameter is gone by the time of a click.
    loadButton.onClick = [this, chords] { chords ? chooseChordFile() : chooseMelodyFile(); };
    addAndMakeVisible (loadButton);

    recordingButton.setTooltip (chords ? "Use current recording as chord reference" : "Use current recording as melody input");
    recordingButton.onClick = [this, chords] { chords ? useRecordingAsChords() : useRecordingAsMelody(); };
    addAndMakeVisible (recordingButton);

    // Named for the layout probe of the window tests, which clicks these by name.
    const juce::String prefix (chords ? "chordfit.chords." : "chordfit.melody.");
    loadButton.setComponentID (prefix + "load");
    recordingButton.setComponentID (prefix + "useRecording");
    zone.setComponentID (prefix + "zone");
    preview.setComponentID (prefix + "preview");

    zone.onClear = [this, chords] { chords ? clearChords() : clearMelody(); };
    addAndMakeVisible (zone);

    // Clicks on the picture go to the tab behind it.
    preview.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (preview);
}

void ChordFitTab::buildPostProcessingSection()
{
    styleHeader (postProcessingHeader, "POST-PROCESSING");
    addAndMakeVisible (postProcessingHeader);

    cardsSwitch.setTooltip ("Show/hide post-processing cards");
    cardsSwitch.setComponentID ("chordfit.cards");
    // Set before onToggle is assigned, so it cannot lead to resized, which dereferences cards that
    // are created further down.
    cardsSwitch.setState (cardsVisible);
    cardsSwitch.onToggle = [this] (bool on) {
        cardsVisible = on;
        updatePostProcessingHeader();
        // The tab's bounds have not changed, so no layout would come by itself. This call shows or
        // hides the cards and moves the bottom row.
        resized();
        repaint();
    };
    addAndMakeVisible (cardsSwitch);

    // Card i takes table entry i, so the table needs at least as many entries as there are cards.
    // Their order is also the order in the grid.
    for (size_t i = 0; i < cards.size(); ++i)
    {
        const auto& entry = cardTable[i];
        auto& card = cards[i];
        card = std::make_unique<AlgorithmButton> (entry.id, entry.shortName, entry.displayName, entry.description,
                                                  entry.iconLetter, juce::Colour (entry.accent));
        card->setIconImage (i == 0 ? makeNoProcessingIcon() : AlgorithmPanel::getCardIcon (entry.id));
        card->editBadgeEnabled = false;
        card->onSelectionChanged = [this] (bool) { updatePostProcessingHeader(); };
        // Added invisible; resized sets the visibility from cardsVisible. The clear button below
        // is handled the same way.
        addChildComponent (*card);
    }

    clearSelectionsButton = std::make_unique<juce::DrawableButton> ("clearSelections", juce::DrawableButton::ImageFitted);
    // The button makes its own copies of the three images, so these may go at the end of the
    // method.
    const auto normal = makeCross (0.6f), over = makeCross (0.8f), down = makeCross (1.0f);
    clearSelectionsButton->setImages (normal.get(), over.get(), down.get());
    clearSelectionsButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    clearSelectionsButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    clearSelectionsButton->setTooltip ("Clear all algorithm selections");
    clearSelectionsButton->onClick = [this] { clearAllSelections(); };
    addChildComponent (*clearSelectionsButton);

    mappingLabel.setText ("Mapping:", juce::dontSendNotification);
    mappingLabel.setFont (juce::Font (11.0f));
    mappingLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
    addAndMakeVisible (mappingLabel);

    // Item ids start at 1 because a ComboBox uses 0 for no selection. The first choice is made
    // silently and before onChange is set, so it is not logged as the user's.
    modeBox.addItem ("Nearest Note", 1);
    modeBox.addItem ("Root Only", 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.setTooltip ("How to map melody notes to chord tones");
    modeBox.setComponentID ("chordfit.mode");
    modeBox.onChange = [this] { PluginLogger::getInstance().info ("ChordFitTab: Mapping " + modeBox.getText()); };
    addAndMakeVisible (modeBox);

    // "No Processing" starts selected.
    cards[0]->setSelected (true);
    updatePostProcessingHeader();
}

// Returns a pointer that the tab still owns, or null for an unknown id. It dereferences the slots,
// so it may be used once the cards are built.
AlgorithmButton* ChordFitTab::findCard (const juce::String& id) const
{
    for (const auto& card : cards)
        if (card->getId() == id)
            return card.get();
    return nullptr;
}

void ChordFitTab::warn (const juce::String& title, const juce::String& message)
{
    PluginLogger::getInstance().info ("ChordFitTab: " + title + ": " + message);

    // A set onWarning takes the place of the overlay. The log line above is written in both cases.
    if (onWarning)
        onWarning (title, message);
    else
        MessageOverlay::showWarning (*this, title, message);
}

//==============================================================================
void ChordFitTab::loadMelodyFile (const juce::File& file)
{
    juce::MidiFile midi;
    const auto status = ChordFitMidiReader::read (file, midi);
    // Nothing has been touched yet at this point, so a file that cannot be used leaves the
    // previous melody loaded and shown.
    if (status != ChordFitMidiReader::Status::ok)
    {
        warn ("Failed to Load", status == ChordFitMidiReader::Status::unsupportedTimeFormat ? juce::String (timeFormatMessage)
                                                                                            : "Could not read the MIDI file.");
        return;
    }

    melodySequence = ChordFitMidiReader::collectNotes (midi);
    melodyTicksPerQuarter = midi.getTimeFormat();
    // A file brings no loop region. Resetting both lengths keeps those of an earlier recording
    // from being applied to the new notes.
    melodyLengthTicks = -1.0;
    melodyDurationSeconds = -1.0;
    melodySourceName = file.getFileName();
    melodyDropZone.setText (melodySourceName);

    updateMelodyPreview();
    updateMelodyHeader();
    updateGenerateButtonState();
    PluginLogger::getInstance().info ("ChordFitTab: Loaded melody from " + file.getFileName() + ", "
                                      + juce::String (melodySequence.getNumEvents()) + " events");
}

void ChordFitTab::loadChordFile (const juce::File& file)
{
    // The file is read twice: here for the time format check and the notes of the preview, and
    // below by loadChordFitData for the chord segments.
    juce::MidiFile midi;
    const auto status = ChordFitMidiReader::read (file, midi);
    if (status != ChordFitMidiReader::Status::ok)
    {
        warn ("Failed to Load", status == ChordFitMidiReader::Status::unsupportedTimeFormat ? juce::String (timeFormatMessage)
                                                                                            : "Could not read the MIDI file.");
        return;
    }

    // A file without chords leaves the previous reference as it was, shown and used.
    auto loaded = loadChordFitData (file);
    if (loaded.segments.empty())
    {
        warn ("Failed to Load", "Could not detect chords in the file.");
        return;
    }

    // Everything that can refuse the file is behind us, so the old reference may be replaced.
    // useRecordingAsChords sets the loop length again after this call.
    chordLengthTicks = -1.0;
    chordData = std::move (loaded);
    chordSequence = ChordFitMidiReader::collectNotes (midi);
    // Kept apart from chordData.ticksPerQuarter: the preview measures with this one, the header
    // with the other.
    chordSequenceTicksPerQuarter = midi.getTimeFormat();
    chordSourceName = file.getFileName();
    chordDropZone.setText (chordSourceName);

    updateChordPreview();
    updateChordHeader();
    updateGenerateButtonState();
    PluginLogger::getInstance().info ("ChordFitTab: Loaded chord reference from " + file.getFileName() + ", "
                                      + juce::String ((int) chordData.segments.size()) + " chords detected");
}

// Fetches the recording as a sequence at 480 ticks per quarter, whatever the melody or chord file
// used. With an input roll it takes the loop region, otherwise the whole recording. The two
// lengths stay -1 unless the roll has a region longer than 0. On false the user has been warned
// and the sequence is unchanged.
bool ChordFitTab::takeRecording (juce::MidiMessageSequence& sequence, double& loopTicks, double& loopSeconds)
{
    auto& recorder = processor.getRecorder();
    // Any state other than stopped is refused, with the same message.
    if (recorder.getState() != RecordState::stopped)
    {
        warn ("No Recording", "Please record some MIDI first.");
        return false;
    }

    juce::MidiBuffer source;
    loopTicks = -1.0;
    loopSeconds = -1.0;

    if (inputRoll != nullptr)
    {
        source = inputRoll->getLoopRegionMidi();
        const auto regionSeconds = inputRoll->getLoopEnd() - inputRoll->getLoopStart();
        if (regionSeconds > 0.0)
        {
            // The tempo comes from the roll, then from the recorder, and is 120 if neither has a
            // positive one.
            auto tempo = inputRoll->getBpm();
            if (tempo <= 0.0)
                tempo = recorder.getTempo();
            if (tempo <= 0.0)
                tempo = 120.0;
            loopSeconds = regionSeconds;
            // Beats per second × seconds × ticks per beat: 4 seconds at 120 BPM are 2 × 4 × 480 =
            // 3840 ticks, or two bars.
            loopTicks = tempo / 60.0 * regionSeconds * 480.0;
        }
    }
    else
    {
        juce::int64 lengthSamples = 0;
        recorder.copyRecording (source, lengthSamples);
    }

    // Covers both sources: an empty recording and a loop region with no events in it.
    if (source.isEmpty())
    {
        warn ("No MIDI Data", "The recording is empty.");
        return false;
    }

    const auto sampleRate = processor.getPreparedSampleRate();
    auto recordingTempo = recorder.getTempo();
    if (recordingTempo <= 0.0)
        recordingTempo = 120.0;
    // At 48000 Hz and 120 BPM a tick is 48000 × 60 / (120 × 480) = 50 samples, so an event at
    // sample 24000 lands on tick 480, one quarter in.
    const auto samplesPerTick = sampleRate * 60.0 / (recordingTempo * 480.0);

    sequence.clear();
    for (const auto metadata : source)
    {
        auto message = metadata.getMessage();
        // The sequence orders events by their time stamps, so the tick time has to be set before
        // the event is added. Events of all kinds are taken over, not just notes.
        message.setTimeStamp ((double) metadata.samplePosition / samplesPerTick);
        sequence.addEvent (message);
    }
    return true;
}

void ChordFitTab::useRecordingAsMelody()
{
    juce::MidiMessageSequence sequence;
    double loopTicks = -1.0, loopSeconds = -1.0;
    if (! takeRecording (sequence, loopTicks, loopSeconds))
        return;

    melodySequence = std::move (sequence);
    // takeRecording adds bare events, so the note-ons still have to be linked to their note-offs.
    melodySequence.updateMatchedPairs();
    // Must match the 480 that takeRecording measures in, or the bar count and preview would be
    // off.
    melodyTicksPerQuarter = 480;
    // Both lengths depend on loopTicks, so they are known or unknown together.
    melodyDurationSeconds = loopTicks > 0.0 ? loopSeconds : -1.0;
    melodyLengthTicks = loopTicks > 0.0 ? loopTicks : -1.0;
    melodySourceName = "Recording";
    melodyDropZone.setText (melodySourceName);

    updateMelodyPreview();
    updateMelodyHeader();
    updateGenerateButtonState();
    PluginLogger::getInstance().info ("ChordFitTab: Using recording as melody, "
                                      + juce::String (melodySequence.getNumEvents()) + " events");
}

void ChordFitTab::useRecordingAsChords()
{
    juce::MidiMessageSequence sequence;
    double loopTicks = -1.0, loopSeconds = -1.0;
    if (! takeRecording (sequence, loopTicks, loopSeconds))
        return;

    chordLengthTicks = -1.0;
    // An end-of-track event at the loop end makes the file as long as the loop, including silence
    // after the last chord.
    if (loopTicks > 0.0)
        sequence.addEvent (juce::MidiMessage::endOfTrack(), loopTicks);
    sequence.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (sequence);

    // The chord detection reads files: the take goes through a private file nobody else can
    // guess or open, gone once it has been read.
    const auto temporary = platform::createUniqueTempFile ("chordfit_recording_", ".mid");
    bool written = false;
    if (temporary.existsAsFile())
    {
        // The inner block closes the stream before the file is read back. Output is buffered, so a
        // failed write may not show until flush; that is why the status is checked after it.
        juce::FileOutputStream out (temporary);
        written = out.openedOk() && file.writeTo (out, 1);
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if (! written)
    {
        // A partly written file is removed as well.
        temporary.deleteFile();
        warn ("Failed to Load", "Could not write the recording for chord detection.");
        return;
    }

    // Does the detection and all of its warnings. On success it also shows the temporary file's
    // name, which is replaced below.
    loadChordFile (temporary);
    temporary.deleteFile();

    // The reference is unchanged when the take was refused (no chords in it).
    if (chordData.sourceFile != temporary.getFullPathName())
        return;

    // Stretches the reference to the loop so that the last chord sounds to its end. With a loop of
    // 3840 and a last chord at 2880 lasting 720, the chord stops at 3600 and is lengthened to 960.
    // A chord that already reaches the end is left alone.
    if (loopTicks > 0.0)
    {
        chordLengthTicks = loopTicks;
        chordData.patternLengthTicks = (int) std::lround (loopTicks);
        // There is a last segment, because loadChordFile accepts nothing without chords.
        auto& last = chordData.segments.back();
        if (last.startTick + last.lengthTicks < chordData.patternLengthTicks)
            last.lengthTicks = chordData.patternLengthTicks - last.startTick;
    }

    chordSourceName = "Recording";
    chordDropZone.setText (chordSourceName);
    // A second refresh, now with the loop length. The Generate button needs none: the number of
    // chords is the same as after loadChordFile.
    updateChordPreview();
    updateChordHeader();
}

void ChordFitTab::chooseMelodyFile()
{
    chooseFile (false);
}

void ChordFitTab::chooseChordFile()
{
    chooseFile (true);
}

void ChordFitTab::chooseFile (bool chords)
{
    auto& settings = SettingsManager::getInstance();
    const juce::File stored (settings.getLastMidiImportFolder ({}));
    // A remembered folder that no longer exists gives way to the user's music folder.
    const auto start = settings.getLastMidiImportFolder ({}).isNotEmpty() && stored.isDirectory()
                           ? stored
                           : juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    // The chooser is a member because it has to outlive this method: destroying it would close the
    // dialog.
    fileChooser = std::make_unique<juce::FileChooser> (chords ? "Select Chord Progression MIDI" : "Select Melody MIDI",
                                                       start, "*.mid;*.midi");

    // The tab may be deleted while the dialog is open. The pointer then turns null and the
    // callback returns.
    juce::Component::SafePointer<ChordFitTab> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [self, chords] (const juce::FileChooser& chooser) {
        auto* tab = self.getComponent();
        const auto picked = chooser.getResult();
        // Cancelling yields a file that does not exist, so it ends here too.
        if (tab == nullptr || ! picked.existsAsFile())
            return;

        auto& store = SettingsManager::getInstance();
        // Stored before loading, so the folder is remembered even when the file turns out to be
        // unusable.
        store.setLastMidiImportFolder (picked.getParentDirectory().getFullPathName());
        store.save();
        chords ? tab->loadChordFile (picked) : tab->loadMelodyFile (picked);
    });
}

void ChordFitTab::clearMelody()
{
    // An empty sequence is what marks the melody as absent: the header, the preview and the
    // Generate button all go by its event count.
    melodySequence.clear();
    melodyLengthTicks = -1.0;
    melodyDurationSeconds = -1.0;
    melodySourceName.clear();
    melodyDropZone.clearText();
    updateMelodyPreview();
    updateMelodyHeader();
    updateGenerateButtonState();
}

void ChordFitTab::clearChords()
{
    // A fresh object has no segments, which puts the header back to its plain title and disables
    // Generate.
    chordData = ChordFitData();
    chordSequence.clear();
    chordLengthTicks = -1.0;
    chordSourceName.clear();
    chordDropZone.clearText();
    updateChordPreview();
    updateChordHeader();
    updateGenerateButtonState();
}

//==============================================================================
void ChordFitTab::updateChordHeader()
{
    if (chordData.segments.empty())
    {
        chordHeader.setText ("CHORD REFERENCE", juce::dontSendNotification);
        return;
    }

    // The exact loop length of a recording comes first; a loaded file is measured by its detected
    // pattern.
    const auto length = chordLengthTicks > 0.0 ? chordLengthTicks : (double) chordData.patternLengthTicks;
    chordHeader.setText ("CHORD REFERENCE (" + barsText (length, chordData.ticksPerQuarter) + " bars)",
                         juce::dontSendNotification);
}

void ChordFitTab::updateMelodyHeader()
{
    if (melodySequence.getNumEvents() == 0)
    {
        melodyHeader.setText ("MELODY TO TRANSFORM", juce::dontSendNotification);
        return;
    }

    // Without a loop length the melody lasts until its last event.
    const auto length = melodyLengthTicks > 0.0 ? melodyLengthTicks : melodySequence.getEndTime();
    melodyHeader.setText ("MELODY TO TRANSFORM (" + barsText (length, melodyTicksPerQuarter) + " bars)",
                          juce::dontSendNotification);
}

void ChordFitTab::updatePostProcessingHeader()
{
    // Visible cards show their own selection. Once they are hidden, the header is the one place
    // that names it.
    if (cardsVisible)
    {
        postProcessingHeader.setText ("POST-PROCESSING (optional)", juce::dontSendNotification);
        return;
    }

    juce::StringArray names;
    bool noProcessing = false;
    for (const auto& card : cards)
    {
        if (! card->isSelected())
            continue;
        if (card->getId() == noProcessingId)
            noProcessing = true;
        else
            names.add (card->getShortName());
    }

    // None is listed when it stands alone. With Shuffle and Acid selected beside it, the header
    // reads just those two.
    if (names.isEmpty() && noProcessing)
        names.add ("None");

    postProcessingHeader.setText (names.isEmpty() ? juce::String ("POST-PROCESSING")
                                                  : "POST-PROCESSING    " + names.joinIntoString (", "),
                                  juce::dontSendNotification);
}

namespace
{
    // Shows a sequence in a preview, or empties the preview if there are no events. The loop end
    // must be in the ticks of the sequence.
    void showSequence (Thumbnail& preview, const juce::MidiMessageSequence& sequence, int ticksPerQuarter, double loopEnd)
    {
        if (sequence.getNumEvents() == 0)
        {
            // Loading an empty buffer clears the old notes; the rate merely has to be positive.
            preview.setNotesFromBuffer ({}, 44100.0);
            preview.setLoopRegion (0.0, 0.0);
        }
        else
        {
            // Wrapped in a one-track file so that the thumbnail works in ticks, the unit of the
            // loop end. The file can go afterwards, since the thumbnail keeps its own notes.
            juce::MidiFile file;
            file.setTicksPerQuarterNote (ticksPerQuarter);
            file.addTrack (sequence);
            preview.setNotesFromSequence (file);
            // An unknown end of -1 becomes 0, and a region from 0 to 0 counts as none.
            preview.setLoopRegion (0.0, loopEnd > 0.0 ? loopEnd : 0.0);
        }
        preview.repaint();
    }
}

void ChordFitTab::updateMelodyPreview()
{
    showSequence (melodyPreview, melodySequence, melodyTicksPerQuarter, melodyLengthTicks);
}

void ChordFitTab::updateChordPreview()
{
    // Unlike the melody, the chords fall back on the detected pattern length, so a file's
    // reference can have a region too.
    const auto loopEnd = chordLengthTicks > 0.0 ? chordLengthTicks : (double) chordData.patternLengthTicks;
    showSequence (chordPreview, chordSequence, chordSequenceTicksPerQuarter, loopEnd);
}

void ChordFitTab::updateGenerateButtonState()
{
    const auto segments = (int) chordData.segments.size();
    const auto events = melodySequence.getNumEvents();
    // Has to be called after any change to either input, since nothing else keeps the button in
    // step.
    generateButton.setEnabled (segments > 0 && events > 0);
    PluginLogger::getInstance().debug ("ChordFitTab: updateGenerateButtonState chords=" + juce::String (segments)
                                       + " melodyEvents=" + juce::String (events));
}

void ChordFitTab::clearAllSelections()
{
    // This includes the None card, so afterwards no card at all is selected.
    for (auto& card : cards)
        if (card->isSelected())
            card->setSelected (false);   // repaints and calls its selection callback
    updatePostProcessingHeader();
}

void ChordFitTab::showHelp()
{
    helpOverlay.showFor (*this, helpButton, helpText);
}

//==============================================================================
int ChordFitTab::zoneAt (int x, int y) const
{
    // Within 10 px of a zone, the nearer one: the two zones sit only a column gap apart.
    const juce::Point<int> point (x, y);
    const auto distance = [&point] (const ClickableDropZone& zone) {
        // The constrained point is the spot in the zone nearest to the mouse, so the distance is 0
        // inside it.
        const auto b = zone.getBounds();
        return point.getDistanceFrom (b.getConstrainedPoint (point));
    };
    // The result is 1 for chords and 2 for the melody. A tie goes to the chords.
    const auto toMelody = distance (melodyDropZone), toChords = distance (chordDropZone);
    if (juce::jmin (toMelody, toChords) <= 10)
        return toMelody < toChords ? 2 : 1;
    // Away from both zones the halves of the tab decide, matching the columns in resized: chords
    // left, melody right.
    return x < getWidth() / 2 ? 1 : 2;
}

void ChordFitTab::setDragHighlight (int zone)
{
    // 0 matches neither zone and so clears both highlights.
    chordDropZone.dragHighlight = zone == 1;
    melodyDropZone.dragHighlight = zone == 2;
    chordDropZone.repaint();
    melodyDropZone.repaint();
}

bool ChordFitTab::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One MIDI file among those dragged is enough; filesDropped skips the rest.
    for (const auto& path : files)
        if (hasMidiExtension (path))
            return true;
    return false;
}

void ChordFitTab::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (! isInterestedInFileDrag (files))
        return;
    dragActive = true;
    dragZone = zoneAt (x, y);
    setDragHighlight (dragZone);
}

void ChordFitTab::fileDragMove (const juce::StringArray&, int x, int y)
{
    // Set by fileDragEnter for drags that contain a MIDI file; moves of other drags are ignored.
    if (! dragActive)
        return;
    const auto zone = zoneAt (x, y);
    // Repaints when the zone changes, not at each mouse move.
    if (zone != dragZone)
    {
        dragZone = zone;
        setDragHighlight (dragZone);
    }
}

void ChordFitTab::fileDragExit (const juce::StringArray&)
{
    setDragHighlight (0);
    dragActive = false;
    dragZone = 0;
}

void ChordFitTab::filesDropped (const juce::StringArray& files, int x, int y)
{
    for (const auto& path : files)
    {
        // The first existing MIDI file is loaded and the loop ends there, even if loading it only
        // led to a warning.
        const juce::File file (path);
        if (! hasMidiExtension (path) || ! file.existsAsFile())
            continue;

        // Decided by where the mouse was released, not by the zone highlighted last.
        if (zoneAt (x, y) == 1)
            loadChordFile (file);
        else
            loadMelodyFile (file);
        break;
    }

    // Runs even when no file qualified, so that the highlight does not stay behind.
    fileDragExit (files);
}

//==============================================================================
void ChordFitTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

void ChordFitTab::resized()
{
    // Cuts the tab into rows from the top, so the order of the cuts is the order on screen.
    // Margins, rows and gaps add up to 230 pixels with the cards hidden and 368 with them shown.
    auto area = getLocalBounds().reduced (8);
    const auto innerWidth = area.getWidth();

    auto header = area.removeFromTop (22);
    helpButton.setBounds (header.removeFromRight (24));
    header.removeFromRight (4);
    const auto headerWidth = header.getWidth();
    chordHeader.setBounds (header.removeFromLeft (headerWidth / 2 - 4));
    header.removeFromLeft (8 + 6);
    melodyHeader.setBounds (header);

    area.removeFromTop (2);
    auto inputs = area.removeFromTop (96);
    // Two equal columns with a gap of 8: a tab 320 wide has 304 inside, which makes 148 for each.
    auto chordColumn = inputs.removeFromLeft (innerWidth / 2 - 4);
    inputs.removeFromLeft (8);
    auto melodyColumn = inputs;

    auto layoutColumn = [] (juce::Rectangle<int> column, Thumbnail& preview, ChordFitIconButton& load,
                            juce::TextButton& recording, ClickableDropZone& zone) {
        // The parts take 40 + 2 + 26 + 2 + 24 = 94 of the 96 pixels in the column.
        preview.setBounds (column.removeFromTop (40));
        column.removeFromTop (2);
        auto row = column.removeFromTop (26);
        load.setBounds (row.removeFromLeft (26));
        row.removeFromLeft (4);
        recording.setBounds (row.removeFromLeft (85));
        // The zone on a line of its own, as wide as the column: beside the buttons it would have
        // room for none of what it names.
        column.removeFromTop (2);
        zone.setBounds (column.removeFromTop (24));
    };
    layoutColumn (chordColumn, chordPreview, chordLoadButton, chordRecordingButton, chordDropZone);
    layoutColumn (melodyColumn, melodyPreview, melodyLoadButton, melodyRecordingButton, melodyDropZone);

    area.removeFromTop (4);
    auto modeRow = area.removeFromTop (22);
    mappingLabel.setBounds (modeRow.removeFromLeft (55));
    modeBox.setBounds (modeRow.removeFromLeft (110));

    area.removeFromTop (4);
    auto postRow = area.removeFromTop (22);
    cardsSwitch.setBounds (postRow.removeFromLeft (36).withSizeKeepingCentre (36, 18));
    postRow.removeFromLeft (6);
    postProcessingHeader.setBounds (postRow);

    area.removeFromTop (2);
    // Done here because the switch reaches the cards by calling resized.
    for (auto& card : cards)
        card->setVisible (cardsVisible);
    clearSelectionsButton->setVisible (cardsVisible);

    if (cardsVisible)
    {
        const auto top = area.getY();
        // Cards of 65 with gaps of 4 make a step of 69, both across and down. The positions are
        // fixed and do not follow the tab's width.
        const int columns[] = { 8, 77, 146, 215 };
        for (size_t i = 0; i < cards.size(); ++i)
            cards[i]->setBounds (columns[i % 4], top + (i < 4 ? 0 : 69), 65, 65);
        // Sits 4 pixels right of the last column, which ends at 215 + 65 = 280.
        clearSelectionsButton->setBounds (284, top + 20, 16, 16);
        // Two rows end at 69 + 65 = 134, which leaves 4 pixels below them.
        area.removeFromTop (138);
    }

    area.removeFromTop (4);
    auto bottom = area.removeFromTop (36);
    variationSelector.setBounds (bottom.removeFromLeft (110));
    bottom.removeFromLeft (8);
    generateButton.setBounds (bottom);
    // Called last, once both components of the row have their bounds.
    actionRow.rowLaidOut();
}
