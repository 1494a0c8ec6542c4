/*
 * Builds the page on which the user writes a prompt, picks a genre, a boldness and a variation
 * count, and starts a generation. The prompt editor is the common target: quick ideas append to
 * its text, while the inspire and history buttons replace it. Boldness and count go to the
 * settings as soon as they change; the genre is kept in a member from which the chips take their
 * look. Layout hands out the height from top to bottom, and getMinimumHeightFor counts button rows
 * with the same helper, so the two must use the same margins.
 */
#include "ui/ai/AiTab.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/PianoRoll.h"

#include <random>

namespace
{
    const juce::String helpText (
        "AI/LLM Generation Help\n\nCONFIGURATION:\n- Set up LLM providers in Settings > Configure\n"
        "- Select which LLM to use from the dropdown\n\nCREATING VARIATIONS:\n1. Record or load MIDI input\n"
        "2. Enter a prompt describing what you want\n3. Use Quick Ideas buttons to add common transformations\n"
        "4. Click 'Inspire Me' (wand icon) for random creative prompts\n\nGENRE & CREATIVITY:\n"
        "- Select a genre to influence the output style\n- Adjust 'How different?' slider for variation intensity\n\n"
        "NOTE: AI results are non-deterministic. The same prompt\nmay produce different outputs each time. Results depend on\n"
        "your source notes, prompt text, and the LLM model used.");

    // Each name is both the chip's text and the value stored in selectedGenre, and
    // updateGenreChips finds the chosen chip by comparing the two. Names must therefore stay
    // distinct.
    const char* const genreNames[] = { "None", "House", "Techno", "Hip-Hop", "Pop", "R&B", "Trance" };

    constexpr juce::uint32 iconGrey = 0xffd3d3d3;

    // The circle spans 2 to 16, so its centre is (9, 9), which is also where the strokes from 6 to
    // 12 cross. Each startNewSubPath lifts the pen; without it the strokes would be joined by
    // extra lines.
    juce::Path makeClearIcon()
    {
        juce::Path p;
        p.addEllipse (2.0f, 2.0f, 14.0f, 14.0f);
        p.startNewSubPath (6.0f, 6.0f);
        p.lineTo (12.0f, 12.0f);
        p.startNewSubPath (12.0f, 6.0f);
        p.lineTo (6.0f, 12.0f);
        return p;
    }

    juce::Path makeWandIcon()
    {
        juce::Path p;
        // The wand, then a star of four rays at its tip.
        p.startNewSubPath (3.0f, 16.0f);
        p.lineTo (11.0f, 8.0f);
        p.startNewSubPath (13.0f, 2.0f);
        p.lineTo (13.0f, 6.0f);
        p.startNewSubPath (11.0f, 4.0f);
        p.lineTo (15.0f, 4.0f);
        p.startNewSubPath (16.0f, 9.0f);
        p.lineTo (16.0f, 11.0f);
        p.startNewSubPath (15.0f, 10.0f);
        p.lineTo (17.0f, 10.0f);
        return p;
    }

