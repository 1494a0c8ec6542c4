#pragma once

#include "core/MidiHistoryEntry.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/ai/AiTab.h"
#include "ui/algorithms/AlgorithmPanel.h"
#include "ui/algorithms/ArrangerPanel.h"
#include "ui/algorithms/NoteRangeOverlay.h"
#include "ui/common/ArrowIndicator.h"
#include "ui/common/AutoRecordToggle.h"
#include "ui/common/CreateButton.h"
#include "ui/common/DraggableSeparator.h"
#include "ui/common/HomeBadge.h"
#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/PlayStopButton.h"
#include "ui/common/RecordButton.h"
#include "ui/common/RecordingInfoLabel.h"
#include "ui/common/SliderTextLookAndFeel.h"
#include "ui/common/WorkflowHelpOverlay.h"
#include "ui/generations/MidiHistoryOverlay.h"
#include "ui/generations/PianoRoll.h"
#include "ui/input/ChordFitTab.h"
#include "ui/input/CreateFromScratchOverlay.h"
#include "ui/input/QuickshotPanel.h"
#include "ui/input/RecordingServices.h"
#include "ui/settings/SettingsWindow.h"

#include <functional>
#include <memory>

/** The left half of the generator's window. Its upper part is the input area: record, play and
    create buttons, the auto-record switch, the info line, a source badge and the input piano roll
    with its loop region and chord lane. Below it a tab control holds the five pages "Easy", "Pro",
    "AI", "ChordFit" and "Band", each in a vertically scrolling viewport.

    It records the host's MIDI into the processor's recorder (by hand or when the host starts),
    shows the take live and pads its length when it ends, keeps each take in the MIDI history,
    plays the input's loop region in time with the host, and analyses every new input into the
    chord lane that the pages read. A new input also comes from a MIDI or audio file given to the
    roll, a history entry, a generation sent over from the table, the create-from-scratch overlay
    and the developer's test files; each replaces the processor's take the same way, and one that
    cannot be used is refused with a message, leaving the input and the history as they were.
    While the input is transcribed audio, the transcription controls shape its notes.

    The editor creates one per window with the processor, lays it out, collapses it and reads the
    centre of the active page's Generate button for its flow arrow. The workflow help is owned by
    the panel and goes with it; the settings window is a window of its own that may stay open
    after the panel is gone (the panel only keeps a safe pointer to it), and the processor
    callbacks it installs are cleared in its destructor, so nothing outlives the editor.

    Message thread only. What it reads of the processor that the audio thread writes (the record
    state, the input engine's playing flag, the play-together flag) is atomic; the take is only
    ever copied under the recorder's lock.
*/
class LeftPanel : public juce::Component,
                  public juce::Timer,
                  public juce::ChangeListener
{
public:
    explicit LeftPanel (MelvantaAudioProcessor& processor);
    ~LeftPanel() override;

    /** Assigned by the editor: called by setCollapsed with the new state. */
    std::function<void (bool collapsed)> onCollapsedChanged;
    /** Assigned by the editor: called when the user stops the input's playback. */
    std::function<void()> onInputPlaybackStopped;
    /** Assigned by the editor: another page is showing, so its Generate button sits elsewhere. */
    std::function<void()> onActiveTabChanged;
    /** Assigned by the editor: a line for the status bar about what a take did to the input. */
    std::function<void (const juce::String& text)> onStatusNotice;

    static constexpr const char* emptyTakeNotice = "No notes were recorded: the input is unchanged";
    static constexpr const char* cutTakeNotice = "The take's audio was cut at 60 s: only its first minute is transcribed";

    /** Collapses the panel to its arrow, or expands it; nothing when the state is unchanged. */
    void setCollapsed (bool shouldBeCollapsed);
    bool isCollapsed() const noexcept { return collapsed; }

    /** The vertical centre of the current page's Generate button in the panel's coordinates;
        the panel's height − 34 when there is no such page. */
    int getGenerateButtonCentreY() const;

    /** Shows the settings window (opened once, then brought to the front). */
    void openSettingsWindow();

    /** Shows the map of the workflow over the whole editor. */
    void showWorkflowHelp();

    //==============================================================================
    // Recording and playback of the input (LeftPanelRecording.cpp)

    /** The record button's action: starts a take, or ends it, pads it, shows it, analyses it
        and keeps it in the history. */
    void toggleRecording (bool start);

    /** The processor's record-state callback (1 started, 2 stopped), whoever started or
        stopped the recorder; other values are ignored. */
    void onRecorderStateChanged (int state);

    /** The play button's action: stops the input's playback, or arms its loop region to start
        in time with the host. */
    void playInput();

    /** Feeds the live take to the roll while recording (33 ms) and follows the input engine. */
    void timerCallback() override;

    //==============================================================================
    // The other ways in (LeftPanelSources.cpp)

    /** The roll read a MIDI file and shows it: it becomes the input and a history entry. */
    void onMidiFileLoaded (const juce::MidiBuffer& midi, const juce::String& name);

    /** An audio import's transcription ended; its notes are the recorder's take on success. */
    void onTranscriptionComplete (bool success);

    /** Loads a MIDI file as the input; a relative path is taken below the test MIDI folder. */
    void loadMidiFileFromPath (const juce::String& path);

    /** The developer's menu of test files; an item is enabled only while its file exists. */
    juce::PopupMenu createTestMidiMenu() const;
    void showTestMidiMenu();
    /** The test file of a menu item id (1..12), relative to the test MIDI folder. */
    static juce::String testMidiRelativePath (int itemId);

    /** Shows the history of recent inputs over the editor (nothing outside an editor). */
    void showMidiHistory();

    /** Makes a history entry the input, its positions and loop moved to the host's tempo. An entry
        whose file is gone or damaged (no events) is refused. */
    void restoreFromHistory (const juce::MidiBuffer& midi, const MidiHistoryEntry& entry);

    /** A generation becomes the input (no history entry). */
    void loadGenerationAsInput (const juce::MidiBuffer& midi, double sampleRate, double tempo, double lengthSeconds);

    /** Opens or closes the create-from-scratch overlay; the tabs give way to it while open. */
    void showCreateFromScratch (bool show);

    /** The first clip becomes the input, all of them generations. */
    void handleScratchResults (const std::vector<CreateFromScratchOverlay::Result>& results);

    /** Told why a file, entry or transcription was refused; an asynchronous warning box unless
        assigned (tests assign it). */
    std::function<void (const juce::String& title, const juce::String& message)> onInputProblem;

    //==============================================================================
    // Transcription controls (LeftPanelTranscription.cpp)

    /** Hands the sliders' and the range's values to the processor and stores them. */
    void applyTranscriptionSettings();
    void updateRangeButtonText();
    /** The controls show only while the input is transcribed audio (never in the instrument build). */
    void updateTranscriptionControlsVisibility();
    /** Opens the note range overlay at the range button. */
    void showNoteRangeOverlay();

    //==============================================================================
    // Analysis of the input (LeftPanelAnalysis.cpp)

    /** Segments the loop region into chords when it is a chord progression and shows them in the
        roll's chord lane (clears the lane otherwise), then lets the pages re-detect their input
        type. */
    void analyzeInput();

    /** The chord name suffix of a quality name ("Minor" gives "m"); unknown names as they are. */
    static juce::String nameChordQuality (const juce::String& quality);

    /** Writes the AI page's two-line summary of the input. */
    void updateInputInfo();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** A click outside the open create-from-scratch overlay closes it. */
    void mouseDown (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The space below the input area in which the roll and the tabs share the height, given the
        stored roll height: what the layout gives each, in pixels. Any e at or above
        minimumSharedHeight keeps the roll in [150, e − 348]; below it both shrink in proportion,
        so the roll never gets more than its share and the tabs never a negative height. */
    struct SharedHeights
    {
        int roll = 0;
        int separator = 0;
        int arrow = 0;
        int tabs = 0;
    };
    static SharedHeights shareHeight (int available, int rollHeight);

    static constexpr int minimumRollHeight = 150;
    static constexpr int heightBelowRoll = 348;   // separator 4, arrow 24, tabs 320
    static constexpr int minimumSharedHeight = minimumRollHeight + heightBelowRoll;
    static constexpr int topAreaHeight = 130;

    static constexpr int easyTabIndex = 0, proTabIndex = 1, aiTabIndex = 2, chordFitTabIndex = 3, bandTabIndex = 4;

    //==============================================================================
    // Reached by the editor and by tests.

    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    QuickshotPanel& getQuickshotPanel() noexcept { return *quickshotPanel; }
    AiTab& getAiPage() noexcept { return *aiPage; }
    RecordingInfoLabel& getInfoLine() noexcept { return infoLine; }
    juce::Label& getSourceBadge() noexcept { return sourceBadge; }
    juce::Label& getHintLabel() noexcept { return hintLabel; }
    AutoRecordToggle& getAutoRecordToggle() noexcept { return autoRecordToggle; }
    DraggableSeparator& getRollSeparator() noexcept { return rollSeparator; }
    juce::ArrowButton* getCollapseArrow() noexcept { return collapseArrow.get(); }
    SettingsWindow* getSettingsWindow() noexcept { return settingsWindow.getComponent(); }
    WorkflowHelpOverlay* getWorkflowHelp() noexcept { return workflowHelp.get(); }
    int getRollHeight() const noexcept { return rollHeight; }
    CreateButton& getCreateButton() noexcept { return createButton; }
    CreateFromScratchOverlay* getScratchOverlay() noexcept { return scratchOverlay.get(); }
    juce::TextButton& getAlgorithmsButton() noexcept { return algorithmsButton; }
    juce::Slider& getSensitivitySlider() noexcept { return sensitivitySlider; }
    juce::Slider& getAverageLengthSlider() noexcept { return averageLengthSlider; }
    juce::Slider& getMinimumLengthSlider() noexcept { return minimumLengthSlider; }
    juce::ComboBox& getScaleCombo() noexcept { return scaleCombo; }
    juce::TextButton& getRangeButton() noexcept { return rangeButton; }
    NoteRangeOverlay* getNoteRangeOverlay() noexcept { return noteRangeOverlay.get(); }
    MidiHistoryOverlay* getHistoryOverlay() noexcept { return historyOverlay.get(); }

private:
    void buildInputArea();
    void buildPages();
    void buildTabs();
    void restoreRecordedInput();
    void rebuildCollapseArrow();
    void onLoopRegionChanged();
    void buildTranscriptionControls();
    void layoutTranscriptionControls (juce::Rectangle<int> column);
    void onScaleChanged();
    void onRetranscriptionDone();

    /** Every new input first ends a running take. */
    void stopRunningRecording();
    /** Makes this MIDI the recorder's take (state stopped) at a tempo. */
    void installInput (const juce::MidiBuffer& midi, double tempo);
    void showMidiBadge();
    void reportProblem (const juce::String& title, const juce::String& message);

    /** The take copied under the recorder's lock, with its length. */
    juce::MidiBuffer copyTake (juce::int64* lengthSamples = nullptr) const;
    /** The recorder's length in seconds, or -1 while it holds no take. */
    double takeSecondsOrNone() const;
    /** The take's last event in ms, or -1 while there is no take or no sample rate. */
    double takeLastEventMs() const;
    void showTakeInRoll (double lengthSeconds);
    bool keepInputAfterEmptyTake();
    void addTakeToHistory();
    void showSourceBadge (bool transcribedAudio);
    double loopSeconds() const;

    const juce::Component* findGenerateButtonPage (int tabIndex, juce::Rectangle<int>& buttonBounds) const;

    std::unique_ptr<juce::ArrowButton> collapseArrow, retiredCollapseArrow;
    bool collapsed = false;
    MelvantaAudioProcessor& processor;
    MelvantaLookAndFeel lookAndFeel;
    RecordingServices recording { processor };

    AutoRecordToggle autoRecordToggle;
    juce::Label autoRecordLabel;

public:
    RecordButton recordButton;
    PlayStopButton playButton;

private:
    CreateButton createButton;
    std::unique_ptr<CreateFromScratchOverlay> scratchOverlay;
    juce::TextButton algorithmsButton;
    RecordingInfoLabel infoLine;
    juce::Label sourceBadge;
    juce::Label hintLabel;
    HomeBadge homeBadge;
    juce::TextButton helpButton { "?" };
    std::unique_ptr<WorkflowHelpOverlay> workflowHelp;
    juce::DrawableButton settingsButton { "Settings", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextButton testButton { "Test" };

    SliderTextLookAndFeel sliderLookAndFeel;
    juce::Slider sensitivitySlider, averageLengthSlider, minimumLengthSlider;
    juce::Label sensitivityLabel, averageLengthLabel, minimumLengthLabel;
    juce::Label scaleLabel;
    juce::ComboBox scaleCombo;
    juce::Label rangeLabel;
    juce::TextButton rangeButton;
    std::unique_ptr<NoteRangeOverlay> noteRangeOverlay;
    int noteRangePreset = 2, noteRangeMin = 12, noteRangeMax = 120;
    float keptSplit = 0.5f;   // the split the "Dur. avg." slider stands for
    double averageShownForKeptSplit = 0.0;
    juce::Component::SafePointer<SettingsWindow> settingsWindow;

public:
    PianoRoll inputRoll;

private:
    DraggableSeparator rollSeparator { true };
    ArrowIndicator downArrow;
    int rollHeight = 200;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };

    std::unique_ptr<QuickshotPanel> quickshotPanel;

public:
    std::unique_ptr<AlgorithmPanel> algorithmPanel;

private:
    AiTab* aiPage = nullptr;   // owned by its viewport

public:
    std::unique_ptr<ChordFitTab> chordFitTab;
    std::unique_ptr<ArrangerPanel> arrangerPanel;

private:
    juce::OwnedArray<juce::Viewport> viewports;
    std::unique_ptr<MidiHistoryOverlay> historyOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LeftPanel)
};
