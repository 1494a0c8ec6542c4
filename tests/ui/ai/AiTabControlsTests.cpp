// The AI page's controls on the real left panel: what they show, what the aids write into the
// prompt, the layout's rules, and the choices that come back with a new window.

#include "tests/ui/ai/AiTabFixture.h"
#include "tests/ui/input/GuiTestSupport.h"

#include <set>

// Adds nothing to the fixture except a suite name of its own. GoogleTest builds a new object for
// each test, so recorded messages, credentials and the local server are not carried from one test
// to the next.
class AiTabControlsTest : public AiTabFixture
{
};

TEST_F (AiTabControlsTest, construction_showsThePageWithItsTextsAndDefaults)
{
    auto& page = makeAiPage();

    EXPECT_EQ (page.getInputInfo(), "Input: -- (record or load MIDI)");
    EXPECT_EQ (page.getExperimentalLabel().getText(), juce::String::fromUTF8 ("\xe2\x9a\xa0 Experimental - Results vary by LLM"));
    EXPECT_EQ (page.getPromptEditor().getTextToShowWhenEmpty(), "What do you want? (e.g., 'Add funky chords underneath')");
    EXPECT_EQ (page.getClearButton().getName(), "clearPrompt");
    EXPECT_EQ (page.getHistoryButton().getName(), "AI2History");
    EXPECT_EQ (page.getInspireButton().getName(), "InspireMe");
    EXPECT_EQ (page.getGenerateButton().getText(), "Generate");
    EXPECT_EQ (page.getSelectedGenre(), "None");
    EXPECT_EQ (page.getBoldnessSlider().getValue(), 50.0);
    EXPECT_EQ (page.getCountSelector().getCount(), 1);

    juce::StringArray genres, ideas;
    for (auto* chip : page.getGenreChips())
        genres.add (chip->getButtonText());
    // Label and tooltip are joined into one string, so a single comparison covers both.
    for (auto* idea : page.getQuickIdeaButtons())
        ideas.add (idea->getButtonText() + "=" + idea->getTooltip());
    EXPECT_EQ (genres, juce::StringArray ({ "None", "House", "Techno", "Hip-Hop", "Pop", "R&B", "Trance" }));
    EXPECT_EQ (ideas[1], "Bass=Create bassline");
    EXPECT_EQ (ideas.size(), 7);

    // "None" is the selected chip, in the selected colours.
    auto* none = page.getGenreChips()[0];
    EXPECT_TRUE (none->getToggleState());
    EXPECT_EQ (none->findColour (juce::TextButton::buttonOnColourId).getARGB(), 0x4cff8c00u);
    EXPECT_FALSE (page.getGenreChips()[1]->getToggleState());
    EXPECT_EQ (page.getGenreChips()[1]->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff2a2a2au);

    // The flow arrow points at the page's Generate button.
    EXPECT_EQ (panel->getGenerateButtonCentreY(),
               guitest::boundsIn (*panel, page).getY() + page.getGenerateButtonBounds().getCentreY());
    EXPECT_TRUE (readLog().isEmpty() || ! readLog().contains ("Exception"));
}

TEST_F (AiTabControlsTest, quickIdeasAndClear_buildThePrompt)
{
    const struct
    {
        const char* start;
        const char* expected;
    } cases[] = {
        { "", "Create bassline, Add syncopation" },
        { "   ", "Create bassline, Add syncopation" },
        { "  Darker  ", "Darker, Create bassline, Add syncopation" },
    };

    auto& page = makeAiPage();
    for (const auto& c : cases)
    {
        // Passing false sets the text without a change message, so the case starts from the bare
        // text.
        page.getPromptEditor().setText (c.start, false);
        // triggerClick only posts the click. Both clicks wait in the queue and are handled in
        // order once the message loop runs, which is why the text is read after it.
        page.getQuickIdeaButtons()[1]->triggerClick();
        page.getQuickIdeaButtons()[2]->triggerClick();
        runMessageLoopFor (20);
        // Surrounding blanks are trimmed before joining: "  Darker  " becomes "Darker", and ",
        // Create bassline" follows. A start of blanks only counts as empty, so no comma leads the
        // result.
        EXPECT_EQ (page.getPromptEditor().getText(), c.expected) << c.start;
        EXPECT_EQ (page.getPromptEditor().getCaretPosition(), juce::String (c.expected).length());
    }

    // The prompt still holds the text of the last case, so the check for an empty editor can fail
    // if Clear does nothing.
    page.getClearButton().triggerClick();
    runMessageLoopFor (20);
    EXPECT_TRUE (page.getPromptEditor().isEmpty());
}