    // The fill is transparent so that only the outline shows; with an opaque fill the clear icon's
    // circle would become a solid disc. The grey is itself opaque, so alpha is the final opacity
    // of the stroke.
    std::unique_ptr<juce::Drawable> strokedIcon (const juce::Path& path, float alpha)
    {
        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (path);
        drawable->setFill (juce::Colours::transparentBlack);
        drawable->setStrokeFill (juce::Colour (iconGrey).withMultipliedAlpha (alpha));
        drawable->setStrokeType (juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return drawable;
    }

    /** The recent-prompts picture: a clock face with a hand and an arrow running back round it,
        drawn once into a 64 × 55 image. */
    juce::Image historyImage()
    {
        // A function-local static is initialised on the first call only. Later calls return the
        // same image, whose pixels JUCE shares by reference counting, so the three button states
        // do not each hold a copy.
        static const juce::Image image = [] {
            juce::Image im (juce::Image::ARGB, 64, 55, true);
            juce::Graphics g (im);
            g.setColour (juce::Colour (iconGrey));
            juce::Path arc;
            // Angles run clockwise from twelve o'clock. The start at -1.55π is 279 degrees before
            // the top, which is the same as 81 degrees after it, so the arc covers the right,
            // bottom and left and leaves its gap in the upper right.
            arc.addCentredArc (34.0f, 27.5f, 21.0f, 21.0f, 0.0f, -juce::MathConstants<float>::pi * 1.55f, 0.0f, true);
            g.strokePath (arc, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            juce::Path head;
            head.addTriangle (4.0f, 20.0f, 20.0f, 20.0f, 11.0f, 33.0f);
            g.fillPath (head);
            juce::Path hands;
            hands.startNewSubPath (34.0f, 14.0f);
            hands.lineTo (34.0f, 28.0f);
            hands.lineTo (44.0f, 34.0f);
            g.strokePath (hands, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            return im;
        }();
        return image;
    }

    std::unique_ptr<juce::Drawable> imageIcon (const juce::Image& image, float alpha)
    {
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (image);
        drawable->setOpacity (alpha);
        return drawable;
    }

    // Calls make once per button state, with rising opacity as the only difference between normal,
    // hover and pressed. DrawableButton copies the drawables it is given, so the local ones may be
    // destroyed when this returns.
    void setUpIconButton (juce::DrawableButton& button, const std::function<std::unique_ptr<juce::Drawable> (float)>& make)
    {
        const auto normal = make (0.6f);
        const auto over = make (0.8f);
        const auto down = make (1.0f);
        button.setImages (normal.get(), over.get(), down.get());
        button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    }

    // Shared by the row counting, the height sum and the placing of buttons. All three have to
    // agree, or the height reserved for a group would not match what its buttons occupy.
    constexpr int buttonRowHeight = 26, buttonGap = 4;

    /** How many rows of equal buttons 4 apart across w the buttons need so that each shows its
        text whole: the window's look draws it at 13 points between rounded ends that take half
        the height, or a quarter of the width, each. */
    int rowsFor (const juce::OwnedArray<juce::TextButton>& buttons, int w)
    {
        const auto n = buttons.size();
        float widest = 0.0f;
        for (auto* button : buttons)
            widest = juce::jmax (widest, juce::Font (13.0f).getStringWidthFloat (button->getButtonText()));

        // Tries the fewest rows first. Seven buttons across 300 with a widest text of 50: one row
        // gives 39 each and two rows give 72, which leaves 46 between the ends, too little; three
        // rows give 97 and leave 71, so the answer is 3.
        for (int rows = 1; rows < n; ++rows)
        {
            const auto perRow = (n + rows - 1) / rows;
            const auto each = (w - buttonGap * (perRow - 1)) / perRow;
            if ((float) (each - 2 * juce::jmin (buttonRowHeight / 2, each / 4)) >= widest + 1.0f)
                return rows;
        }
        // Reached when no smaller count fits, giving one button per row even if its text is still
        // too wide. A single button gets one row, and so does an empty group, which therefore
        // still takes up the height of a row.
        return juce::jmax (1, n);
    }

    // Gaps lie only between rows: one row is 26 high, two are 56 and three are 86.
    int heightOfRows (int rows) { return rows * buttonRowHeight + (rows - 1) * buttonGap; }

    /** Equal widths for the buttons 4 apart across w, from x, in `rows` rows of as many each
        (the last may hold fewer), within the height h. */
    void layOutRows (const juce::OwnedArray<juce::TextButton>& buttons, int x, int y, int w, int h, int rows)
    {
        const auto n = buttons.size();
        // With no buttons perRow would be 0, and the width calculation below would divide by it.
        if (n == 0)
            return;
        // Rounds up, so that the last row is the one that may be short: 7 buttons in 2 rows give 4
        // and 3. Across 300 each is then 72 wide, and button 5 lands in column 1 of the second
        // row, at x + 76 and y + 30.
        const auto perRow = (n + rows - 1) / rows;
        const auto each = juce::jmax (0, (w - buttonGap * (perRow - 1)) / perRow);
        for (int i = 0; i < n; ++i)
        {
            const auto top = y + (i / perRow) * (buttonRowHeight + buttonGap);
            // A row that crosses the bottom edge is cut to what remains, and one that starts below
            // it gets height 0 instead of a negative height.
            buttons[i]->setBounds (x + (i % perRow) * (each + buttonGap), top, each,
                                   juce::jmax (0, juce::jmin (buttonRowHeight, y + h - top)));
        }
    }
}

//==============================================================================
AiTab::AI2CountChipButton::AI2CountChipButton (int n) : number (n) {}

void AiTab::AI2CountChipButton::setSelected (bool shouldBeSelected)
{
    // setCount calls this on every chip, so the early return limits repainting to the chips whose
    // state really changes.
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void AiTab::AI2CountChipButton::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);

    if (selected)
    {
        g.setColour (juce::Colour (0xff3d85c6));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colours::white);
    }
    else
    {
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colour (0xff3a3a3a));
        // A line is drawn centred on its path, so the half-pixel inset keeps the 1-pixel border
        // inside the filled shape.
        g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
        g.setColour (juce::Colour (0xffe8e8e8));
    }

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (juce::String (number), getLocalBounds(), juce::Justification::centred);
}

