/*
 * Builds the plug-in's window, connects its two panels and saves the layout when it closes. Events
 * pass between the panels through callbacks set in the constructor, and resized places the panels,
 * separator, arrow and status bar from leftPanelWidth and the collapsed state. A 100 ms timer
 * drives the hints and the write-failure box. With play-both on, three handlers keep the input and
 * the selected generation starting and stopping together, and share syncingSelectionPlayback so
 * that one does not set off another. Asynchronous answers hold a SafePointer because the window
 * may close first.
 */
#include "ui/editor/MelvantaAudioProcessorEditor.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "ui/common/MessageOverlay.h"
#include "ui/settings/UpdateNotificationDialog.h"

namespace
{
    // Set by the first editor that schedules the module's update check; never reset while the
    // module stays loaded.
    std::atomic<bool> updateCheckScheduled { false };
}

MelvantaAudioProcessorEditor::MelvantaAudioProcessorEditor (MelvantaAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    flowArrow.setTooltip ("Generated variations appear in the right panel");
    setWantsKeyboardFocus (true);

    showWarningBox = [this] (const juce::String& title, const juce::String& message, std::function<void()> onClosed) {
        MessageOverlay::showWarning (*this, title, message, std::move (onClosed));
    };

    // Windows, dialogs and menus without a look of their own draw with ours while we exist.
    setLookAndFeel (&lookAndFeel);
    // The default look is shared by the whole module, so the window that sets it last wins.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto& settings = SettingsManager::getInstance();

    // Read once, as the window opens; with tooltips off, getTooltipWindow returns null.
    if (settings.areTooltipsEnabled())
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 1000);

    leftPanel = std::make_unique<LeftPanel> (audioProcessor);
    rightPanel = std::make_unique<RightPanel> (audioProcessor.getGenerationManager(), audioProcessor);
    addAndMakeVisible (*leftPanel);
    addAndMakeVisible (*rightPanel);

    auto& table = rightPanel->getGenerationsTable();
    // The arranger panel redoes its tracks from the generation's id alone; other rows go to the
    // algorithm panel together with their algorithm's id.
    table.onRegenerateRequested = [this] (const juce::String& algorithmId, const juce::String& generationId) {
        if (algorithmId == "arranger")
            leftPanel->arrangerPanel->regenerateTrack (generationId);
        else
            leftPanel->algorithmPanel->regenerateInPlace (algorithmId, generationId);
    };
    table.onSelectionPlayStarted = [this] { selectionPlayStarted(); };
    table.onSendToInput = [this] (const juce::MidiBuffer& midi, double sampleRate, double tempo, double lengthSeconds) {
        leftPanel->loadGenerationAsInput (midi, sampleRate, tempo, lengthSeconds);
    };
    table.onSelectionPlayStopped = [this] { selectionPlayStopped(); };
    leftPanel->onInputPlaybackStopped = [this] { inputPlaybackStopped(); };
    separator.onDrag = [this] (int delta) {
        leftPanelWidth += delta;
        resized();
    };
    addAndMakeVisible (separator);
    addAndMakeVisible (flowArrow);
    leftPanel->onCollapsedChanged = [this] (bool) { resized(); };
    leftPanel->onActiveTabChanged = [this] { resized(); };   // the flow arrow follows the page
    leftPanel->onStatusNotice = [this] (const juce::String& text) {
        onboardingHints.showNotice (statusBar, text, juce::Time::currentTimeMillis());
    };

    const auto storedWidth = settings.getWindowWidth();
    const auto storedHeight = settings.getWindowHeight();
    const auto ratio = settings.getSeparatorRatio (0.5f);
    // The editor has no size yet, so the ratio applies to the stored width: 0.5 of 1000 gives 500.
    leftPanelWidth = (int) (ratio * (float) storedWidth);

    // Restored before setSize, so that the first real layout already uses the collapsed state.
    leftPanel->setCollapsed (settings.isLeftPanelCollapsed());

    // Calls resized, which dereferences both panels and reads leftPanelWidth, so all of these have
    // to be set by now.
    setSize (storedWidth, storedHeight);
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    addAndMakeVisible (statusBar);
    updateOnboardingHint();

    PluginLogger::getInstance().debug ("Editor created: " + juce::String (storedWidth) + "x" + juce::String (storedHeight));
    startTimer (100);

    updateChecker = std::make_unique<UpdateChecker>();
    // exchange sets the flag and returns its old value in one step, so the first window schedules
    // the check and later ones find true.
    if (! updateCheckScheduled.exchange (true))
    {
        updateCheckDelay.onFire = [this] { startDeferredUpdateCheck(); };
        updateCheckDelay.start (updateCheckDelayMs);
    }
}

