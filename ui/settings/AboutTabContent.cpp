/*
 * Shows the product details as labels and runs an update check through a few visual states. A
 * click on checkButton calls checkForUpdates, which puts the status row into its waiting state and
 * hands a callback to updateChecker. The answer comes back through handleUpdateResult, which sets
 * the texts, the colours and the flags updateFound and checkFailed. paint reads those flags for
 * the border of statusBox, while resized computes that box and places the buttons by whether
 * changelogButton is visible. A new state therefore needs a repaint, and a change of visibility
 * needs resized as well.
 */
#include "ui/settings/AboutTabContent.h"

#include "platform/WebBrowser.h"

#ifndef MELVANTA_VERSION_TAG
#define MELVANTA_VERSION_TAG "1.1.6"
#endif
#ifndef MELVANTA_COMMIT_ID
// getVersionLine compares against this same word, so changing it here alone would put the
// placeholder into the version line.
#define MELVANTA_COMMIT_ID "unknown"
#endif
#ifndef MELVANTA_BUILD_TIME
#define MELVANTA_BUILD_TIME "unknown"
#endif

namespace
{
    // Also sets the justification, so a label that needs a different one must set it after this
    // call, as creditsLabel does.
    void style (juce::Label& label, const juce::String& text, juce::Font font, juce::uint32 colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colour (colour));
        label.setJustificationType (juce::Justification::centredLeft);
    }
}

juce::String AboutTabContent::getVersionLine()
{
    const juce::String commit (MELVANTA_COMMIT_ID);
    // With tag "1.1.6" and commit "abc1234" this gives "Version 1.1.6-abc1234"; an empty or
    // "unknown" commit drops the dash as well.
    return "Version " + juce::String (MELVANTA_VERSION_TAG) + (commit.isEmpty() || commit == "unknown" ? juce::String() : "-" + commit);
}

juce::String AboutTabContent::getBuildLine()
{
    return "Built: " + juce::String (MELVANTA_BUILD_TIME);
}

AboutTabContent::AboutTabContent()
{
    style (titleLabel, "Melvanta", juce::Font (24.0f, juce::Font::bold), 0xffffffff);
    style (taglineLabel, "AI-Powered MIDI Transformation", juce::Font (16.0f), 0xffd3d3d3);
    style (versionLabel, getVersionLine(), juce::Font (14.0f), 0xffd3d3d3);
    style (buildLabel, getBuildLine(), juce::Font (12.0f), 0xff808080);
    // fromUTF8 is needed because the text holds bytes above 0x7f, and juce::String's plain
    // constructor expects ASCII.
    style (noticeLabel, juce::String::fromUTF8 ("\xc2\xa9 The Melvanta developers. All rights reserved."), juce::Font (12.0f), 0xff808080);
    style (creditsLabel,
           "Built with JUCE Framework\n"
           "Audio-to-MIDI transcription: a note model trained by the Melvanta project\n"
           "Neural network inference via ONNX Runtime (Microsoft)\n"
           "VST is a trademark of Steinberg Media Technologies GmbH",
           juce::Font (11.0f), 0xff808080);
    creditsLabel.setJustificationType (juce::Justification::topLeft);
    style (statusLabel, {}, juce::Font (13.0f), 0xffaaaaaa);

    for (auto* label : { &titleLabel, &taglineLabel, &versionLabel, &buildLabel, &noticeLabel, &creditsLabel, &statusLabel })
        addAndMakeVisible (label);

    // The link opens through the browser seam, not through the button's own URL.
    webLink.setButtonText (webSiteAddress);
    webLink.setFont (juce::Font (12.0f), false, juce::Justification::centred);
    webLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff00b4d8));
    webLink.onClick = [] { platform::openInBrowser (webSiteAddress); };
    addAndMakeVisible (webLink);

    // lookAndFeel is declared after checkButton and so is destroyed before it; the destructor has
    // to clear this pointer first.
    checkButton.setLookAndFeel (&lookAndFeel);
    checkButton.onClick = [this] { checkForUpdates(); };
    addAndMakeVisible (checkButton);

    changelogButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    changelogButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff00b4d8));
    changelogButton.onClick = [] { platform::openInBrowser (UpdateChecker::getChangelogUrl()); };
    // Added as a hidden child; handleUpdateResult shows it once an update is found.
    addChildComponent (changelogButton);

    updateChecker = std::make_unique<UpdateChecker>();
}

AboutTabContent::~AboutTabContent()
{
    // Set before the rest of the teardown, so that a callback arriving from here on drops its
    // result.
    destroyedFlag->store (true);
    if (updateChecker != nullptr)
        updateChecker->cancel();
    checkButton.setLookAndFeel (nullptr);
}