void AiTab::AI2CountChipButton::mouseDown (const juce::MouseEvent&)
{
    // Acts on the press, not on the release. The test is needed because calling an empty
    // std::function throws.
    if (onClick)
        onClick();
}

AiTab::AI2VariationCountSelector::AI2VariationCountSelector()
{
    for (int n = 1; n <= 6; ++n)
    {
        auto* chip = chips.add (std::make_unique<AI2CountChipButton> (n));
        // n is captured by value, so each chip keeps its own number after the loop has moved on.
        chip->onClick = [this, n] { setCount (n); };
        addAndMakeVisible (chip);
    }
    chips[0]->setSelected (true);
}

// Values outside 1 to 6 are clamped, so 0 selects 1 and 9 selects 6. onChange is called even if
// the count stays the same, and for calls from code as well as clicks, so an initial value has to
// be set before onChange is assigned.
void AiTab::AI2VariationCountSelector::setCount (int n)
{
    count = juce::jlimit (1, 6, n);
    for (auto* chip : chips)
        chip->setSelected (chip->getNumber() == count);
    if (onChange)
        onChange (count);
}

void AiTab::AI2VariationCountSelector::resized()
{
    // Three chips to a row, 24 square with gaps of 2. Six chips therefore take 2 × 26 + 24 = 76
    // across and 26 + 24 = 50 down, the size AiTab::resized gives the selector.
    for (int i = 0; i < chips.size(); ++i)
        chips[i]->setBounds ((i % 3) * 26, (i / 3) * 26, 24, 24);
}

