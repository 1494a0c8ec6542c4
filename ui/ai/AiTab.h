#pragma once

#include "generator/MelvantaAudioProcessor.h"
#include "llm/LLMProvider.h"
#include "ui/ai/PromptViewerWindow.h"
#include "ui/common/MelvantaHelpOverlay.h"
#include "ui/common/PageScrolling.h"
#include "ui/common/PrimaryButton.h"

#include <functional>
#include <memory>

class PianoRoll;

/** The "AI" page of the left panel: a text prompt with its aids (quick ideas, Inspire Me, the
    recent prompts), a genre, how far the result may move from the input, and how many variations
    to make. Generate asks the chosen language-model provider for them one request after the
    other; every usable reply becomes a generation in the processor's history, and the first of a
    run is armed for playback as after the other pages' runs.

    A run sends request i + 1 only after the reply to request i has been handled, 500 ms later.
    The first provider error ends it with a message saying how many variations arrived; a reply
    that gives no notes is not counted and is asked again, but three such replies in a row end the
    run the same way, so a model that only talks never makes it send requests without end.

    Every callback of a request and every pause reaches the page through a SafePointer: when the
    page goes (the window closes, the plug-in is removed) nothing more is sent and nothing of it
    is touched. Each request owns its provider until `generate` has returned and its callback ran.

    The left panel owns it (through its viewport), gives it the input roll, and keeps its input
    line up to date. Message thread only.
*/
class AiTab : public juce::Component
{
public:
    AiTab (MelvantaAudioProcessor& processor, PianoRoll& inputRoll);
    ~AiTab() override;

    //==============================================================================
    /** One of the six count chips: a number, selected or not, pressed with the mouse. */
    class AI2CountChipButton : public juce::Component
    {
    public:
        explicit AI2CountChipButton (int number);

        std::function<void()> onClick;

        int getNumber() const noexcept { return number; }
        bool isSelected() const noexcept { return selected; }
        void setSelected (bool shouldBeSelected);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        const int number;
        bool selected = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AI2CountChipButton)
    };

    /** Chips 1 to 6 in three columns and two rows; one of them is selected. */
    class AI2VariationCountSelector : public juce::Component
    {
    public:
        AI2VariationCountSelector();

        std::function<void (int)> onChange;

        /** Clamps n to 1..6, selects that chip, then calls onChange. */
        void setCount (int n);
        int getCount() const noexcept { return count; }
        AI2CountChipButton& getChip (int number) { return *chips[juce::jlimit (1, 6, number) - 1]; }

        void resized() override;

    private:
        juce::OwnedArray<AI2CountChipButton> chips;
        int count = 1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AI2VariationCountSelector)
    };

    /** What one run was started with; the replies are handled with it. */
    struct AI2RunState
    {
        juce::String prompt;
        juce::String providerId;
        juce::String genre;
        float boldness = 50.0f;
        float temperature = 0.7f;
        juce::String systemPrompt;
        juce::String userPrompt;
        double loopLengthSeconds = 0.0;
        double hostTempo = 120.0;
        double analysisTempo = 120.0;
    };

    //==============================================================================
    // The page's controls and aids

    /** The input line at the top of the page: "Input: ..." and "Range: ...". */
    void setInputInfo (const juce::String& text);
    juce::String getInputInfo() const { return inputInfoText; }
    /** The input line as shown: broken only between its " - " parts, where the width needs it. */
    const juce::Label& getInputInfoLabel() const noexcept { return inputInfo; }

    /** Assigned by the left panel: refreshes the input line (Generate does it first). */
    std::function<void()> onInputInfoRefresh;

    void onAI2HistoryClicked();
    void onInspireMeClicked();
    void appendQuickIdeaToPrompt (const juce::String& ideaPrompt);
    void setupQuickIdeaButtons();
    void updateGenreChips();
    void refreshProviderCombo();
    void showAiHelp();

    /** The Inspire Me phrase lists: tasks, moods, modifiers. */
    static const juce::StringArray& getInspireTasks();
    static const juce::StringArray& getInspireMoods();
    static const juce::StringArray& getInspireModifiers();

    /** A menu item's text for a recent prompt: whole up to 60 characters, else 57 and "...". */
    static juce::String historyMenuText (const juce::String& prompt);

    /** What the history button offers: the recent prompts in menu order. */
    juce::StringArray getHistoryMenuPrompts() const;
    /** The history menu's choice of item `itemId` (1-based); 0 or anything out of range changes nothing. */
    void applyHistoryChoice (int itemId);

    //==============================================================================
    // The run (AiTabRun.cpp)

    void onAI2GenerateClicked();
    void requestNextAI2Variation();
    void onAI2VariationReceived (const juce::String& replyText);
    void onAI2GenerationError (const juce::String& errorText);
    void finishAI2Generation (const juce::String& message);
    bool addAIGeneration (const juce::String& replyText);
    std::unique_ptr<LLMProvider> getDefaultProvider();
    void onPassthroughClicked();
    void showGenerationError (const juce::String& message);

    /** The prompt viewer (Shift + "Prompt"): one window, brought to the front when open. */
    void onAI2ShowPromptClicked();
    PromptViewerWindow* getPromptViewer() const { return promptViewer.getComponent(); }

    /** An alert window in the panel's look-and-feel, always on top, with one "OK" button that
        Return also presses; modal without blocking the caller, and gone when dismissed. */
    static void showAsyncMessage (juce::Component& panel, const juce::String& title, const juce::String& message,
                                  juce::MessageBoxIconType iconType);

    /** Shows a message box (title, message, icon): showAsyncMessage for the page. Every box of
        the page goes through this; a test may replace it to read them. */
    std::function<void (const juce::String& title, const juce::String& message, juce::MessageBoxIconType)> showMessage;

    /** Replies in a row that gave no generation after which a run gives up. */
    static constexpr int maxUnusableRepliesInARow = 3;
    /** The pause between a handled reply and the next request. */
    static constexpr int pauseBetweenRequestsMs = 500;

    bool isRunning() const noexcept { return ai2Running; }
    const juce::String& getSelectedProviderId() const noexcept { return selectedProviderId; }
    const juce::String& getSelectedGenre() const noexcept { return selectedGenre; }

    //==============================================================================
    // Reached by the left panel and by tests.

    juce::TextEditor& getPromptEditor() noexcept { return promptEditor; }
    juce::Slider& getBoldnessSlider() noexcept { return boldnessSlider; }
    AI2VariationCountSelector& getCountSelector() noexcept { return countSelector; }
    PrimaryButton& getGenerateButton() noexcept { return generateButton; }
    juce::TextButton& getPromptButton() noexcept { return promptButton; }
    juce::TextButton& getBypassButton() noexcept { return bypassButton; }
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    juce::DrawableButton& getClearButton() noexcept { return clearButton; }
    juce::DrawableButton& getHistoryButton() noexcept { return historyButton; }
    juce::DrawableButton& getInspireButton() noexcept { return inspireButton; }
    MelvantaHelpOverlay& getHelpOverlay() noexcept { return helpOverlay; }
    const juce::OwnedArray<juce::TextButton>& getQuickIdeaButtons() const noexcept { return quickIdeaButtons; }
    const juce::OwnedArray<juce::TextButton>& getGenreChips() const noexcept { return genreChips; }
    juce::Label& getExperimentalLabel() noexcept { return experimentalLabel; }

    /** The Generate button's status text; while it is not empty the button shows it. */
    void setGenerateStatus (const juce::String& status);

    /** Where the Generate button sits, in the page's coordinates (the flow arrow points at it). */
    juce::Rectangle<int> getGenerateButtonBounds() const { return generateButton.getBounds(); }

    void resized() override;
    void paint (juce::Graphics&) override;

    static constexpr int minimumHeight = 350;
    /** The page's least height at this width: more when its buttons need a second row to show their texts. */
    int getMinimumHeightFor (int width) const;