TEST_F (AiTabControlsTest, inspireMe_joinsOneTaskMoodAndModifierFromItsLists)
{
    // The sizes and the entries at fixed positions, including the last of each list (34 of 35, 29
    // of 30, 24 of 25), have to be updated when an entry is added or removed.
    EXPECT_EQ (AiTab::getInspireTasks().size(), 35);
    EXPECT_EQ (AiTab::getInspireMoods().size(), 30);
    EXPECT_EQ (AiTab::getInspireModifiers().size(), 25);
    EXPECT_EQ (AiTab::getInspireTasks()[2], "Add a walking bassline underneath");
    EXPECT_EQ (AiTab::getInspireTasks()[34], "Create a pentatonic melody over the chords");
    EXPECT_EQ (AiTab::getInspireMoods()[4], "dark and mysterious");
    EXPECT_EQ (AiTab::getInspireMoods()[29], "majestic and grand");
    EXPECT_EQ (AiTab::getInspireModifiers()[16], "using triplet subdivisions");
    EXPECT_EQ (AiTab::getInspireModifiers()[24], "with ghost notes and subtle dynamics");

    auto& page = makeAiPage();
    // Text that must disappear: each result has to begin with a task, so a button that appended to
    // the prompt would fail.
    page.getPromptEditor().setText ("replaced", false);
    std::set<juce::String> sentences;
    for (int i = 0; i < 12; ++i)
    {
        page.getInspireButton().triggerClick();
        runMessageLoopFor (5);
        const auto text = page.getPromptEditor().getText();
        sentences.insert (text);

        // task + ", " + mood + ", " + modifier, each from its own list (the task may hold a comma).
        bool found = false;
        // Every task and mood pair is tried as a prefix, and what remains must be a whole
        // modifier. The "found ||" keeps an earlier match if a later prefix also fits but leaves a
        // remainder that is not in the list.
        for (const auto& task : AiTab::getInspireTasks())
            for (const auto& mood : AiTab::getInspireMoods())
                if (text.startsWith (task + ", " + mood + ", "))
                    found = found || AiTab::getInspireModifiers().contains (text.fromFirstOccurrenceOf (task + ", " + mood + ", ", false, false));
        EXPECT_TRUE (found) << text;
        EXPECT_EQ (page.getPromptEditor().getCaretPosition(), text.length());
    }
    // There are 35 × 30 × 25 = 26250 combinations, so twelve equal sentences would mean the choice
    // is not varying. Single repeats are allowed.
    EXPECT_GT (sentences.size(), 1u);
}