//==============================================================================
AiTab::AiTab (MelvantaAudioProcessor& p, PianoRoll& roll)
    : processor (p), inputRoll (roll)
{
    auto& settings = SettingsManager::getInstance();

    showMessage = [this] (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon) {
        showAsyncMessage (*this, title, message, icon);
    };

    // The unbroken text is kept apart from the label, because showInputInfo breaks it afresh for
    // every new label width.
    inputInfoText = "Input: -- (record or load MIDI)";
    inputInfo.setText (inputInfoText, juce::dontSendNotification);
    inputInfo.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
    inputInfo.setFont (juce::Font (11.0f));
    inputInfo.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (inputInfo);

    helpButton.setTooltip ("Show AI/LLM help");
    helpButton.onClick = [this] { showAiHelp(); };
    addAndMakeVisible (helpButton);

    // The plain String constructor expects ASCII, so the multi-byte sign has to go through
    // fromUTF8. The space after the last escape also ends it; a hex digit there would be read as
    // part of the escape.
    experimentalLabel.setText (juce::String::fromUTF8 ("\xe2\x9a\xa0 Experimental - Results vary by LLM"), juce::dontSendNotification);
    experimentalLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff8c00).withAlpha (0.8f));
    experimentalLabel.setFont (juce::Font (11.0f, juce::Font::italic));
    experimentalLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (experimentalLabel);

    promptEditor.setName ("prompt");
    promptEditor.setMultiLine (true, true);
    promptEditor.setReturnKeyStartsNewLine (true);
    promptEditor.setScrollbarsShown (true);
    promptEditor.setTextToShowWhenEmpty ("What do you want? (e.g., 'Add funky chords underneath')", juce::Colour (0xff888888));
    promptEditor.setTooltip ("Describe what you want the AI to create");
    addAndMakeVisible (promptEditor);

    buildIconButtons();

    quickIdeasLabel.setText ("Add quick ideas to prompt", juce::dontSendNotification);
    quickIdeasLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5a5a5a));
    quickIdeasLabel.setFont (juce::Font (11.0f));
    addAndMakeVisible (quickIdeasLabel);
    setupQuickIdeaButtons();

    genreLabel.setText ("Select genre", juce::dontSendNotification);
    genreLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5a5a5a));
    genreLabel.setFont (juce::Font (11.0f));
    addAndMakeVisible (genreLabel);

    for (auto* name : genreNames)
    {
        auto* chip = genreChips.add (std::make_unique<juce::TextButton> (name));
        chip->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe0e0e0));
        // The chips hold no selection of their own. A click changes the one string, and
        // updateGenreChips derives every chip's state from it, so choosing one chip also clears
        // the previous one.
        chip->onClick = [this, text = juce::String (name)] {
            selectedGenre = text;
            updateGenreChips();
        };
        addAndMakeVisible (chip);
    }
    updateGenreChips();

    boldnessSlider.setRange (0.0, 100.0, 1.0);
    // Set without notification and before onValueChange is assigned, so that opening the page does
    // not write the settings.
    boldnessSlider.setValue (settings.getAi2Boldness(), juce::dontSendNotification);
    boldnessSlider.setTooltip ("How different from the original (Subtle to Bold)");
    boldnessSlider.onValueChange = [this] {
        auto& s = SettingsManager::getInstance();
        // The slider moves in steps of 1 from 0 to 100, so the cast to int drops no fraction.
        s.setAi2Boldness ((int) boldnessSlider.getValue());
        s.save();
    };
    addAndMakeVisible (boldnessSlider);

    boldnessLabel.setText ("How different?", juce::dontSendNotification);
    boldnessLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
    addAndMakeVisible (boldnessLabel);

    // The stored count is shown as it is, clamped; only a click writes it back.
    countSelector.setCount (settings.getAlgorithmInt ("ai2", "variationCount", 1));
    // Assigned after the setCount call above, which would otherwise run it and save the settings
    // during construction.
    countSelector.onChange = [] (int count) {
        auto& s = SettingsManager::getInstance();
        s.setAlgorithmInt ("ai2", "variationCount", count);
        s.save();
    };
    addAndMakeVisible (countSelector);

    generateButton.setTooltip ("Generate with AI");
    generateButton.onClick = [this] { onAI2GenerateClicked(); };
    addAndMakeVisible (generateButton);

    promptButton.setTooltip ("Show the full AI prompt");
    promptButton.onClick = [this] {
        // A plain click does nothing; Shift has to be held when the click is handled.
        if (juce::ModifierKeys::currentModifiers.isShiftDown())
            onAI2ShowPromptClicked();
    };
    // Added without being made visible, as is the bypass button. Both are shown or hidden by
    // resized, according to the test-controls setting.
    addChildComponent (promptButton);

    bypassButton.setTooltip ("Bypass LLM - apply post-processing to input MIDI directly");
    bypassButton.onClick = [this] { onPassthroughClicked(); };
    addChildComponent (bypassButton);
    // The row receives all four components, including the two that may be hidden; resized calls
    // rowLaidOut once their bounds are set.
    actionRow.setComponents ({ &countSelector, &generateButton, &promptButton, &bypassButton });

    PluginLogger::getInstance().debug ("LeftPanel: AI 2 tab initialized");

    refreshProviderCombo();
}

AiTab::~AiTab()
{
    // The viewer goes with the page that opened it.
    if (auto* viewer = promptViewer.getComponent())
        delete viewer;
}

void AiTab::buildIconButtons()
{
    // The factory takes the opacity as its argument because setUpIconButton needs the same picture
    // three times at different strengths.
    setUpIconButton (clearButton, [] (float a) { return strokedIcon (makeClearIcon(), a); });
    clearButton.setTooltip ("Clear prompt");
    clearButton.onClick = [this] { promptEditor.clear(); };
    addAndMakeVisible (clearButton);

    setUpIconButton (historyButton, [] (float a) { return imageIcon (historyImage(), a); });
    historyButton.setTooltip ("Recent prompts");
    historyButton.onClick = [this] { onAI2HistoryClicked(); };
    addAndMakeVisible (historyButton);

    setUpIconButton (inspireButton, [] (float a) { return strokedIcon (makeWandIcon(), a); });
    inspireButton.setTooltip ("Generate random creative prompt");
    inspireButton.onClick = [this] { onInspireMeClicked(); };
    addAndMakeVisible (inspireButton);
}