private:
    void buildIconButtons();
    void showInputInfo();
    void resetRun();
    void scheduleNextRequest();
    double analysisTempoNow() const;
    juce::MidiBuffer copyTake() const;
    bool hasRecording() const;
    juce::String providerNameFor (const juce::String& id) const;
    Generation makeGeneration (const juce::MidiBuffer& midi, double loopLengthSeconds) const;
    void armGeneration (const Generation& generation);

    MelvantaAudioProcessor& processor;
    PianoRoll& inputRoll;

    juce::Label inputInfo;
    juce::String inputInfoText;
    juce::TextButton helpButton { "?" };
    juce::Label experimentalLabel;
    juce::TextEditor promptEditor;
    juce::DrawableButton clearButton { "clearPrompt", juce::DrawableButton::ImageFitted };
    juce::DrawableButton historyButton { "AI2History", juce::DrawableButton::ImageFitted };
    juce::DrawableButton inspireButton { "InspireMe", juce::DrawableButton::ImageFitted };
    juce::Label quickIdeasLabel;
    juce::OwnedArray<juce::TextButton> quickIdeaButtons;
    juce::Label genreLabel;
    juce::OwnedArray<juce::TextButton> genreChips;
    juce::String selectedGenre { "None" };
    juce::Label boldnessLabel;
    juce::Slider boldnessSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    AI2VariationCountSelector countSelector;
    PrimaryButton generateButton { "Generate" };
    juce::TextButton promptButton { "Prompt" };
    juce::TextButton bypassButton { "Bypass LLM" };
    MelvantaHelpOverlay helpOverlay;
    juce::String selectedProviderId;
    juce::Component::SafePointer<PromptViewerWindow> promptViewer;

    AI2RunState runState;
    int ai2TargetCount = 0;
    int ai2CompletedCount = 0;
    bool ai2Running = false;
    int unusableRepliesInARow = 0;

    StickyActionRow actionRow { *this, juce::Colour (0xff242424) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiTab)
};
