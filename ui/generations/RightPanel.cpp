/*
 * Connects the toolbar above the generations table to the processor, the table and the saved
 * settings. The constructor restores each saved switch and installs the handlers; a press then
 * updates the processor or table and saves the setting. A timer polls the processor and the
 * manager, so the playing row, the Play Selected button and the selection buttons follow changes
 * made elsewhere. The table's activeRowIndex is shared by most of this: 0 or more is a playing
 * row, -1 none, -2 the checked selection playing in parallel. Both delete buttons run one state
 * machine that turns a button into its own undo for a while.
 */
#include "ui/generations/RightPanel.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/GenerationManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/GenerationPlayhead.h"
#include "ui/generations/RightPanelIcons.h"

namespace
{
    using RightPanelIcons::Icon;

    constexpr juce::uint32 panelGround = 0xff232323;
    constexpr juce::uint32 panelOutline = 0xff3a3a3a;
    constexpr juce::uint32 labelColour = 0xffe8e8e8;
    constexpr juce::uint32 hintColour = 0xffff8c00;
    constexpr juce::uint32 undoColour = 0xffff0000;
    // ReceiverToggle uses knobColour only when its alpha byte is 0xff, so this value has to stay
    // opaque.
    constexpr juce::uint32 liveBlue = 0xff3d85c6;
    constexpr float dimmedAlpha = 0.4f;

    const char* const playSelectedTooltip = "Play all checked generations in parallel";
    const char* const liveModePlayTooltip = "Disabled in Live Mode - use the Play button on each row";

    const void* iconData (Icon icon) { return RightPanelIcons::getPng (icon).getData(); }
    int iconSize (Icon icon) { return (int) RightPanelIcons::getPng (icon).getSize(); }

    void setAlphaIfChanged (juce::Component& c, float alpha)
    {
        // The exact float comparison works for the two values used here: Component stores alpha in
        // 8 bits, and 0.4 × 255 = 102 reads back as 0.4.
        if (c.getAlpha() != alpha)
            c.setAlpha (alpha);
    }

    void setTextColours (juce::TextButton& button, juce::uint32 colour)
    {
        // TextButton picks one of these by its toggle state, so both are set to get the same
        // colour in either.
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (colour));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (colour));
    }

    void saveSettings() { SettingsManager::getInstance().save(); }
}