void AiTab::showAsyncMessage (juce::Component& panel, const juce::String& title, const juce::String& message,
                              juce::MessageBoxIconType iconType)
{
    MessageOverlay::Message box;
    box.icon = iconType;
    box.title = title;
    box.text = message;
    MessageOverlay::show (panel, std::move (box));
}

//==============================================================================
void AiTab::setInputInfo (const juce::String& text)
{
    inputInfoText = text;
    showInputInfo();
}

// Reads the label's current width, so it has to run again after each change of the label's bounds,
// as resized does. It starts from inputInfoText and not from the label's text, which may already
// contain breaks.
void AiTab::showInputInfo()
{
    // Each line breaks only between its " - " parts, so that a number stays beside its unit.
    const auto width = (float) inputInfo.getBorderSize().subtractedFrom (inputInfo.getLocalBounds()).getWidth();
    const auto font = inputInfo.getFont();
    const juce::String separator (" - ");

    juce::StringArray shown;
    for (const auto& line : juce::StringArray::fromLines (inputInfoText))
    {
        juce::String current;
        auto rest = line;
        while (rest.isNotEmpty())
        {
            // Cuts off one part per pass. If only the first two parts of "Input: 12 notes - 4 bars
            // - 120 BPM" fit, the result is "Input: 12 notes - 4 bars -" above "120 BPM".
            const auto at = rest.indexOf (separator);
            const auto part = at < 0 ? rest : rest.substring (0, at);
            rest = at < 0 ? juce::String() : rest.substring (at + separator.length());

            const auto joined = current.isEmpty() ? part : current + separator + part;
            // A line that is still empty takes its part whatever the width, so an overlong part
            // stands alone and is not split. Before the first layout the width is not positive,
            // and no breaks are made.
            if (current.isNotEmpty() && width > 0.0f && font.getStringWidthFloat (joined) > width)
            {
                shown.add (current + " -");
                current = part;
            }
            else
            {
                current = joined;
            }
        }
        // Adds the last, unfinished line. An empty source line skips the loop and is added as it
        // is, so blank lines survive.
        shown.add (current);
    }
    inputInfo.setText (shown.joinIntoString ("\n"), juce::dontSendNotification);
}

void AiTab::setGenerateStatus (const juce::String& status)
{
    // An empty status brings back the normal caption, which is how a caller ends a progress
    // display.
    generateButton.setText (status.isEmpty() ? juce::String ("Generate") : status);
    generateButton.repaint();
}

void AiTab::setupQuickIdeaButtons()
{
    // The function can run again, so the old buttons leave the page before the array deletes them.
    // The new ones have no bounds until the next resized, which also has to count their rows anew.
    for (auto* button : quickIdeaButtons)
        removeChildComponent (button);
    quickIdeaButtons.clear();

    for (const auto& [label, prompt] : SettingsManager::getInstance().getAi2QuickIdeas())
    {
        auto* button = quickIdeaButtons.add (std::make_unique<juce::TextButton> (label));
        button->setTooltip (prompt);
        // The init capture copies the prompt into the handler, because the loop's binding is gone
        // by the time the button is clicked.
        button->onClick = [this, idea = prompt] { appendQuickIdeaToPrompt (idea); };
        addAndMakeVisible (button);
    }

    PluginLogger::getInstance().debug ("LeftPanel: Set up " + juce::String (quickIdeaButtons.size()) + " quick idea buttons");
}

void AiTab::appendQuickIdeaToPrompt (const juce::String& ideaPrompt)
{
    // Trimming makes a prompt of blanks count as empty, so no leading comma appears. "add bass "
    // followed by the idea "more swing" becomes "add bass, more swing".
    const auto t = promptEditor.getText().trim();
    promptEditor.setText (t.isNotEmpty() ? t + ", " + ideaPrompt : ideaPrompt, true);
    promptEditor.moveCaretToEnd();
}

void AiTab::updateGenreChips()
{
    for (auto* chip : genreChips)
    {
        const auto selected = chip->getButtonText() == selectedGenre;
        // The toggle state decides whether a TextButton draws with its on or its off colours, so
        // it has to change together with the colours below. Without a notification, setting it
        // does not act as a click.
        chip->setToggleState (selected, juce::dontSendNotification);

        if (selected)
        {
            chip->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3d3d3d));
            // The alpha of 0x4c is about 30 percent, so the orange only tints what lies behind the
            // chip.
            chip->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x4cff8c00));
            chip->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
        }
        else
        {
            chip->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2a));
            chip->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2a2a2a));
            chip->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe0e0e0));
        }
        chip->repaint();
    }
}

