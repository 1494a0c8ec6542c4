#pragma once

#include "generator/Generation.h"
#include "theory/ChordFit.h"
#include "ui/algorithms/AlgorithmButton.h"
#include "ui/common/MelvantaHelpOverlay.h"
#include "ui/common/PageScrolling.h"
#include "ui/common/PrimaryButton.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/generations/Thumbnail.h"
#include "ui/input/ChordFitIconButton.h"
#include "ui/input/ClickableDropZone.h"
#include "ui/input/GenerationCountSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class MelvantaAudioProcessor;
class PianoRoll;

/** The left panel's "ChordFit" page: re-pitches a melody onto the chords of a reference.

    The user gives it a chord reference and a melody, each from a MIDI file (dropped on the page
    or chosen), or from the current input ("Use Recording"); picks a mapping ("Nearest Note",
    "Root Only"), optional post-processing cards and a variation count; GENERATE fits the melody
    and adds the result as generations, then runs each selected card's algorithm on it (one
    background job per variation through the processor's run operation).

    The page keeps its inputs for its lifetime and writes no choice to the settings except the
    start folder of its file choosers. Files are read through ChordFitMidiReader; a file without
    ticks per quarter note (time format 0 or SMPTE) is refused with a message and leaves the
    page as it was. The chord fit itself runs synchronously (it is a few thousand events at
    most); only the post-processing jobs run in the background, and their results reach the page
    only while it exists.

    Message thread only. The recorder's take is copied under its lock.
*/
class ChordFitTab : public juce::Component,
                    public juce::FileDragAndDropTarget
{
public:
    using ClickableDropZone = ::ClickableDropZone;
    using CountChipButton = ::CountChipButton;
    using GenerationCountSelector = ::GenerationCountSelector;

    explicit ChordFitTab (MelvantaAudioProcessor& processor);
    ~ChordFitTab() override;

    /** The input roll of the left panel, set right after construction; may stay null. */
    PianoRoll* inputRoll = nullptr;

    /** Shows a warning (title, message). An asynchronous alert box attached to the page unless
        replaced (tests record the boxes instead). Every warning is also logged. */
    std::function<void (const juce::String& title, const juce::String& message)> onWarning;

    static constexpr int minimumHeight = 368;   // with the cards shown

    //==============================================================================
    // Inputs

    void loadMelodyFile (const juce::File& file);
    void loadChordFile (const juce::File& file);
    void useRecordingAsMelody();
    void useRecordingAsChords();
    void chooseMelodyFile();
    void chooseChordFile();
    void clearMelody();
    void clearChords();

    void updateMelodyHeader();
    void updateChordHeader();
    void updatePostProcessingHeader();
    void updateMelodyPreview();
    void updateChordPreview();
    void updateGenerateButtonState();

    /** Deselects every card, "No Processing" included. */
    void clearAllSelections();

    /** 1 (the chord zone) or 2 (the melody zone) for a point in the page's coordinates. */
    int zoneAt (int x, int y) const;

    void showHelp();

    //==============================================================================
    // The run (ChordFitTabRun.cpp)

    /** What the jobs of one run share: the jobs still out, whether any brought something, and
        the reasons the algorithms gave for what they could not make. */
    struct RunState
    {
        int jobsLeft = 0;
        bool anyGeneration = false;
        juce::StringArray failures;
    };

    /** GENERATE: fits the melody, adds the plain generations, starts the post-processing jobs. */
    void generate();

    /** One post-processing job's generations (possibly none). */
    void handleJobResult (juce::Array<Generation> generations, double loopEndSeconds,
                          const std::shared_ptr<RunState>& run, const juce::StringArray& failures = {});

    /** The selected algorithm cards' ids in grid order ("No Processing" is never listed). */
    juce::StringArray getSelectedAlgorithmIds() const;

    /** The fitted events at sample positions: tick × rate × 60 ÷ (ticksPerQuarter × tempo),
        truncated toward zero. */
    static juce::MidiBuffer ticksToSamples (const juce::MidiMessageSequence& sequence, double sampleRate,
                                            int ticksPerQuarter, double tempo);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Reached by the left panel and by tests.

    const ChordFitData& getChordData() const noexcept { return chordData; }
    const juce::MidiMessageSequence& getMelodySequence() const noexcept { return melodySequence; }
    int getMelodyTicksPerQuarter() const noexcept { return melodyTicksPerQuarter; }
    double getMelodyLengthTicks() const noexcept { return melodyLengthTicks; }
    double getMelodyDurationSeconds() const noexcept { return melodyDurationSeconds; }
    double getChordLengthTicks() const noexcept { return chordLengthTicks; }
    bool areCardsVisible() const noexcept { return cardsVisible; }
    bool isDragActive() const noexcept { return dragActive; }
    int getDragZone() const noexcept { return dragZone; }
    AlgorithmButton* findCard (const juce::String& id) const;
    juce::Rectangle<int> getGenerateButtonBounds() const { return generateButton.getBounds(); }

    juce::TextButton helpButton { "?" };
    MelvantaHelpOverlay helpOverlay;
    juce::Label chordHeader;
    ChordFitIconButton chordLoadButton;
    juce::TextButton chordRecordingButton { "Use Recording" };
    ClickableDropZone chordDropZone;
    Thumbnail chordPreview;
    juce::Label melodyHeader;
    ChordFitIconButton melodyLoadButton;
    juce::TextButton melodyRecordingButton { "Use Recording" };
    ClickableDropZone melodyDropZone;
    Thumbnail melodyPreview;
    juce::Label postProcessingHeader;
    ToggleSwitch cardsSwitch;
    std::unique_ptr<juce::DrawableButton> clearSelectionsButton;
    juce::Label mappingLabel;
    juce::ComboBox modeBox;
    GenerationCountSelector variationSelector;
    PrimaryButton generateButton { "GENERATE" };

private:
    void buildInputSection (bool chords);
    void buildPostProcessingSection();
    void warn (const juce::String& title, const juce::String& message);
    void setDragHighlight (int zone);
    /** The melody or the chord sequence from the current take; false (with a warning) without one. */
    bool takeRecording (juce::MidiMessageSequence& sequence, double& loopTicks, double& loopSeconds);
    void chooseFile (bool chords);

    MelvantaAudioProcessor& processor;

    ChordFitData chordData;
    juce::MidiMessageSequence chordSequence;
    int chordSequenceTicksPerQuarter = 480;
    double chordLengthTicks = -1.0;
    juce::String chordSourceName;

    juce::MidiMessageSequence melodySequence;
    int melodyTicksPerQuarter = 480;
    double melodyLengthTicks = -1.0;
    double melodyDurationSeconds = -1.0;
    juce::String melodySourceName;

    std::array<std::unique_ptr<AlgorithmButton>, 8> cards;
    bool cardsVisible = false;

    bool dragActive = false;
    int dragZone = 0;

    std::unique_ptr<juce::FileChooser> fileChooser;

    StickyActionRow actionRow { *this, juce::Colour (0xff242424) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordFitTab)
};