// Switches are restored with setState(), which does not call onToggle. The processor or table
// therefore has to be told separately in each case, and loading the settings does not save them
// again.
RightPanel::RightPanel (GenerationManager& manager, MelvantaAudioProcessor& p)
    : generationsTable (manager, p),
      deleteAllButton ("Delete\nAll", iconData (Icon::trash), iconSize (Icon::trash)),
      deleteSelectedButton ("Delete\nSelected", iconData (Icon::trash), iconSize (Icon::trash)),
      stopAllButton ("Stop\nAll"),
      playSelectedButton ("Play\nSelected", iconData (Icon::play), iconSize (Icon::play)),
      selectAllButton ("Select\nAll", iconData (Icon::selectAll), iconSize (Icon::selectAll)),
      deselectAllButton ("Deselect\nAll", iconData (Icon::deselectAll), iconSize (Icon::deselectAll)),
      exportButton ("Export\nSelected", iconData (Icon::exportFiles), iconSize (Icon::exportFiles)),
      testButton ("Test"),
      processor (&p)
{
    auto& settings = SettingsManager::getInstance();

    // Receiver routing.
    setUpLabel (receiverLabel, "Receiver\nPlugin");
    receiverToggle.onToggle = [this] (bool on) {
        // The table is touched only when its mode differs, but the choice is saved on every press.
        if (on != generationsTable.receiverMode)
            generationsTable.setReceiverMode (on);
        SettingsManager::getInstance().setReceiverModeEnabled (on);
        saveSettings();
    };
    receiverToggle.onDoubleClick = [this] { recoverReceivers ("toggle-double-click", true); };
    if (settings.isReceiverModeEnabled())
    {
        receiverToggle.setState (true);
        generationsTable.setReceiverMode (true);
    }

    // The first look at the registry: a restored receiver mode is kept, never switched on anew.
    receiverAutoEnableSuppressed = true;
    // Runs before describe() and refreshReceivers(), so the log line and the toolbar both reflect
    // the registry after the cleanup.
    registry.cleanupGhostSlots();
    PluginLogger::getInstance().info ("[RightPanel] Initial receiver registry snapshot -> " + registry.describe());
    refreshReceivers();
    addAndMakeVisible (receiverToggle);

    // DAW-Sync.
    setUpLabel (dawSyncLabel, "DAW-Sync");
    // A ReceiverToggle starts unavailable and ignores presses, so every switch that does not
    // depend on receivers is made available once. This has to come before setTooltip(), whose text
    // it would replace.
    dawSyncToggle.setReceiversAvailable (true);
    dawSyncToggle.onToggle = [this] (bool on) {
        processor->setSyncToDAWEnabled (on);
        SettingsManager::getInstance().setSyncToDAWEnabled (on);
        saveSettings();
    };
    dawSyncToggle.setTooltip ("Align synced playback to DAW bar boundaries.\n"
                              "Live Mode: row launches are bar-quantized; clips do not auto-launch.");
    dawSyncToggle.setState (settings.isSyncToDAWEnabled());
    // Only an on state is passed on; with the setting off, the processor is left as it is.
    if (dawSyncToggle.getState())
        processor->setSyncToDAWEnabled (true);
    addAndMakeVisible (dawSyncToggle);

    // Live Mode.
    setUpLabel (liveModeLabel, "Live Mode");
    liveModeToggle.setReceiversAvailable (true);
    liveModeToggle.knobColour = liveBlue;
    liveModeToggle.onToggle = [this] (bool on) { onLiveModeToggled (on); };
    liveModeToggle.setTooltip ("Live Mode - independent clip launching via play/stop button.\n"
                               "Click each row's Play button to start/stop, multiple rows can play in parallel, "
                               "each on its own Receiver.\n'Play Selected' is disabled while Live Mode is on.");
    liveModeToggle.setState (settings.isLiveModeEnabled());
    if (liveModeToggle.getState())
    {
        processor->setLiveModeEnabled (true);
        // The live-mode tooltip set here lasts, because the Play Selected set-up further down
        // writes its own tooltip only while live mode is off.
        applyLiveModeToPlayButton (true);
    }
    addAndMakeVisible (liveModeToggle);

    // Play with the input.
    playBothIcon.isOn = [this] { return playBothToggle.getState(); };
    addAndMakeVisible (playBothIcon);
    setUpLabel (playBothLabel, "+Master");
    logicHintLabel.setText ("Logic: the Master makes no sound itself. Add Melvanta Receiver as MIDI FX on an instrument track.",
                            juce::dontSendNotification);
    logicHintLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    logicHintLabel.setColour (juce::Label::textColourId, juce::Colour (hintColour));
    logicHintLabel.setJustificationType (juce::Justification::centredLeft);
    // Added without being shown; nothing in this constructor makes the hint visible.
    addChildComponent (logicHintLabel);
    playBothToggle.setReceiversAvailable (true);
    // The icon asks playBothToggle for its state when it paints. The toggle flips before calling
    // this handler, so the repaint at the end shows the new colour.
    playBothToggle.onToggle = [this] (bool on) {
        processor->setPlayBothEnabled (on);
        SettingsManager::getInstance().setPlayBothEnabled (on);
        saveSettings();
        playBothIcon.repaint();
    };
    playBothToggle.setTooltip ("ON: Selected variation plays together with Master input (=upper left panel).\n"
                               "OFF: Only the selected variation plays (=only right panel).");
    playBothToggle.setState (settings.isPlayBothEnabled());
    if (playBothToggle.getState())
        processor->setPlayBothEnabled (true);
    addAndMakeVisible (playBothToggle);

    // Timer callbacks arrive on the message thread. With the panel built on that thread, the first
    // tick can only come after the constructor has returned, when the buttons below are set up
    // too.
    startTimer (timerIntervalMs);

    // Selection and deletion.
    deleteAllButton.setTooltip ("Delete all generations. Click Undo? or press Cmd/Ctrl+Z to restore.");
    // manager is captured by reference here and in the handlers below, so it has to outlive this
    // panel.
    deleteAllButton.onClick = [this, &manager] { onDeleteClicked (deleteAllState(), true, manager); };
    addAndMakeVisible (deleteAllButton);

    deleteSelectedButton.setTooltip ("Delete selected generations. Click Undo? or press Cmd/Ctrl+Z to restore.");
    deleteSelectedButton.onClick = [this, &manager] { onDeleteClicked (deleteSelectedState(), false, manager); };
    addAndMakeVisible (deleteSelectedButton);

    favouritesButton.setTooltip ("Show only favorite generations");
    favouritesButton.onClick = [this] {
        favouritesOnly = ! favouritesOnly;
        generationsTable.setFavoritesOnly (favouritesOnly);
        favouritesButton.on = favouritesOnly;
        favouritesButton.repaint();
    };
    addAndMakeVisible (favouritesButton);

    selectAllButton.setTooltip ("Select all generations for playback");
    selectAllButton.onClick = [this, &manager] {
        manager.selectAllForPlay();
        generationsTable.rebuildRows (false);
    };
    addAndMakeVisible (selectAllButton);

    deselectAllButton.setTooltip ("Deselect all generations");
    deselectAllButton.onClick = [this, &manager] {
        manager.clearPlaySelection();
        generationsTable.rebuildRows (false);
    };
    addAndMakeVisible (deselectAllButton);

    // Grouping.
    setUpLabel (groupBySourceLabel, "Group by\nSource");
    groupBySourceToggle.setReceiversAvailable (true);
    groupBySourceToggle.onToggle = [this] (bool on) { onGroupingToggled (1, on); };
    groupBySourceToggle.setTooltip ("Group generations by source (algorithms, LLM, etc.)");
    addAndMakeVisible (groupBySourceToggle);

    setUpLabel (groupByReceiverLabel, "Group by\nReceiver");
    groupByReceiverToggle.setReceiversAvailable (false);   // the first receiver makes it available
    groupByReceiverToggle.onToggle = [this] (bool on) { onGroupingToggled (2, on); };
    groupByReceiverToggle.setTooltip ("Group generations by receiver plugin");
    addAndMakeVisible (groupByReceiverToggle);

    // 1 groups by source, 2 by receiver, and any other value leaves both switches off. Mode 2 is
    // restored although its switch is still unavailable: availability blocks presses, not
    // setState().
    const auto groupingMode = settings.getGroupingMode();
    if (groupingMode == 1)
    {
        groupBySourceToggle.setState (true);
        generationsTable.setGroupingMode (1);
    }
    else if (groupingMode == 2)
    {
        groupByReceiverToggle.setState (true);
        generationsTable.setGroupingMode (2);
    }

    // Playback and export.
    if (! liveModeToggle.getState())
        playSelectedButton.setTooltip (playSelectedTooltip);
    playSelectedButton.onClick = [this] { onPlaySelectedClicked(); };
    addAndMakeVisible (playSelectedButton);

    stopAllButton.setTooltip ("Stop all playback and reset connections");
    stopAllButton.onClick = [this] { onStopAllClicked(); };
    addAndMakeVisible (stopAllButton);

    exportButton.setTooltip ("Click: export to folder | Drag: drop into DAW");
    exportButton.onClick = [this] { generationsTable.chooseExportFolder(); };
    exportButton.onDragStart = [this] { generationsTable.dragSelectedToHost(); };
    addAndMakeVisible (exportButton);

    testButton.setTooltip ("Load test MIDI patterns");
    testButton.onClick = [this] { showTestPatternMenu(); };
    onTestPatternProblem = [this] (const juce::String& title, const juce::String& message) {
        MessageOverlay::showWarning (*this, title, message);
    };
    addAndMakeVisible (testButton);
    checkTestPatternFolder();

    // Starts these three as if nothing were checked. tickSelectionButtons() decides afresh at each
    // tick, so a selection that already exists enables them at the first one.
    for (auto* button : { (juce::Component*) &deselectAllButton, (juce::Component*) &deleteSelectedButton,
                          (juce::Component*) &exportButton })
    {
        button->setEnabled (false);
        button->setAlpha (dimmedAlpha);
    }

    addAndMakeVisible (generationsTable);
}