// The default provider wins if it is enabled, otherwise the first enabled one in list order. With
// A disabled and B and C enabled, a default of C selects C and a default of A selects B. If none
// is enabled, the earlier selection stays as it was.
void AiTab::refreshProviderCombo()
{
    auto& settings = SettingsManager::getInstance();
    const auto providers = settings.getProviders();
    const auto defaultId = settings.getDefaultProviderId();

    juce::String firstEnabled;
    for (const auto& entry : providers)
    {
        if (! entry.enabled)
            continue;
        if (entry.id == defaultId)
        {
            selectedProviderId = defaultId;
            return;
        }
        if (firstEnabled.isEmpty())
            firstEnabled = entry.id;
    }

    if (firstEnabled.isNotEmpty())
        selectedProviderId = firstEnabled;
}

//==============================================================================
const juce::StringArray& AiTab::getInspireTasks()
{
    // Built on the first call and kept, so the returned reference stays valid. These phrases open
    // the sentence and start with a capital; the moods and modifiers follow a comma and do not. 35
    // tasks, 30 moods and 25 modifiers give 26250 combinations.
    static const juce::StringArray tasks {
        "Create a counter-melody that complements the harmony",
        "Write arpeggiated patterns with slight rhythmic variation each cycle",
        "Add a walking bassline underneath",
        "Harmonize in thirds and sixths",
        "Create a call-and-response pattern between high and low register",
        "Add syncopated eighth-note accents on the offbeats",
        "Build an ostinato pattern that repeats with subtle changes",
        "Create broken chord patterns",
        "Add chromatic passing tones between the main notes",
        "Write a melody that ascends in the first half and descends in the second",
        "Double the rhythm with octave jumps",
        "Add anticipations and ghost notes",
        "Create a sequence pattern that moves stepwise",
        "Transform into block chords with rhythmic movement",
        "Add melodic ornaments and grace notes",
        "Create a pedal tone pattern underneath the harmony",
        "Write a melody using the Dorian mode",
        "Add staccato rhythmic accents",
        "Create parallel motion in two voices",
        "Transform into a legato flowing line",
        "Add rhythmic displacement by shifting notes off the beat",
        "Create an echo effect between registers",
        "Write a simple and memorable hook",
        "Add suspended chords that resolve",
        "Create dotted-quarter rhythms with syncopation",
        "Transform into a sparse, breathing melody",
        "Add neighbor tones and mordents",
        "Create a catchy riff that loops well",
        "Write a descending bassline pattern",
        "Add off-beat chord stabs",
        "Create a polyrhythmic texture",
        "Transform using modal interchange chords",
        "Write an ascending arpeggio pattern",
        "Add rhythmic fills between phrases",
        "Create a pentatonic melody over the chords",
    };
    return tasks;
}

const juce::StringArray& AiTab::getInspireMoods()
{
    static const juce::StringArray moods {
        "dreamy and floaty",
        "energetic and punchy",
        "melancholic and introspective",
        "playful and bouncy",
        "dark and mysterious",
        "uplifting and bright",
        "tense and suspenseful",
        "relaxed and laid-back",
        "aggressive and driving",
        "ethereal and atmospheric",
        "groovy and danceable",
        "nostalgic and warm",
        "epic and cinematic",
        "intimate and delicate",
        "powerful and anthemic",
        "hypnotic and repetitive",
        "triumphant and soaring",
        "bittersweet and emotional",
        "funky with attitude",
        "jazzy and sophisticated",
        "euphoric and festival-ready",
        "meditative and calm",
        "dramatic and intense",
        "whimsical and quirky",
        "hopeful and optimistic",
        "urgent and restless",
        "serene and peaceful",
        "sultry and smooth",
        "raw and gritty",
        "majestic and grand",
    };
    return moods;
}

