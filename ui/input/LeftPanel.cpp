/*
 * Builds and lays out the panel that holds the input controls and the input roll above five tabs
 * of generator pages. The constructor creates the controls, wraps each page in its own viewport,
 * restores a stopped take and only then registers callbacks with the processor and the recording
 * object; the destructor clears them again. Layout runs through resized, which reads the collapsed
 * flag, the recorder's state and the from-scratch overlay to decide what shows and where. Pages,
 * viewports, tabs and minimum heights are matched by index, so their order must agree.
 */
#include "ui/input/LeftPanel.h"

#include "UiInputBinaryData.h"
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "ui/common/PageScrolling.h"
#include "ui/common/Palette.h"

namespace
{
    constexpr juce::uint32 tabColour = 0xff242424;

    /** An embedded SVG drawn once into a 128-pixel image, shared through the image cache under
        the data's address. */
    juce::Image getEmbeddedIcon (const char* data, int size)
    {
        // The address works as a key because embedded data does not move while the module is
        // loaded.
        const auto key = (juce::int64) (juce::pointer_sized_int) data;
        auto image = juce::ImageCache::getFromHashCode (key);

        if (! image.isValid())
        {
            image = juce::Image (juce::Image::ARGB, 128, 128, true);
            // If the data cannot be parsed, the transparent image is cached all the same, so a
            // later call that finds it does not try to parse it again.
            if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
            {
                juce::Graphics g (image);
                drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
            }
            juce::ImageCache::addImageToCache (image, key);
        }

        return image;
    }

    std::unique_ptr<juce::Drawable> makeIconDrawable (const juce::Image& image, float opacity)
    {
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (image);
        drawable->setOpacity (opacity);
        return drawable;
    }
}

LeftPanel::LeftPanel (MelvantaAudioProcessor& p)
    : processor (p)
{
    setLookAndFeel (&lookAndFeel);

    // The order matters: the pages get a pointer or reference to the input roll set up first,
    // buildTabs takes the viewports that buildPages fills, and restoreRecordedInput writes to the
    // controls and starts the analysis.
    buildInputArea();
    buildPages();
    buildTabs();
    restoreRecordedInput();

    processor.setOnAutoRecordStateChanged ([this] (RecordState state) { onRecorderStateChanged ((int) state); });
    recording.transcriptionCompleteCallback = [this] (bool success) { onTranscriptionComplete (success); };
    recording.retranscriptionDoneCallback = [this] { onRetranscriptionDone(); };

    rebuildCollapseArrow();

    PluginLogger::getInstance().debug ("LeftPanel initialized with tabbed interface");
}

LeftPanel::~LeftPanel()
{
    // The timer and the tab bar's listener are stopped first, so that neither can call into a
    // panel that is half torn down.
    stopTimer();
    tabs.getTabbedButtonBar().removeChangeListener (this);

    // Nothing the processor calls later may reach this panel.
    processor.setOnAutoRecordStateChanged (nullptr);
    recording.transcriptionCompleteCallback = nullptr;
    recording.retranscriptionDoneCallback = nullptr;

    // JUCE requires that no component still uses a look and feel when that object is destroyed, so
    // the sliders let go of theirs here, as the panel does of its own below.
    for (auto* slider : { &sensitivitySlider, &averageLengthSlider, &minimumLengthSlider })
        slider->setLookAndFeel (nullptr);

    // Overlays go with the panel; the settings window stays open on its own.
    workflowHelp.reset();
    noteRangeOverlay.reset();
    scratchOverlay.reset();
    historyOverlay.reset();

    setLookAndFeel (nullptr);
}