RightPanel::~RightPanel()
{
    // Ends the ticks before the members they read are destroyed.
    stopTimer();
}

void RightPanel::setUpLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (11.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (labelColour));
    label.setJustificationType (juce::Justification::centredLeft);
    // Label's default border would take room from the two-line texts.
    label.setBorderSize ({});
    addAndMakeVisible (label);
}

//==============================================================================
void RightPanel::onDeleteClicked (DeleteButtonState state, bool deleteEverything, GenerationManager& manager)
{
    // While the offer stands, a click restores instead of deleting. The undo history may already
    // have been used up by the keyboard shortcut, hence canUndo(); the button returns to idle in
    // either case.
    if (state.undoPending)
    {
        auto& undoManager = processor->getUndoManager();
        if (undoManager.canUndo())
            undoManager.undo();
        returnToIdle (state);
        return;
    }

    // Playback is let go before any generation is removed. This also happens when there turns out
    // to be nothing to delete.
    processor->disconnectTargetReceiver();
    processor->clearArmedGeneration();

    // Playback has just stopped: a row left marked as playing would come back from the undo
    // claiming to play, and its first click would only "stop" it.
    auto& table = generationsTable;
    if (table.activeRowIndex != -1)
    {
        table.activeRowIndex = -1;
        table.rebuildRows (false);
        if (table.onSelectionPlayStopped)
            table.onSelectionPlayStopped();
    }

    if (deleteEverything)
    {
        processor->resetRecMidiPlayback();
        // Returns before offerUndo(), so no undo is offered for a deletion that did not take
        // place. The empty id list below is treated the same way.
        if (manager.getGenerations().isEmpty())
            return;
        manager.deleteAll();
    }
    else
    {
        // The ids are collected first, so the deletion does not work from Generation pointers that
        // it is itself invalidating.
        juce::StringArray ids;
        for (auto* generation : manager.getSelectedForPlay())
            ids.add (generation->id);
        if (ids.isEmpty())
            return;
        manager.deleteGenerations (ids);
    }

    // Cleared only now, because the ids above were read from this selection. The count drops to 0,
    // which tickSelectionButtons() has to allow for.
    manager.clearPlaySelection();
    offerUndo (state);
}