TEST_F (AiTabControlsTest, recentPrompts_areListedShortenedAndChosenWhole)
{
    // 60 characters is the longest text shown whole. At 61 the first 57 are kept and three dots
    // added, which makes 60 again.
    EXPECT_EQ (AiTab::historyMenuText (juce::String::repeatedString ("a", 60)), juce::String::repeatedString ("a", 60));
    EXPECT_EQ (AiTab::historyMenuText (juce::String::repeatedString ("b", 61)), juce::String::repeatedString ("b", 57) + "...");

    auto& page = makeAiPage();
    page.getHistoryButton().triggerClick();
    runMessageLoopFor (20);
    // With no stored prompts the button reports through showMessage, which the fixture replaced
    // with a recorder, so no real box opens. The check is fatal because the entry is read next.
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "No History");
    EXPECT_EQ (messages[0].text, "No recent prompts. Generate something first!");

    // Newest first.
    auto& withTake = page;
    // One character over the menu limit, so the menu would shorten it while choosing it must still
    // put all 61 characters into the editor.
    const auto longPrompt = juce::String::repeatedString ("c", 61);
    // Stored after the page was built, so the history list has to pick up prompts added during the
    // page's lifetime.
    SettingsManager::getInstance().addRecentAI2Prompt ("First idea");
    SettingsManager::getInstance().addRecentAI2Prompt (longPrompt);
    EXPECT_EQ (withTake.getHistoryMenuPrompts(), juce::StringArray (longPrompt, "First idea"));

    // Item ids run from 1; a dismissed menu (0) or an id beyond the list changes nothing.
    withTake.getPromptEditor().setText ("kept", false);
    withTake.applyHistoryChoice (0);
    // Two prompts give the ids 1 and 2, so 3 is the first one past the end.
    withTake.applyHistoryChoice (3);
    EXPECT_EQ (withTake.getPromptEditor().getText(), "kept");
    // Id 2 is index 1 of the newest-first list, the older prompt.
    withTake.applyHistoryChoice (2);
    EXPECT_EQ (withTake.getPromptEditor().getText(), "First idea");
    withTake.applyHistoryChoice (1);
    EXPECT_EQ (withTake.getPromptEditor().getText(), longPrompt);
}

TEST_F (AiTabControlsTest, countChips_showTheStoredCountClampedAndWriteOnlyOnAClick)
{
    const struct
    {
        int stored;
        int shown;
    } cases[] = { { 0, 1 }, { 9, 6 }, { 4, 4 } };

    for (const auto& c : cases)
    {
        restartWithFreshSettings();
        // Stored before the page is made, because the selector is expected to show the count as
        // soon as the page exists.
        SettingsManager::getInstance().setAlgorithmInt ("ai2", "variationCount", c.stored);
        SettingsManager::getInstance().save();
        auto& page = makeAiPage();
        auto& selector = page.getCountSelector();
        EXPECT_EQ (selector.getCount(), c.shown) << c.stored;
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ (selector.getChip (n).isSelected(), n == c.shown) << n;
        // The file keeps the raw value: a stored 9 is shown as 6 but stays 9. Clamping is for
        // display only, and opening the page must not write it back.
        EXPECT_EQ ((int) readConfigJson()["algorithms"]["ai2"]["variationCount"], c.stored);
    }

    // The store still holds 4 from the last case, so the click on chip 3 is a real change.
    auto& page = makeAiPage();
    auto& chip = page.getCountSelector().getChip (3);
    // Chips are 24 square with gaps of 2, three to a row. Chip 3 is in column 2, so x is 2 × 26 =
    // 52; chip 5 is in the second row, column 1, which gives (26, 26).
    EXPECT_EQ (chip.getBounds(), juce::Rectangle<int> (52, 0, 24, 24));
    EXPECT_EQ (page.getCountSelector().getChip (5).getBounds(), juce::Rectangle<int> (26, 26, 24, 24));
    // Calling mouseDown directly handles the click before it returns, so no message loop is
    // needed. The new count is expected in the file at once, without the test saving.
    chip.mouseDown (guitest::makeMouseEvent (chip, { 12.0f, 12.0f }));
    EXPECT_EQ (page.getCountSelector().getCount(), 3);
    EXPECT_EQ ((int) readConfigJson()["algorithms"]["ai2"]["variationCount"], 3);

    // Selected chips paint in blue, the others in the dark fill.
    EXPECT_EQ (guitest::paint (chip).getPixelAt (12, 3).getARGB(), 0xff3d85c6u);
    auto& other = page.getCountSelector().getChip (1);
    EXPECT_EQ (guitest::paint (other).getPixelAt (12, 4).getARGB(), 0xff2a2a2au);
}

