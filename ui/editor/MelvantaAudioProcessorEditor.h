#pragma once

#include "generator/MelvantaAudioProcessor.h"
#include "ui/common/DraggableSeparator.h"
#include "ui/common/HorizontalFlowArrow.h"
#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/OnboardingHints.h"
#include "ui/common/OneShotTimer.h"
#include "ui/common/StatusBar.h"
#include "ui/generations/RightPanel.h"
#include "ui/input/LeftPanel.h"
#include "ui/settings/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The generator plug-in's window: the left panel (input and the five tab pages) on the left,
    the generations on the right, a draggable separator and a flow arrow between them and a
    one-line status bar with onboarding hints at the bottom.

    It joins the panels and the processor through their function members, maps Ctrl+Z to the
    processor's undo, and keeps its size, the separator's ratio and the collapsed state of the
    left panel in the settings (read when it opens, saved when it closes). The host creates one
    through the processor's createEditor each time it opens the window and deletes it when the
    window closes; several instances may have windows open at once.

    Everything it owns, windows and overlays of its panels included, is gone when it is.
    Message thread only.
*/
class MelvantaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit MelvantaAudioProcessorEditor (MelvantaAudioProcessor& processor);
    ~MelvantaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Every 100 ms: the onboarding hint, and the notice of files that could not be written. */
    void timerCallback() override;

    /** Shows, in a warning box, what the settings store could not write since it last asked
        (a full disk, say); one box at a time. */
    void showWriteFailureNotice();

    /** Opens an asynchronous warning box with an OK button and calls `onClosed` when it goes;
        an alert window over this editor unless replaced (tests replace it). */
    std::function<void (const juce::String& title, const juce::String& message, std::function<void()> onClosed)> showWarningBox;

    /** Chooses the status bar's hint from the record state and the number of generations. */
    void updateOnboardingHint();

    static constexpr int minimumWidth = 400, minimumHeight = 300;
    static constexpr int maximumWidth = 2000, maximumHeight = 2000;
    static constexpr int statusBarHeight = 16;

    /** 3000 ms after the first editor of the module opened: the one update check of the module. */
    void startDeferredUpdateCheck();
    /** Shows the update notice for a newer version the user has not dismissed yet. */
    void onUpdateCheckResult (const UpdateChecker::Result& result);
    /** The notice's dismissal: that version is not announced again. */
    void dismissUpdateVersion (const juce::String& version);

    static constexpr int updateCheckDelayMs = 3000;

    /** Lets the next editor schedule the module's update check again. Tests only. */
    static void resetUpdateCheckScheduleForTesting();

    //==============================================================================
    // For tests.
    LeftPanel& getLeftPanel() noexcept { return *leftPanel; }
    RightPanel& getRightPanel() noexcept { return *rightPanel; }
    DraggableSeparator& getSeparator() noexcept { return separator; }
    HorizontalFlowArrow& getFlowArrow() noexcept { return flowArrow; }
    StatusBar& getStatusBar() noexcept { return statusBar; }
    juce::TooltipWindow* getTooltipWindow() noexcept { return tooltipWindow.get(); }
    int getLeftPanelWidth() const noexcept { return leftPanelWidth; }

private:
    void selectionPlayStarted();
    void selectionPlayStopped();
    void inputPlaybackStopped();
    bool isPlayBothEnabled() const;

    MelvantaAudioProcessor& audioProcessor;
    MelvantaLookAndFeel lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<LeftPanel> leftPanel;
    std::unique_ptr<RightPanel> rightPanel;
    DraggableSeparator separator { false };
    HorizontalFlowArrow flowArrow;
    StatusBar statusBar;
    int leftPanelWidth = 350;
    bool syncingSelectionPlayback = false;
    bool isWriteFailureBoxOpen = false;
    OnboardingHints onboardingHints;
    std::unique_ptr<UpdateChecker> updateChecker;

    OneShotTimer updateCheckDelay;   // 3 s after the first window of the process opens

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvantaAudioProcessorEditor)
};