//==============================================================================
void LeftPanel::buildInputArea()
{
    auto& settings = SettingsManager::getInstance();

    const auto autoRecord = settings.getAutoRecordOnPlay();
    autoRecordToggle.setState (autoRecord);
    processor.setAutoRecordOnPlay (autoRecord);
    autoRecordToggle.setTooltip ("Auto-start recording when DAW plays");
    // Attached after setState, so restoring the stored value cannot write it back. A later toggle
    // goes to two places: the processor, for immediate effect, and the settings, from which the
    // next panel reads it.
    autoRecordToggle.onToggle = [this] (bool state) {
        processor.setAutoRecordOnPlay (state);
        SettingsManager::getInstance().setAutoRecordOnPlay (state);
    };
    addAndMakeVisible (autoRecordToggle);

    autoRecordLabel.setText ("Auto-record when DAW plays", juce::dontSendNotification);
    autoRecordLabel.setFont (juce::Font (11.0f));
    autoRecordLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
    addAndMakeVisible (autoRecordLabel);

    recordButton.setTooltip ("Record MIDI input from your controller or DAW");
    recordButton.onClick = [this] (bool isRecording) { toggleRecording (isRecording); };
    addAndMakeVisible (recordButton);

    hintLabel.setText ("Record, transcribe, or generate", juce::dontSendNotification);
    hintLabel.setFont (juce::Font (14.0f));
    hintLabel.setColour (juce::Label::textColourId, Palette::accent());
    hintLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (hintLabel);

    // Inactive until there is input to play; restoreRecordedInput activates it when a stopped take
    // is found.
    playButton.setActive (false);
    playButton.setTooltip ("Play the input's loop region in time with the host");
    playButton.onClick = [this] { playInput(); };
    playButton.isPlaying = [this] {
        // An armed start counts as playing, so the button offers to cancel it.
        return processor.getRecMidiEngine().playing.load() || processor.isRecStartPending();
    };
    addAndMakeVisible (playButton);

    createButton.setTooltip ("Create chords from scratch");
    // A target height of 0 means that the overlay is still visible but already closing. A click
    // then opens it again; a click on a fully open or opening overlay closes it.
    createButton.onClick = [this] {
        showCreateFromScratch (scratchOverlay == nullptr || ! scratchOverlay->isVisible()
                               || scratchOverlay->getTargetHeight() == 0);
    };
    addAndMakeVisible (createButton);

    algorithmsButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xbc"))
                                    + " Algorithms  (Easy . Pro . AI . ChordFit . Band)");
    algorithmsButton.setTooltip ("Show algorithm tabs (closes Create from Scratch)");
    algorithmsButton.onClick = [this] { showCreateFromScratch (false); };
    // Added without being shown: resized makes it visible only while the overlay is open and
    // leaves enough room below it.
    addChildComponent (algorithmsButton);

    // The info line gets functions rather than values, so it can read the current state whenever
    // it needs it.
    infoLine.isTranscriptionRunning = [this] { return recording.isTranscriptionRunning(); };
    infoLine.readHostTempo = [this] { return processor.getHostTempo(); };
    infoLine.readTakeLengthMs = [this] { return takeLastEventMs(); };
    addAndMakeVisible (infoLine);

    sourceBadge.setFont (juce::Font (11.0f));
    sourceBadge.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (sourceBadge);
    hintLabel.setVisible (processor.getRecorder().getState() != RecordState::stopped);

    addAndMakeVisible (homeBadge);

    helpButton.setTooltip ("Show Melvanta help");
    helpButton.getProperties().set ("fontSize", 18.0);
    helpButton.onClick = [this] { showWorkflowHelp(); };
    addAndMakeVisible (helpButton);

    const auto gear = getEmbeddedIcon (UiInputBinaryData::gear_svg, UiInputBinaryData::gear_svgSize);
    // The three drawables show the same cached image and differ only in opacity. setImages makes
    // its own copies, so these locals may go out of scope at the end of this method.
    const auto normal = makeIconDrawable (gear, 0.6f);
    const auto over = makeIconDrawable (gear, 0.8f);
    const auto down = makeIconDrawable (gear, 1.0f);
    settingsButton.setImages (normal.get(), over.get(), down.get());
    settingsButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    settingsButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    settingsButton.setTooltip ("Open settings");
    settingsButton.onClick = [this] { openSettingsWindow(); };
    addAndMakeVisible (settingsButton);

    inputRoll.setProcessor (&processor);
    inputRoll.setOnLoopRegionChanged ([this] { onLoopRegionChanged(); });
    inputRoll.onChordDetectRequested = [this] { analyzeInput(); };
    inputRoll.onMidiFileLoaded = [this] (const juce::MidiBuffer& midi, const juce::String& name) {
        onMidiFileLoaded (midi, name);
    };
    inputRoll.onHistoryButtonClicked = [this] { showMidiHistory(); };
    addAndMakeVisible (inputRoll);

    testButton.setTooltip ("Load test MIDI patterns");
    testButton.onClick = [this] { showTestMidiMenu(); };
    // Starts hidden; resized shows it when the settings ask for test controls.
    addChildComponent (testButton);

    buildTranscriptionControls();

    // The delta is added without a limit here. resized brings the height back into range through
    // shareHeight before placing anything.
    rollSeparator.onDrag = [this] (int delta) {
        rollHeight += delta;
        resized();
    };
    addAndMakeVisible (rollSeparator);
    addAndMakeVisible (downArrow);
}