TEST_F (AiTabControlsTest, choices_comeBackWhenTheWindowIsReopened)
{
    auto& page = makeAiPage();
    // The synchronous notification runs the slider's listeners before the call returns, so the
    // value has been handled by the time the file is read.
    page.getBoldnessSlider().setValue (80.0, juce::sendNotificationSync);
    page.getCountSelector().getChip (5).mouseDown (guitest::makeMouseEvent (page.getCountSelector().getChip (5), { 5.0f, 5.0f }));
    page.getPromptEditor().setText ("Not kept", true);
    page.getGenreChips()[2]->triggerClick();
    runMessageLoopFor (20);
    // Fatal, because the check for "None" after reopening only means something if another genre
    // was really selected here.
    ASSERT_EQ (page.getSelectedGenre(), "Techno");
    EXPECT_EQ ((int) readConfigJson()["ui"]["ai2Boldness"], 80);

    // A new window, and a new store read from the saved file.
    panel.reset();
    // Dropping the store as well as the panel forces the values to come from the file rather than
    // from memory. References to the old page are invalid once the panel is reset, so only the
    // reopened page is used from here.
    SettingsManager::resetInstanceForTesting();
    auto& reopened = makeAiPage();
    EXPECT_EQ (reopened.getBoldnessSlider().getValue(), 80.0);
    EXPECT_EQ (reopened.getCountSelector().getCount(), 5);
    // The prompt text and the genre belong to one window and start afresh, unlike the boldness and
    // the count.
    EXPECT_TRUE (reopened.getPromptEditor().isEmpty());
    EXPECT_EQ (reopened.getSelectedGenre(), "None");
}