void RightPanel::offerUndo (DeleteButtonState state)
{
    state.undoPending = true;
    // Each offer and each return to idle takes a new token, so a delayed callback can tell whether
    // its offer is still the current one. With a delete at token 5, an undo at 6 and a new delete
    // at 7, the first callback finds 7 instead of 5 and leaves the newer offer alone.
    const auto token = ++state.token;
    if (state.button.getButtonText() != TrashButton::undoText)
        state.button.setButtonText (TrashButton::undoText);
    setTextColours (state.button, undoColour);

    const bool isDeleteAll = &state.button == &deleteAllButton;
    // The panel can be closed before the delay ends. The callback therefore holds a SafePointer
    // and a flag for the button, and fetches the state again from the panel if it still exists.
    juce::Component::SafePointer<RightPanel> safeThis (this);
    juce::Timer::callAfterDelay (undoOfferMs, [safeThis, token, isDeleteAll] {
        if (safeThis == nullptr)
            return;
        auto s = isDeleteAll ? safeThis->deleteAllState() : safeThis->deleteSelectedState();
        if (s.token == token)
        {
            s.undoPending = false;
            s.button.setButtonText (s.idleText);
            setTextColours (s.button, labelColour);
        }
    });
}

void RightPanel::returnToIdle (DeleteButtonState state)
{
    state.undoPending = false;
    // Makes the callback still waiting from offerUndo() stale, so it cannot end a later offer
    // early.
    ++state.token;
    state.button.setButtonText (state.idleText);
    setTextColours (state.button, labelColour);
}

//==============================================================================
void RightPanel::applyLiveModeToPlayButton (bool liveModeOn)
{
    playSelectedButton.setEnabled (! liveModeOn);
    playSelectedButton.setAlpha (liveModeOn ? dimmedAlpha : 1.0f);
    playSelectedButton.setTooltip (liveModeOn ? liveModePlayTooltip : playSelectedTooltip);
}

void RightPanel::onLiveModeToggled (bool on)
{
    processor->setLiveModeEnabled (on);
    SettingsManager::getInstance().setLiveModeEnabled (on);
    saveSettings();
    applyLiveModeToPlayButton (on);

    // Rows are launched independently in live mode, so a single row mark or the -2 selection mark
    // no longer applies when it is switched on. Switching it off keeps the mark and only repaints.
    if (on && generationsTable.activeRowIndex != -1)
    {
        generationsTable.activeRowIndex = -1;
        generationsTable.rebuildRows (false);
    }

    generationsTable.repaintRows();
}

void RightPanel::onGroupingToggled (int mode, bool on)
{
    // The two groupings exclude each other. The other switch is turned off with setState(), which
    // skips its onToggle; otherwise that handler would come back here with on = false and reset
    // the table to 0 just after mode was set.
    auto& other = mode == 1 ? groupByReceiverToggle : groupBySourceToggle;
    if (on)
    {
        generationsTable.setGroupingMode (mode);
        other.setState (false);
    }
    else
    {
        generationsTable.setGroupingMode (0);
    }

    // Saves what the table holds rather than mode, so switching a grouping off stores 0.
    SettingsManager::getInstance().setGroupingMode (generationsTable.groupingMode);
    saveSettings();
}

bool RightPanel::isProcessorPlaying() const
{
    // A start that is still pending counts as playing, so tickPlayingRow() does not take the wait
    // for a stop.
    return isGenerationPlaybackActive (*processor) || processor->isGenStartPending();
}