void MelvantaAudioProcessorEditor::resetUpdateCheckScheduleForTesting()
{
    updateCheckScheduled = false;
}

void MelvantaAudioProcessorEditor::startDeferredUpdateCheck()
{
    if (updateChecker == nullptr)
        return;

    // The pointer turns null when the editor is deleted, so an answer that arrives after the
    // window has closed is dropped.
    juce::Component::SafePointer<MelvantaAudioProcessorEditor> safe (this);
    updateChecker->checkAsync ([safe] (UpdateChecker::Result result) {
        if (auto* editor = safe.getComponent())
            editor->onUpdateCheckResult (result);
    });
}

void MelvantaAudioProcessorEditor::onUpdateCheckResult (const UpdateChecker::Result& result)
{
    // A failed check ends here without telling the user.
    if (result.error.isNotEmpty() || ! result.updateAvailable)
        return;
    // Compares the exact version text: dismissing 1.4.0 does not hide a later 1.5.0.
    if (SettingsManager::getInstance().getDismissedUpdateVersion ({}) == result.latestVersion)
        return;

    juce::Component::SafePointer<MelvantaAudioProcessorEditor> safe (this);
    UpdateNotificationDialog::show (this, result.latestVersion, UpdateChecker::getCurrentVersion(),
                                    [safe] (const juce::String& version) {
        // If the editor has gone by the time the notice is dismissed, the choice is stored
        // directly, since the settings do not depend on a window.
        if (auto* editor = safe.getComponent())
            editor->dismissUpdateVersion (version);
        else
        {
            auto& settings = SettingsManager::getInstance();
            settings.setDismissedUpdateVersion (version);
            settings.save();
        }
    },
                                    {});
}

void MelvantaAudioProcessorEditor::dismissUpdateVersion (const juce::String& version)
{
    auto& settings = SettingsManager::getInstance();
    settings.setDismissedUpdateVersion (version);
    settings.save();
}

MelvantaAudioProcessorEditor::~MelvantaAudioProcessorEditor()
{
    // The check and the timer both call back into this object, so they are ended before the rest
    // of the teardown.
    if (updateChecker != nullptr)
        updateChecker->cancel();
    stopTimer();

    // Another instance's window may have made its own look the default since.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    const auto width = getWidth();
    const auto height = getHeight();
    // The constructor reverses this: 450 of 900 is saved as 0.5 and read back as 450. Collapsing
    // leaves leftPanelWidth alone, so the ratio describes the expanded layout.
    const auto ratio = (float) leftPanelWidth / (float) width;

    auto& settings = SettingsManager::getInstance();
    settings.setWindowSize (width, height);
    settings.setSeparatorRatio (ratio);
    // The members are destroyed after this body has run, so the panel can still be asked here.
    settings.setLeftPanelCollapsed (leftPanel->isCollapsed());
    settings.save();

    PluginLogger::getInstance().debug ("Window size saved: " + juce::String (width) + "x" + juce::String (height)
                                       + ", separator: " + juce::String (ratio, 2));
}

//==============================================================================
void MelvantaAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1a1a));
}

void MelvantaAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The status bar takes its height first: a window 300 high leaves 284 for the panels.
    const auto s = juce::jmin (h, statusBarHeight);
    statusBar.setBounds (0, h - s, w, s);
    const auto contentHeight = h - s;

    const auto collapsed = leftPanel->isCollapsed();
    // A requested width under 300 becomes 300; a larger one is capped at w - 404, which leaves 400
    // for the right panel beside the 4-pixel separator. At w 1000, 200 becomes 300 and 800 becomes
    // 596. leftPanelWidth itself keeps the requested value.
    const auto preferred = collapsed ? 24
                                     : (leftPanelWidth < 300 ? 300 : juce::jmin (leftPanelWidth, w - 404));

    // The cap is negative in windows narrower than 404, so the result is brought into the range 0
    // to w.
    const auto leftWidth = juce::jmax (0, juce::jmin (preferred, w));
    leftPanel->setBounds (0, 0, leftWidth, contentHeight);

    auto x = leftWidth;
    separator.setVisible (! collapsed);

    if (collapsed)
    {
        flowArrow.setVisible (false);
    }
    else
    {
        const auto separatorWidth = juce::jmin (4, w - x);
        separator.setBounds (x, 0, separatorWidth, contentHeight);
        x += separatorWidth;

        flowArrow.setVisible (true);
        // The 32-pixel arrow ends 4 short of the panel's preferred right edge and is centred on
        // the Generate button's height. It was added after the panels and so draws over them.
        flowArrow.setBounds (preferred - 36, leftPanel->getGenerateButtonCentreY() - 16, 32, 32);
    }

    // x is the end of the collapsed strip, or of the separator when the panel is open.
    rightPanel->setBounds (x, 0, juce::jmax (0, w - x), contentHeight);
}