TEST_F (AiTabControlsTest, layout_followsTestModeAndSharesTheRowWidths)
{
    // Five ideas on a page 400 wide: (376 - 16) / 5 = 72 each.
    juce::Array<juce::var> ideas;
    for (auto* label : { "A", "B", "C", "D", "E" })
    {
        auto* idea = new juce::DynamicObject();
        idea->setProperty ("label", label);
        idea->setProperty ("prompt", juce::String ("idea ") + label);
        ideas.add (juce::var (idea));
    }
    auto& settings = SettingsManager::getInstance();
    // Saving first puts the store's current state on disk, so the edit below changes one property
    // of a complete file. The store then has to load it again before the page is made, or the
    // buttons would not come from these five ideas.
    settings.save();
    auto json = readConfigJson();
    // The var and the pointer refer to the same object, so setting the property here changes the
    // json that is written back.
    json.getDynamicObject()->setProperty ("ai2QuickIdeas", ideas);
    writeConfig (juce::JSON::toString (json));
    settings.load();

    // The page as tall as its two genre rows need, scrolled to its end so that its action row
    // sits where the layout puts it.
    auto& page = makeAiPage();
    // The extra 30 is the second genre row: a chip height of 26 and a gap of 4.
    page.setSize (400, AiTab::minimumHeight + 30);
    if (auto* viewport = page.findParentComponentOfClass<juce::Viewport>())
        viewport->setViewPosition (0, page.getHeight());
    ASSERT_EQ (page.getQuickIdeaButtons().size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (page.getQuickIdeaButtons()[i]->getBounds(), juce::Rectangle<int> (12 + i * 76, 142, 72, 26)) << i;

    EXPECT_FALSE (page.getPromptButton().isVisible());
    EXPECT_FALSE (page.getBypassButton().isVisible());
    // The seven genres need two rows of four at this width ((376 - 12) / 4 = 91 each; seven of 50
    // would cut "Techno" and "Hip-Hop"), which moves the rest 30 down.
    const auto& genres = page.getGenreChips();
    EXPECT_EQ (genres[0]->getBounds(), juce::Rectangle<int> (12, 194, 91, 26));
    EXPECT_EQ (genres[4]->getBounds(), juce::Rectangle<int> (12, 224, 91, 26));
    // The seventh chip is in column 2 of the second row: x is 12 + 2 × (91 + 4) = 202, and y is
    // 194 + 30 = 224.
    EXPECT_EQ (genres[6]->getBounds(), juce::Rectangle<int> (202, 224, 91, 26));
    // Generate begins 8 after the count selector (12 + 76 + 8 = 96) and runs to the right margin
    // at 388. Both are centred on y 329: 311 + 18 and 304 + 25.
    EXPECT_EQ (page.getGenerateButton().getBounds(), juce::Rectangle<int> (96, 311, 292, 36));
    EXPECT_EQ (page.getCountSelector().getBounds(), juce::Rectangle<int> (12, 304, 76, 50));
    EXPECT_EQ (page.getMinimumHeightFor (400), AiTab::minimumHeight + 30);
    // The editor ends at 362, and after a gap of 4 the 22-wide Inspire button fills the row up to
    // 388.
    EXPECT_EQ (page.getPromptEditor().getBounds(), juce::Rectangle<int> (12, 56, 350, 60));
    EXPECT_EQ (page.getInspireButton().getBounds(), juce::Rectangle<int> (366, 96, 22, 18));

    // Test mode shows its two buttons at the next layout pass; Generate gives them room.
    setTestControls (true);
    // Changing the setting does not lay out the page, so the pass is run by hand.
    page.resized();
    EXPECT_TRUE (page.getPromptButton().isVisible());
    EXPECT_TRUE (page.getBypassButton().isVisible());
    // The row is filled from the right: 318 + 70 = 388, then a gap of 4 before the prompt button's
    // end at 314. Generate stops at 236, 8 before that button starts.
    EXPECT_EQ (page.getBypassButton().getBounds(), juce::Rectangle<int> (318, 311, 70, 36));
    EXPECT_EQ (page.getPromptButton().getBounds(), juce::Rectangle<int> (244, 311, 70, 36));
    EXPECT_EQ (page.getGenerateButton().getBounds(), juce::Rectangle<int> (96, 311, 140, 36));
}

TEST_F (AiTabControlsTest, providerChoice_prefersTheEnabledDefaultElseTheFirstEnabled)
{
    const struct
    {
        const char* name;
        bool defaultEnabled;
        const char* expected;
    } cases[] = {
        { "default enabled", true, "cccccccccccccccccccccccccccccccc" },
        { "default disabled", false, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartWithFreshSettings();
        // Entries already in the fresh store would otherwise compete to be the first enabled one.
        removeAllProviders();
        auto& settings = SettingsManager::getInstance();
        juce::String error;
        // The first entry is disabled, so taking the first in the list, enabled or not, gives a
        // wrong answer in both cases.
        ASSERT_TRUE (settings.addProvider ({ "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Off", "openai-compatible", "http://127.0.0.1:9/v1", "m", "", false }, error));
        ASSERT_TRUE (settings.addProvider ({ "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "First", "openai-compatible", "http://127.0.0.1:9/v1", "m", "", true }, error));
        // The default is added last. When it is enabled it must win over the earlier "First"; when
        // it is disabled, the choice falls back to "First" even though the default id still points
        // here.
        ASSERT_TRUE (settings.addProvider ({ "cccccccccccccccccccccccccccccccc", "Default", "gemini", "", "m", "", c.defaultEnabled }, error));
        settings.setDefaultProviderId ("cccccccccccccccccccccccccccccccc");
        settings.save();

        auto& page = makeAiPage();
        EXPECT_EQ (page.getSelectedProviderId(), c.expected);
    }
}

TEST_F (AiTabControlsTest, help_coversThePageAndPromptWithoutShiftDoesNothing)
{
    setTestControls (true);
    // A take is loaded so that the viewer's absence at the end cannot be put down to having no
    // input notes.
    giveTake();
    auto& page = makeAiPage();

    page.getHelpButton().triggerClick();
    runMessageLoopFor (20);
    auto& overlay = page.getHelpOverlay();
    // The overlay is a child of the page and fills its local bounds, so it covers the page and not
    // the rest of the panel.
    EXPECT_EQ (overlay.getParentComponent(), &page);
    EXPECT_EQ (overlay.getBounds(), page.getLocalBounds());
    EXPECT_TRUE (overlay.getHelpText().startsWith ("AI/LLM Generation Help\n\nCONFIGURATION:\n"));
    EXPECT_TRUE (overlay.getHelpText().endsWith ("your source notes, prompt text, and the LLM model used."));

    // JUCE keeps the current modifiers in one static value for the whole process, and a triggered
    // click reads it. Clearing it keeps a Shift left over from elsewhere from changing what this
    // click does.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    page.getPromptButton().triggerClick();
    runMessageLoopFor (20);
    // Without Shift the click must not even create the viewer, so the pointer is still null after
    // the loop has delivered it.
    EXPECT_EQ (page.getPromptViewer(), nullptr);
}