void RightPanel::onPlaySelectedClicked()
{
    const auto playing = isProcessorPlaying();
    PluginLogger::getInstance().info ("PlaySel clicked: playing=" + juce::String (playing ? 1 : 0)
                                      + " row=" + juce::String (generationsTable.activeRowIndex));

    // Both conditions are needed for a click to mean stop. If a single row is playing, or -2 is
    // left over from playback that has ended, the click starts the checked selection instead.
    if (playing && generationsTable.activeRowIndex == -2)
    {
        processor->disconnectTargetReceiver();
        processor->stopParallelStreams();
        if (generationsTable.activeRowIndex != -1)
        {
            generationsTable.activeRowIndex = -1;
            generationsTable.rebuildRows (false);
        }
        if (generationsTable.onSelectionPlayStopped)
            generationsTable.onSelectionPlayStopped();
        return;
    }

    generationsTable.PlaySelected();
}

void RightPanel::onStopAllClicked()
{
    // The Play Selected button is not reset here: once the processor reports that nothing plays,
    // tickPlayingRow() restores its text and icon and ends the pulse.
    processor->panic();
    if (generationsTable.activeRowIndex != -1)
    {
        generationsTable.activeRowIndex = -1;
        generationsTable.rebuildRows (false);
    }
}

//==============================================================================
void RightPanel::timerCallback()
{
    tickReceivers();
    tickPlayingRow();
    tickSelectionButtons();
}

void RightPanel::tickPlayingRow()
{
    auto& table = generationsTable;
    bool selectionPlaying = false;

    if (isProcessorPlaying())
    {
        // Read before it is overwritten: false here means that playback began since the last tick.
        const auto previous = wasPlaying;
        wasPlaying = true;

        // A playing selection keeps its -2; the id of one generation must not turn it into a
        // single-row mark.
        if (table.activeRowIndex != -2)
        {
            const auto id = processor->copyPlayingGenerationId();
            if (id.isNotEmpty())
            {
                const auto active = table.activeRowIndex;
                const Generation* shown = active >= 0 ? table.getVisibleGeneration (active) : nullptr;
                // The mark is an index, so the row under it can change. If row 3 is marked but now
                // shows B, or nothing, while A plays, the mark moves to A's row. It is also set
                // when there is none, and once at the start of each playback even if the row
                // agrees.
                const auto rowDisagrees = active >= 0 && (shown == nullptr || shown->id != id);
                if (active == -1 || rowDisagrees || ! previous)
                    table.setActiveRowById (id);
            }
        }

        // Counts only while the processor plays, so the button goes back to Play even if -2 stays
        // behind.
        selectionPlaying = table.activeRowIndex == -2;
    }
    else
    {
        wasPlaying = false;
    }

    // The button's own text serves as the record of what it shows, so the playing text has to
    // begin with "Stop". Text and icon are replaced only when this changes, not at every tick.
    const auto showsStop = playSelectedButton.getButtonText().startsWith ("Stop");
    if (selectionPlaying != showsStop)
    {
        playSelectedButton.setButtonText (selectionPlaying ? "Stop\nSelected" : "Play\nSelected");
        const auto icon = selectionPlaying ? Icon::stop : Icon::play;
        playSelectedButton.setIconImageData (iconData (icon), iconSize (icon));
    }

    if (selectionPlaying != playSelectedButton.isPulsing())
        playSelectedButton.setPulsing (selectionPlaying);
}

void RightPanel::tickSelectionButtons()
{
    const auto n = generationsTable.manager.countSelectedForPlay();

    for (auto* button : { (juce::Component*) &deselectAllButton, (juce::Component*) &exportButton })
    {
        button->setEnabled (n > 0);
        setAlphaIfChanged (*button, n > 0 ? 1.0f : dimmedAlpha);
    }

    // Deleting clears the selection, so n is 0 while the undo is offered. Without the second
    // condition the button would be disabled and could not take the click that restores.
    const auto deleteUsable = n > 0 || deleteSelectedUndoPending;
    deleteSelectedButton.setEnabled (deleteUsable);
    setAlphaIfChanged (deleteSelectedButton, deleteUsable ? 1.0f : dimmedAlpha);

    // Three checked generations give "Export", then "Selected (3)" on the second line.
    const juce::String exportText = n == 0 ? juce::String ("Export\nSelected")
                                           : "Export\nSelected (" + juce::String (n) + ")";
    if (exportButton.getButtonText() != exportText)
        exportButton.setButtonText (exportText);
}

//==============================================================================
void RightPanel::paint (juce::Graphics& g)
{
    // The fill comes first, since drawRect() draws its line inside the bounds and would be covered
    // by it.
    g.fillAll (juce::Colour (panelGround));
    g.setColour (juce::Colour (panelOutline));
    g.drawRect (getLocalBounds(), 1);
}