void LeftPanel::buildPages()
{
    auto& log = PluginLogger::getInstance();

    quickshotPanel = std::make_unique<QuickshotPanel> (&processor);
    quickshotPanel->inputRoll = &inputRoll;

    algorithmPanel = std::make_unique<AlgorithmPanel> (processor);
    algorithmPanel->inputRoll = &inputRoll;

    auto ai = std::make_unique<AiTab> (processor, inputRoll);
    ai->onInputInfoRefresh = [this] { updateInputInfo(); };
    // A plain pointer kept for layout and refreshes. The page itself will belong to its viewport,
    // unlike the other four, which are held by unique_ptr members.
    aiPage = ai.get();

    chordFitTab = std::make_unique<ChordFitTab> (processor);
    chordFitTab->inputRoll = &inputRoll;
    log.debug ("LeftPanel: ChordFit tab initialized");

    arrangerPanel = std::make_unique<ArrangerPanel> (processor);
    arrangerPanel->setInputRoll (&inputRoll);
    log.debug ("LeftPanel: Band tab initialized");

    // This order is the tab order: the viewport made for entry i is used for tab i in buildTabs
    // and for minimum height i in resized. ai.release() leaves the page without an owner until its
    // viewport takes it in the loop below.
    juce::Component* const pages[] = { quickshotPanel.get(), algorithmPanel.get(), ai.release(),
                                       chordFitTab.get(), arrangerPanel.get() };

    for (auto* page : pages)
    {
        auto* viewport = viewports.add (std::make_unique<juce::Viewport>());
        viewport->setScrollBarsShown (true, false);
        // The second argument tells the viewport to delete its page. It is true for the AI page
        // alone, as the others would otherwise be deleted twice.
        viewport->setViewedComponent (page, page == aiPage);
        letWheelScrollPage (*page);
    }
}

void LeftPanel::buildTabs()
{
    tabs.setTabBarDepth (30);
    tabs.getTabbedButtonBar().setMinimumTabScaleFactor (0.5);

    struct TabInfo
    {
        const char* name;
        const char* iconData;
        int iconSize;
    };
    const TabInfo infos[] = {
        { "Easy", UiInputBinaryData::icon_tab_easy_svg, UiInputBinaryData::icon_tab_easy_svgSize },
        { "Pro", UiInputBinaryData::icon_tab_pro_svg, UiInputBinaryData::icon_tab_pro_svgSize },
        { "AI", UiInputBinaryData::icon_tab_ai_svg, UiInputBinaryData::icon_tab_ai_svgSize },
        { "ChordFit", UiInputBinaryData::icon_tab_chordfit_svg, UiInputBinaryData::icon_tab_chordfit_svgSize },
        { "Band", UiInputBinaryData::icon_band_svg, UiInputBinaryData::icon_band_svgSize },
    };

    for (int i = 0; i < (int) std::size (infos); ++i)
    {
        // The final false leaves ownership of the viewport with the viewports array rather than
        // with the tab component.
        tabs.addTab (infos[i].name, juce::Colour (tabColour), viewports[i], false);

        auto icon = std::make_unique<juce::ImageComponent>();
        icon->setImage (getEmbeddedIcon (infos[i].iconData, infos[i].iconSize), juce::RectanglePlacement::centred);
        icon->setSize (18, 18);
        // Lets clicks on the icon reach the tab button underneath, so the icon area also switches
        // tabs.
        icon->setInterceptsMouseClicks (false, false);
        // The tab button takes ownership of the icon. It is released only when a button exists;
        // otherwise the unique_ptr deletes it.
        if (auto* button = tabs.getTabbedButtonBar().getTabButton (i))
            button->setExtraComponent (icon.release(), juce::TabBarButton::beforeText);
    }

    // Restoring the tab is not a change worth saving. The tab bar announces changes
    // asynchronously, so its pending announcement is delivered to nobody before we listen.
    auto& bar = tabs.getTabbedButtonBar();
    // The stored index may lie outside the tabs that exist: with five tabs, 7 becomes 4 and -1
    // becomes 0.
    tabs.setCurrentTabIndex (juce::jlimit (0, tabs.getNumTabs() - 1, SettingsManager::getInstance().getLastGenerationTab()));
    bar.dispatchPendingMessages();
    bar.addChangeListener (this);
    addAndMakeVisible (tabs);
}