void AboutTabContent::checkForUpdates()
{
    if (updateChecker == nullptr)
        return;

    statusLabel.setText ("Checking for updates...", juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffaaaaaa));
    // Stays disabled until handleUpdateResult runs, so a click cannot start a second check while
    // one is pending.
    checkButton.setEnabled (false);
    changelogButton.setVisible (false);
    updateFound = checkFailed = false;
    repaint();

    // The lambda owns a share of the flag, which stays readable after the tab is destroyed. It
    // must be tested before `this` is used, since the pointer may dangle by then.
    updateChecker->checkAsync ([this, destroyed = destroyedFlag] (UpdateChecker::Result result) {
        if (! destroyed->load())
            handleUpdateResult (result);
    });
}

void AboutTabContent::handleUpdateResult (const UpdateChecker::Result& result)
{
    if (destroyedFlag->load())
        return;

    checkButton.setEnabled (true);
    // The error is tested first, so a result that carries both an error and updateAvailable is
    // shown as a failure.
    if (result.error.isNotEmpty())
    {
        statusLabel.setText (result.error, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe06060));
        checkButton.setButtonText ("Retry");
        checkFailed = true;
    }
    else if (result.updateAvailable)
    {
        statusLabel.setText ("Version " + result.latestVersion + " available!", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xff3d85c6));
        checkButton.setButtonText ("Download");
        checkButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3d85c6));
        // Replaces the handler set in the constructor, so a click no longer starts a check.
        checkButton.onClick = [] { platform::openInBrowser (UpdateChecker::getDownloadUrl()); };
        changelogButton.setVisible (true);
        updateFound = true;
    }
    else
    {
        statusLabel.setText ("You are up to date", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xff4caf50));
        checkButton.setButtonText ("Check for Updates");
    }

    // resized divides the button space by the visibility of changelogButton, which may just have
    // changed; repaint picks up the new border colour.
    resized();
    repaint();
}

void AboutTabContent::paintLogo (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // The mark: an orange tile with an "M", kept square inside the logo's rectangle.
    const auto tile = area.withSizeKeepingCentre (area.getHeight(), area.getHeight());
    g.setColour (juce::Colour (0xffff8c00));
    // The 120 by 60 rectangle passed by paint gives a 60 by 60 tile, a corner radius of 12 and a
    // letter height of 42.
    g.fillRoundedRectangle (tile, tile.getHeight() * 0.2f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (tile.getHeight() * 0.7f, juce::Font::bold));
    g.drawText ("M", tile, juce::Justification::centred, false);
}

void AboutTabContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
    paintLogo (g, juce::Rectangle<float> ((float) getWidth() - 140.0f, 10.0f, 120.0f, 60.0f));

    // The box is empty before the first resized and when the window is too small to leave it any
    // width.
    if (statusBox.getWidth() >= 1)
    {
        const auto box = statusBox.toFloat();
        g.setColour (juce::Colour (0xff252525));
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (juce::Colour (updateFound ? 0xff3d85c6 : checkFailed ? 0xffe06060
                                                                          : 0xff3a3a3a));
        // The half-pixel inset puts the one-pixel stroke on whole pixels inside the filled box;
        // jmax keeps a tiny box from getting a negative size.
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f),
                                juce::jmax (0.0f, box.getHeight() - 1.0f), 8.0f, 1.0f);
    }
}

void AboutTabContent::resized()
{
    auto area = getLocalBounds().reduced (16);
    titleLabel.setBounds (area.removeFromTop (28));
    taglineLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (10);
    versionLabel.setBounds (area.removeFromTop (20));
    buildLabel.setBounds (area.removeFromTop (18));
    area.removeFromTop (6);
    noticeLabel.setBounds (area.removeFromTop (18));
    area.removeFromTop (8);
    webLink.setBounds (area.removeFromTop (20));
    area.removeFromTop (10);
    creditsLabel.setBounds (area.removeFromTop (70));
    area.removeFromTop (6);
    // The rows and gaps above take 236 pixels and the margins 32, so the box has its full 42 from
    // a height of 310 up; at 300 it shrinks to 32.
    statusBox = area.removeFromTop (juce::jmin (42, area.getHeight()));

    // Takes off the two outer margins of 16 and the box's two paddings of 12. A width of 500
    // leaves 444, split into 222 for the text and 222 for the buttons.
    const auto inner = juce::jmax (0, getWidth() - 32 - 24);
    statusLabel.setBounds (statusBox.getX() + 12, statusBox.getY() + 6, inner / 2, juce::jmax (0, statusBox.getHeight() - 12));

    // Subtracting the half instead of halving again gives an odd pixel to the buttons, so label
    // and buttons meet without a gap.
    auto buttons = juce::Rectangle<int> (statusBox.getRight() - 12 - (inner - inner / 2), statusBox.getY() + 6,
                                         inner - inner / 2, 28);
    // Space is taken from the right. Of 222 pixels, changelogButton takes 80 and the gap 6, which
    // leaves checkButton 136; with changelogButton hidden it gets its full 140.
    if (changelogButton.isVisible())
    {
        changelogButton.setBounds (buttons.removeFromRight (juce::jmin (80, buttons.getWidth())));
        buttons.removeFromRight (6);
    }
    checkButton.setBounds (buttons.removeFromRight (juce::jmin (140, buttons.getWidth())));
}