const juce::StringArray& AiTab::getInspireModifiers()
{
    static const juce::StringArray modifiers {
        "keep it simple and memorable",
        "with dense layered voicings",
        "using primarily eighth notes",
        "with intricate 16th-note patterns",
        "few but impactful notes with space",
        "with a straight driving feel",
        "using syncopated 16th notes",
        "with open voicings and breathing room",
        "gradually building in intensity",
        "with a steady pulse underneath",
        "using dotted rhythms",
        "with unpredictable timing",
        "tightly interlocked with the input",
        "loosely flowing and free",
        "repetitive but evolving over time",
        "with polyrhythmic accents",
        "using triplet subdivisions",
        "with a minimalist approach",
        "leaving space for vocals",
        "using swing feel",
        "with staccato articulation throughout",
        "building to a climax at the end",
        "with call and response phrasing",
        "using mostly quarter notes and halves",
        "with ghost notes and subtle dynamics",
    };
    return modifiers;
}

void AiTab::onInspireMeClicked()
{
    // A new generator is made for each click and seeded from the high-resolution clock, so the
    // choices are not repeatable from one session to the next.
    std::mt19937 random ((std::mt19937::result_type) juce::Time::getHighResolutionTicks());
    const auto pick = [&random] (const juce::StringArray& list) {
        // Both bounds are inclusive, hence size - 1. An empty list would make the range invalid,
        // so each list needs at least one entry.
        std::uniform_int_distribution<int> index (0, list.size() - 1);
        return list[index (random)];
    };

    const auto task = pick (getInspireTasks());
    const auto mood = pick (getInspireMoods());
    const auto modifier = pick (getInspireModifiers());
    const auto sentence = task + ", " + mood + ", " + modifier;

    promptEditor.setText (sentence, true);
    promptEditor.moveCaretToEnd();
    PluginLogger::getInstance().debug ("LeftPanel: Inspire Me prompt: " + sentence);
}

//==============================================================================
juce::String AiTab::historyMenuText (const juce::String& prompt)
{
    // No entry exceeds 60 characters: 60 are shown whole, while 61 become the first 57 and three
    // dots.
    return prompt.length() <= 60 ? prompt : prompt.substring (0, 57) + "...";
}

juce::StringArray AiTab::getHistoryMenuPrompts() const
{
    return SettingsManager::getInstance().getRecentAI2Prompts();
}

void AiTab::applyHistoryChoice (int itemId)
{
    const auto prompts = getHistoryMenuPrompts();
    // Item ids start at 1, so id 1 is prompts[0]. JUCE reports 0 when the menu is dismissed, which
    // changes nothing here. The list is read again at this point, so the upper bound also covers
    // one that has become shorter since the menu opened.
    if (itemId >= 1 && itemId <= prompts.size())
        promptEditor.setText (prompts[itemId - 1], true);
}

void AiTab::onAI2HistoryClicked()
{
    PluginLogger::getInstance().debug ("LeftPanel::onAI2HistoryClicked - Showing history popup");

    const auto prompts = getHistoryMenuPrompts();
    if (prompts.isEmpty())
    {
        showMessage ("No History", "No recent prompts. Generate something first!", juce::MessageBoxIconType::InfoIcon);
        return;
    }

    juce::PopupMenu menu;
    for (int i = 0; i < prompts.size(); ++i)
        menu.addItem (i + 1, historyMenuText (prompts[i]));

    // The menu answers after this function has returned, and the page may have been deleted by
    // then. The SafePointer is null in that case and the choice is dropped.
    juce::Component::SafePointer<AiTab> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&historyButton), [safeThis] (int result) {
        if (auto* tab = safeThis.getComponent())
            tab->applyHistoryChoice (result);
    });
}

void AiTab::showAiHelp()
{
    helpOverlay.showFor (*this, helpButton, helpText);
}

//==============================================================================
int AiTab::getMinimumHeightFor (int width) const
{
    // Each second row of buttons adds its height to the page's.
    const auto w = juce::jmax (0, width - 24);
    // minimumHeight already includes one row for each of the two groups, so those are subtracted
    // again. Two rows of ideas and three of genres add 56 + 86 - 52 = 90.
    return minimumHeight + heightOfRows (rowsFor (quickIdeaButtons, w)) + heightOfRows (rowsFor (genreChips, w))
           - 2 * buttonRowHeight;
}