void LeftPanel::restoreRecordedInput()
{
    auto& recorder = processor.getRecorder();

    // Only a finished take is restored. When the recorder is idle or recording, the roll, the info
    // line and the play button stay as buildInputArea left them.
    if (recorder.getState() != RecordState::stopped)
        return;

    const auto duration = processor.getRecordingDuration();
    inputRoll.setMidiData (copyTake(), processor.getPreparedSampleRate(), duration > 0.0 ? duration : -1.0,
                           recorder.getTempo());

    const auto storedStart = processor.getInputLoopStart();
    const auto storedEnd = processor.getInputLoopEnd();
    // Equal or reversed bounds count as no stored region, and the roll then keeps the region it
    // has after setMidiData. This has to follow setMidiData, so that the stored region is applied
    // to the restored take.
    if (storedStart < storedEnd)
        inputRoll.setLoopRegion (storedStart, storedEnd);

    infoLine.setTempo (recorder.getTempo());
    // The roll reports seconds and the info line takes milliseconds, so 2.5 seconds are passed as
    // 2500.
    infoLine.setFullLengthMs (inputRoll.getLengthSeconds() * 1000.0);
    infoLine.setLoopLengthMs (loopSeconds() * 1000.0);
    playButton.setActive (true);
    analyzeInput();

    PluginLogger::getInstance().info ("LeftPanel - Restored recorded MIDI from saved state");
}

//==============================================================================
void LeftPanel::setCollapsed (bool shouldBeCollapsed)
{
    // Without a change there is no new arrow and no callback, so a listener that calls back with
    // the same state ends here.
    if (shouldBeCollapsed == collapsed)
        return;

    collapsed = shouldBeCollapsed;
    rebuildCollapseArrow();

    // A collapsed panel has no room for the overlay; it closes rather than waiting hidden.
    if (collapsed && scratchOverlay != nullptr && scratchOverlay->isVisible())
        showCreateFromScratch (false);

    if (onCollapsedChanged)
        onCollapsedChanged (collapsed);

    // Called directly because JUCE calls resized only when the size changes, while the children
    // must be shown or hidden even if the listener leaves the size alone.
    resized();
}

void LeftPanel::rebuildCollapseArrow()
{
    // The arrow being replaced may be the one whose click got us here: it is kept until the next
    // rebuild, so that it is never deleted from inside its own click.
    if (retiredCollapseArrow != nullptr)
        retiredCollapseArrow.reset();

    if (collapseArrow != nullptr)
    {
        removeChildComponent (collapseArrow.get());
        // Moving the pointer keeps the old button alive, though no longer a child, until the click
        // that is being handled has returned.
        retiredCollapseArrow = std::move (collapseArrow);
    }

    // An arrow button's direction is fixed at construction, which is why a change of state needs a
    // new one. 0.0 points right, to expand, and 0.5 points left, to collapse.
    collapseArrow = std::make_unique<juce::ArrowButton> ("collapse", collapsed ? 0.0f : 0.5f, juce::Colour (0xff606060));
    collapseArrow->onClick = [this] { setCollapsed (! collapsed); };
    addAndMakeVisible (*collapseArrow);
    collapseArrow->setBounds (getWidth() - 16, getHeight() / 2 - 20, 16, 40);
}

