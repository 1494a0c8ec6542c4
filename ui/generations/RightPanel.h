#pragma once

#include "registry/SharedRegistry.h"
#include "ui/generations/DraggableIconTextButton.h"
#include "ui/generations/FilterFavoritesButton.h"
#include "ui/generations/GenerationsTable.h"
#include "ui/generations/IconTextButton.h"
#include "ui/generations/PanicButton.h"
#include "ui/generations/PlayBothHomeIcon.h"
#include "ui/generations/ReceiverToggle.h"
#include "ui/generations/TrashButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GenerationManager;
class MelvantaAudioProcessor;

/** The right half of the generator's window: a toolbar of switches (receiver routing, DAW-Sync,
    live mode, play with the input, the two groupings) and buttons (play or stop the checked
    generations, stop all, favourites filter, select and deselect all, the two deletes with their
    undo offer, export) above the generations table.

    It follows the receivers of the shared registry through a client of its own (switching the
    table's receiver mode off while none exists and back on when they return, and cleaning the
    registry up once by itself when it stays empty), and keeps the toolbar in step with the
    processor and the history on a 200 ms timer.

    Message thread only. The manager and the processor are not owned and must outlive the panel;
    the processor's playback state is read without a lock, as a hint refreshed every tick.
*/
class RightPanel : public juce::Component,
                   public juce::Timer
{
public:
    RightPanel (GenerationManager& manager, MelvantaAudioProcessor& processor);
    ~RightPanel() override;

    /** The editor reaches the table's callbacks through this. */
    GenerationsTable& getGenerationsTable() noexcept { return generationsTable; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Re-reads the registered receivers and brings the toggles, the table's receiver mode, the
        routing chips and the host hint in line with them. */
    void refreshReceivers();

    /** Frees dead slots and refreshes; with allowHardReset and still no receiver, clears every
        slot of the registry and refreshes again. */
    void recoverReceivers (const juce::String& reason, bool allowHardReset);

    /** How long a delete button offers "Undo?". */
    static constexpr int undoOfferMs = 2500;
    static constexpr int timerIntervalMs = 200;
    static constexpr int emptyTicksBeforeRecovery = 15;

    //==============================================================================
    // The widgets and the state of the panel, public so that the window and tests can reach them.

    GenerationsTable generationsTable;
    ReceiverToggle receiverToggle;
    juce::Label receiverLabel;
    ReceiverToggle dawSyncToggle;
    juce::Label dawSyncLabel;
    ReceiverToggle liveModeToggle;
    juce::Label liveModeLabel;
    ReceiverToggle playBothToggle;
    PlayBothHomeIcon playBothIcon;
    juce::Label playBothLabel;
    juce::Label logicHintLabel;
    TrashButton deleteAllButton;
    TrashButton deleteSelectedButton;
    PanicButton stopAllButton;
    IconTextButton playSelectedButton;
    IconTextButton selectAllButton;
    IconTextButton deselectAllButton;
    DraggableIconTextButton exportButton;
    FilterFavoritesButton favouritesButton;
    ReceiverToggle groupBySourceToggle;
    juce::Label groupBySourceLabel;
    ReceiverToggle groupByReceiverToggle;
    juce::Label groupByReceiverLabel;

    bool favouritesOnly = false;
    bool deleteAllUndoPending = false;
    int deleteAllToken = 0;
    bool deleteSelectedUndoPending = false;
    int deleteSelectedToken = 0;
    bool receiverAutoEnableSuppressed = false;
    bool wasPlaying = false;
    bool hadReceivers = false;
    bool autoRecoveryDone = false;
    int emptyRegistryTicks = 0;

    juce::TextButton testButton;
    SharedRegistry registry;

    //==============================================================================
    // Test patterns (RightPanelTestPatterns.cpp): a developer aid shown with the setting
    // showTestControls. Twelve stored MIDI files (melody1.mid .. bass3.mid) in the folder of the
    // setting testPatternFolder (default: "TestPatterns" in the product folder) run through
    // shrinkexpand at "1.5x".

    static constexpr int numTestPatterns = 12;
    /** "melody1.mid" for 0 .. "bass3.mid" for 11. */
    static juce::String testPatternFileName (int index);
    /** "Melody 1" for 0 .. "Bass 3" for 11. */
    static juce::String testPatternMenuText (int index);
    juce::File getTestPatternFolder() const;

    /** Logs when the folder does not exist (once, from the constructor). */
    void checkTestPatternFolder();
    /** The four categories with three items each, enabled where the pattern's file exists. */
    juce::PopupMenu buildTestPatternMenu() const;
    void showTestPatternMenu();
    void runTestPattern (int index);
    /** The file's events at sample positions (its own tempo map, the processor's rate); empty when
        it cannot be read. */
    juce::MidiBuffer loadTestMidi (const juce::String& fileName) const;
    void onTestPatternGenerated (juce::Array<Generation> generations);

    /** A warning for the user (title, message); an asynchronous message box unless replaced. */
    std::function<void (const juce::String& title, const juce::String& message)> onTestPatternProblem;
    int lastRegistryVersion = 0;

private:
    /** Which of the two delete buttons a step works on. */
    struct DeleteButtonState
    {
        TrashButton& button;
        bool& undoPending;
        int& token;
        const char* idleText;
    };

    void onDeleteClicked (DeleteButtonState state, bool deleteEverything, GenerationManager& manager);
    void offerUndo (DeleteButtonState state);
    void returnToIdle (DeleteButtonState state);
    DeleteButtonState deleteAllState() { return { deleteAllButton, deleteAllUndoPending, deleteAllToken, "Delete\nAll" }; }
    DeleteButtonState deleteSelectedState() { return { deleteSelectedButton, deleteSelectedUndoPending, deleteSelectedToken, "Delete\nSelected" }; }

    void onLiveModeToggled (bool on);
    void onGroupingToggled (int mode, bool on);
    void onPlaySelectedClicked();
    void onStopAllClicked();
    void applyLiveModeToPlayButton (bool liveModeOn);

    bool isProcessorPlaying() const;
    void tickReceivers();
    void tickPlayingRow();
    void tickSelectionButtons();

    void setUpLabel (juce::Label& label, const juce::String& text);
    void layOutToggleSlot (ReceiverToggle& toggle, juce::Label& label, juce::Rectangle<int> slot);
    void layOutPlayBothSlot (juce::Rectangle<int> slot);

    MelvantaAudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RightPanel)
};