bool MelvantaAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto isZ = key.getKeyCode() == 'Z' || key.getKeyCode() == 'z';
    auto& undoManager = audioProcessor.getUndoManager();

    // Ctrl+Shift+Z, or Ctrl+Z with nothing to undo, falls through to false and stays available to
    // others.
    if (isZ && mods.isCtrlDown() && ! mods.isShiftDown() && undoManager.canUndo())
        return undoManager.undo();

    return false;
}

void MelvantaAudioProcessorEditor::timerCallback()
{
    updateOnboardingHint();
    showWriteFailureNotice();
}

void MelvantaAudioProcessorEditor::showWriteFailureNotice()
{
    // Failures while the box is open wait for it to close and come in the next one.
    if (isWriteFailureBoxOpen)
        return;

    const auto notice = SettingsManager::getInstance().takeWriteFailureNotice();
    if (notice.isEmpty())
        return;

    // Set before the box opens, so that the timer's next ticks return early; the closing callback
    // clears it if the editor still exists.
    isWriteFailureBoxOpen = true;
    juce::Component::SafePointer<MelvantaAudioProcessorEditor> safeThis (this);
    showWarningBox ("Could Not Save", notice, [safeThis] {
        if (safeThis != nullptr)
            safeThis->isWriteFailureBoxOpen = false;
    });
}

void MelvantaAudioProcessorEditor::updateOnboardingHint()
{
    onboardingHints.updateOnboardingHint (statusBar, (int) audioProcessor.getRecorder().getState(),
                                          audioProcessor.getGenerationManager().getNumGenerations(),
                                          juce::Time::currentTimeMillis());
}

//==============================================================================
bool MelvantaAudioProcessorEditor::isPlayBothEnabled() const
{
    // The processor keeps its flag to itself; the play-both toggle stores the same choice in the
    // settings whenever it sets the flag.
    return SettingsManager::getInstance().isPlayBothEnabled();
}

void MelvantaAudioProcessorEditor::selectionPlayStarted()
{
    if (! isPlayBothEnabled() || syncingSelectionPlayback)
        return;

    // Restores the flag on leaving the method. While it is set, the other two handlers return at
    // their first test, so starting the input cannot loop back here.
    const juce::ScopedValueSetter<bool> guard (syncingSelectionPlayback, true);

    // Starts the input only while nothing is being recorded; an input that already plays runs on
    // without a restart.
    if (audioProcessor.getRecorder().getState() == RecordState::stopped
        && ! leftPanel->recordButton.isRecording()
        && ! audioProcessor.getRecMidiEngine().playing.load())
    {
        auto& roll = leftPanel->inputRoll;
        // The last argument is the loop's length: a region from 4 to 12 passes 8.
        audioProcessor.setRecMidiSource (roll.getLoopRegionMidi(), 0.0, roll.getLoopEnd() - roll.getLoopStart());
        // Runs the button's timer step now instead of waiting for its next tick.
        leftPanel->playButton.timerCallback();
    }
}

void MelvantaAudioProcessorEditor::selectionPlayStopped()
{
    if (! isPlayBothEnabled() || syncingSelectionPlayback)
        return;

    const juce::ScopedValueSetter<bool> guard (syncingSelectionPlayback, true);
    // If this reset reports that the input stopped, the guard makes inputPlaybackStopped return at
    // once.
    audioProcessor.resetRecMidiPlayback();
    leftPanel->playButton.timerCallback();
}

void MelvantaAudioProcessorEditor::inputPlaybackStopped()
{
    if (! isPlayBothEnabled() || syncingSelectionPlayback)
        return;

    const juce::ScopedValueSetter<bool> guard (syncingSelectionPlayback, true);
    // The opposite direction: the input has stopped, so the selection ends too. The index -1
    // matches no row and leaves none active.
    audioProcessor.disconnectTargetReceiver();
    rightPanel->getGenerationsTable().setActiveRow (-1);
}