//==============================================================================
LeftPanel::SharedHeights LeftPanel::shareHeight (int available, int storedRollHeight)
{
    const auto e = juce::jmax (0, available);

    // With room for both, the roll keeps its limits and the tabs at least 320 pixels. With less,
    // the two limits would cross, so both take their share of what there is.
    const auto roll = e >= minimumSharedHeight
                          ? juce::jlimit (minimumRollHeight, e - heightBelowRoll, storedRollHeight)
                          : e * minimumRollHeight / minimumSharedHeight;

    SharedHeights heights;
    // Each part takes at most what the parts before it have left, so the four heights are never
    // negative and add up to e. If 10 pixels remain after the roll, the separator gets 4, the
    // arrow 6 and the tabs 0.
    heights.roll = juce::jmin (e, roll);
    auto rest = e - heights.roll;
    heights.separator = juce::jmin (4, rest);
    rest -= heights.separator;
    heights.arrow = juce::jmin (24, rest);
    rest -= heights.arrow;
    heights.tabs = rest;
    return heights;
}

void LeftPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (collapseArrow != nullptr)
        collapseArrow->setBounds (w - 16, h / 2 - 20, 16, 40);

    if (collapsed)
    {
        // Everything but the arrow is hidden, since the arrow is the way back. The visibility set
        // further down in this method brings the children back after expanding.
        for (auto* child : getChildren())
            if (child != collapseArrow.get())
                child->setVisible (false);
        return;
    }

    const auto state = processor.getRecorder().getState();
    const auto overlayOpen = scratchOverlay != nullptr && scratchOverlay->isVisible();

    for (auto* c : std::initializer_list<juce::Component*> { &autoRecordToggle, &autoRecordLabel, &recordButton,
                                                             &playButton, &createButton, &infoLine, &inputRoll,
                                                             &helpButton, &settingsButton, &homeBadge })
        c->setVisible (true);

    for (auto* c : std::initializer_list<juce::Component*> { &rollSeparator, &downArrow, &tabs })
        c->setVisible (! overlayOpen);

    // Hidden while a take runs; otherwise each source decides (the from-scratch input hides it).
    if (state == RecordState::recording)
        sourceBadge.setVisible (false);
    hintLabel.setVisible (state == RecordState::idle);
    updateTranscriptionControlsVisibility();

    homeBadge.setBounds (2, 2, 24, 24);

    // The width between the side margins, 56 pixels less than the panel's and never below 0. A
    // panel 656 wide gives 600, one 40 wide gives 0.
    const auto c = juce::jmax (juce::jmax (w - 24, 0) - 32, 0);
    const auto e0 = juce::jmax (h - 32, 0);
    const auto t = juce::jmin (e0, topAreaHeight);
    const auto e = e0 - t;

    // Left column of the top area.
    const auto l = juce::jmin (c, 200);
    recordButton.setBounds (20, 30, 55, 55);
    playButton.setBounds (81, 30, 55, 55);
    createButton.setBounds (142, 30, 55, 55);
    sourceBadge.setBounds (78, 16, 60, 14);
    hintLabel.setBounds (24, 12, 220, 18);
    autoRecordToggle.setBounds (30, 89, 36, 18);
    autoRecordLabel.setBounds (70, 89, 160, 18);
    infoLine.setBounds (30, 109, 217, 16);

    // Right column, hugging the right edge.
    const auto r = juce::jmin (c - l, 200);
    // With c = 600, both columns are 200 wide and the right one starts at 16 + 200 + 200 = 416,
    // ending at 616, the right edge of the content. With c = 300 it shrinks to 100 and starts at
    // 216.
    const auto rightX = 16 + l + (c - l - r);
    // Starting at 4 with a height of t + 12, the column ends at 16 + t, exactly where the roll or
    // the overlay begins.
    auto column = juce::Rectangle<int> (rightX, 4, r, t + 12);
    auto buttonRow = column.removeFromTop (juce::jmin (26, t + 12));
    // Buttons are cut from the right edge inwards, so the order of these calls is their order on
    // screen: help outermost, then settings, then the test button if shown.
    helpButton.setBounds (buttonRow.removeFromRight (30));
    buttonRow.removeFromRight (4);
    settingsButton.setBounds (buttonRow.removeFromRight (30));

    const auto showTestControls = SettingsManager::getInstance().getShowTestControls();
    testButton.setVisible (showTestControls);
    if (showTestControls)
        testButton.setBounds (buttonRow.removeFromRight (50).reduced (2));

    layoutTranscriptionControls (column);

    const auto y0 = 16 + t;

    if (overlayOpen)
    {
        // The overlay takes the space of the tabs; the roll shares what is left.
        scratchOverlay->setBounds (16, y0, c, 500);
        // The overlay gets its animated height but leaves 60 pixels for the roll where it can.
        // With an overlay height of 270, e = 400 gives 270, e = 300 gives 240, and e = 100 gives
        // 100, because the floor of 120 is itself cut to the space there is.
        const auto a = juce::jmin (e, juce::jmin (juce::jmax (120, e - 60), scratchOverlay->getCurrentHeight()));
        scratchOverlay->setBounds (16, y0, c, a);

        auto bottom = y0 + e;
        // The button needs 22 pixels at the bottom. With e = 400 and a = 270, 130 pixels are left,
        // so it is shown and the roll gets 108.
        const auto showAlgorithmsButton = e - a > 24;
        algorithmsButton.setVisible (showAlgorithmsButton);
        if (showAlgorithmsButton)
        {
            algorithmsButton.setBounds (16, y0 + e - 22, c, 22);
            bottom = y0 + e - 22;
        }

        inputRoll.setBounds (16, y0 + a, c, juce::jmax (0, bottom - (y0 + a)));
        return;
    }

    algorithmsButton.setVisible (false);

    // The roll and the tabs share the rest.
    const auto heights = shareHeight (e, rollHeight);
    // The limited height is stored back, so dragging beyond a limit does not build up an offset
    // that would have to be dragged back first. showWorkflowHelp reads this value too.
    rollHeight = heights.roll;

    auto y = y0;
    inputRoll.setBounds (16, y, c, heights.roll);
    y += heights.roll;
    rollSeparator.setBounds (16, y, c, heights.separator);
    y += heights.separator;
    downArrow.setBounds (16, y, c, heights.arrow);
    y += heights.arrow;
    tabs.setBounds (16, y, c, heights.tabs);

    // Pages fill their viewport's width and scroll vertically below their minimum height.
    const int minimumHeights[] = { QuickshotPanel::minimumHeight, AlgorithmPanel::pageHeight,
                                   AiTab::minimumHeight, ChordFitTab::minimumHeight, ArrangerPanel::minimumHeight };

    for (int i = 0; i < viewports.size(); ++i)
    {
        auto* viewport = viewports[i];
        auto* page = viewport->getViewedComponent();
        if (page == nullptr)
            continue;

        // Twice: the first size may show or hide the scroll bar, which changes the visible width.
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto width = viewport->getMaximumVisibleWidth();
            // The AI page's minimum height depends on its width, so it is asked again in each
            // pass, after the visible width may have changed.
            const auto least = i == aiTabIndex && aiPage != nullptr ? aiPage->getMinimumHeightFor (width) : minimumHeights[i];
            // The Pro page keeps its fixed height. The others fill the viewport or scroll: a
            // minimum of 420 gives 500 in a viewport of 500, and 420 in one of 300.
            page->setSize (width, i == proTabIndex ? AlgorithmPanel::pageHeight : juce::jmax (viewport->getHeight(), least));
        }
    }
}