void AiTab::resized()
{
    const auto width = getWidth();
    const auto w = juce::jmax (0, width - 24);
    auto left = juce::jmax (0, getHeight() - 24);
    auto y = 12;

    // Hands out height until none is left, so sections near the bottom shrink to 0 first. At a
    // page height of 100 there are 76 to share: the top row gets 36, the gap 8, the prompt the
    // remaining 32 and everything later 0.
    const auto take = [&left] (int wanted) {
        const auto h = juce::jmin (left, wanted);
        left -= h;
        return h;
    };

    // Top row: input line, experimental note, help.
    const auto h0 = take (36);
    const auto right = 12 + w;
    helpButton.setBounds (right - 24, y, 24, h0);
    // Placed from the right edge, with the input line taking the rest. At a width of 400, help
    // starts at 364, the note at 180 and the input line gets 160.
    const auto experimentalX = right - 24 - 4 - 180;
    experimentalLabel.setBounds (experimentalX, y, 180, h0);
    inputInfo.setBounds (12, y, juce::jmax (0, experimentalX - 8 - 12), h0);
    // Has to follow setBounds, because the line breaks depend on the label's new width.
    showInputInfo();
    y += h0 + take (8);

    // Prompt row with the icon column.
    const auto hp = take (60);
    const auto columnX = right - 22;
    // Three icons of 18 at steps of 20 need 58 of the 60 available. If the prompt row is cut to
    // 32, the second keeps 12 and the third gets 0.
    clearButton.setBounds (columnX, y, 22, juce::jmin (hp, 18));
    historyButton.setBounds (columnX, y + 20, 22, juce::jmax (0, juce::jmin (hp - 20, 18)));
    inspireButton.setBounds (columnX, y + 40, 22, juce::jmax (0, juce::jmin (hp - 40, 18)));
    promptEditor.setBounds (12, y, juce::jmax (0, columnX - 4 - 12), hp);
    y += hp + take (8);

    const auto hq = take (16);
    quickIdeasLabel.setBounds (12, y, w, hq);
    y += hq + take (2);
    // Counted before the height is taken, because the number of rows decides how much to ask for.
    // The same count is then passed on for placing the buttons.
    const auto quickIdeaRows = rowsFor (quickIdeaButtons, w);
    const auto hb = take (heightOfRows (quickIdeaRows));
    layOutRows (quickIdeaButtons, 12, y, w, hb, quickIdeaRows);
    y += hb + take (8);

    const auto hg = take (16);
    genreLabel.setBounds (12, y, w, hg);
    y += hg + take (2);
    const auto genreRows = rowsFor (genreChips, w);
    const auto hc = take (heightOfRows (genreRows));
    layOutRows (genreChips, 12, y, w, hc, genreRows);
    y += hc + take (8);

    const auto hl = take (16);
    boldnessLabel.setBounds (12, y, w, hl);
    y += hl + take (2);
    const auto hs = take (20);
    boldnessSlider.setBounds (12, y, w, hs);
    y += hs + take (8);

    // Bottom row: count chips, Generate, and in test mode Prompt and Bypass LLM.
    const auto r = y;
    const auto selectorWidth = juce::jmin (w, 76);
    countSelector.setBounds (12, r, selectorWidth, 50);

    // Read at each layout, so a change of this setting shows only after the next resized.
    const auto testMode = SettingsManager::getInstance().getShowTestControls();
    promptButton.setVisible (testMode);
    bypassButton.setVisible (testMode);

    auto buttonsRight = right;
    if (testMode)
    {
        // The test buttons are placed from right to left, and buttonsRight moves to the edge left
        // for Generate. The offset of 7 centres their height of 36 on the 50 of the count chips.
        bypassButton.setBounds (buttonsRight - 70, r + 7, 70, 36);
        buttonsRight -= 70 + 4;
        promptButton.setBounds (buttonsRight - 70, r + 7, 70, 36);
        buttonsRight -= 70 + 8;
    }

    // Generate fills what remains. At a width of 400 it starts at 96 and is 292 wide, or 140 with
    // the test buttons shown.
    const auto generateX = 12 + selectorWidth + 8;
    generateButton.setBounds (generateX, r + 7, juce::jmax (0, buttonsRight - generateX), 36);
    actionRow.rowLaidOut();

    // The overlay covers the page only while it is a child of it, so its bounds are left alone at
    // other times.
    if (helpOverlay.getParentComponent() == this)
        helpOverlay.setBounds (getLocalBounds());
}

void AiTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}