void LeftPanel::mouseDown (const juce::MouseEvent& e)
{
    // A press outside the open overlay closes it. The position is converted to this panel's
    // coordinates first, because the overlay's bounds are relative to the panel and an event may
    // come from another component.
    if (! collapsed && scratchOverlay != nullptr && scratchOverlay->isVisible()
        && ! scratchOverlay->getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        showCreateFromScratch (false);
}

void LeftPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff232323));
    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
const juce::Component* LeftPanel::findGenerateButtonPage (int tabIndex, juce::Rectangle<int>& buttonBounds) const
{
    // The rectangle is in the coordinates of the returned page, not of this panel. For an index
    // that matches no tab, such as -1 when none is selected, the result is null and the rectangle
    // is left untouched.
    if (tabIndex == proTabIndex)
    {
        buttonBounds = algorithmPanel->getGenerateButtonBounds();
        return algorithmPanel.get();
    }

    if (tabIndex == easyTabIndex)
    {
        buttonBounds = quickshotPanel->getGenerateButtonBounds();
        return quickshotPanel.get();
    }

    if (tabIndex == bandTabIndex)
    {
        buttonBounds = arrangerPanel->getGenerateButtonBounds();
        return arrangerPanel.get();
    }

    if (tabIndex == aiTabIndex)
    {
        buttonBounds = aiPage->getGenerateButtonBounds();
        return aiPage;
    }

    if (tabIndex == chordFitTabIndex)
    {
        buttonBounds = chordFitTab->getGenerateButtonBounds();
        return chordFitTab.get();
    }

    return nullptr;
}

int LeftPanel::getGenerateButtonCentreY() const
{
    juce::Rectangle<int> button;
    const auto* page = findGenerateButtonPage (tabs.getCurrentTabIndex(), button);

    if (page == nullptr)
        return getHeight() - 34;

    // Converting from the page takes in the tab bar, the viewport and its scroll position. A
    // button at y = 100 with height 40 has its centre at 120 on the page; scrolling down by 50
    // moves the result up by 50, possibly out of the visible area.
    return getLocalPoint (page, juce::Point<int> (0, button.getY() + button.getHeight() / 2)).y;
}

void LeftPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &tabs.getTabbedButtonBar())
        return;

    const auto index = tabs.getCurrentTabIndex();
    // The AI page's input information is refreshed whenever its tab comes to the front.
    if (index == aiTabIndex)
        updateInputInfo();

    auto& settings = SettingsManager::getInstance();
    settings.setLastGenerationTab (index);
    settings.save();

    // Called after the index is saved, so a listener that reads the setting sees the new tab.
    if (onActiveTabChanged)
        onActiveTabChanged();
}

//==============================================================================
void LeftPanel::openSettingsWindow()
{
    // At most one settings window is opened per panel: while the pointer still finds one, it is
    // brought to the front and no other is created.
    if (auto* open = settingsWindow.getComponent())
    {
        if (open->isOnDesktop())
            open->toFront (true);
        return;
    }

    auto* window = new SettingsWindow (this);
    settingsWindow = window;
    // The window can outlive this panel, so its close handler holds a safe pointer, which turns
    // null when the panel is deleted; a captured this would dangle.
    juce::Component::SafePointer<LeftPanel> safe (this);
    window->onClose = [safe] {
        if (auto* panel = safe.getComponent())
            panel->settingsWindow = nullptr;
    };
    window->setVisible (true);
    if (window->isOnDesktop())
        window->toFront (true);
}

void LeftPanel::showWorkflowHelp()
{
    if (workflowHelp == nullptr)
        workflowHelp = std::make_unique<WorkflowHelpOverlay>();

    // The overlay is kept between openings, so the measurements it points at are refreshed each
    // time; the panel may have been resized or the from-scratch overlay opened since.
    workflowHelp->leftPanelWidth = getWidth();
    workflowHelp->inputSectionBottom = rollHeight + topAreaHeight
                                       + (scratchOverlay != nullptr && scratchOverlay->isVisible() ? scratchOverlay->getHeight() : 0);

    // The help covers the whole window and so becomes a child of the top-level component, not of
    // this panel. The panel still owns it, and deleting it in the destructor removes it from that
    // parent.
    auto* top = getTopLevelComponent();
    top->addAndMakeVisible (*workflowHelp);
    workflowHelp->setBounds (top->getLocalBounds());
    workflowHelp->toFront (true);
    workflowHelp->repaint();
}
