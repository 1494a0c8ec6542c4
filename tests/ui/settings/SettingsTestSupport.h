/*
 * Provides the common base of the settings window tests: recorders that take the place of message
 * boxes, file choosers and the browser, and a fixture with scratch folders. The recorders register
 * themselves in their constructors and unregister in their destructors, so as members of
 * SettingsTest they are active from before SetUp until after TearDown. A derived fixture calls
 * SetUp here first and TearDown last.
 */
#pragma once

#include "platform/CredentialStore.h"
#include "platform/ProductFolders.h"
#include "platform/WebBrowser.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/SettingsFixture.h"
#include "ui/settings/SettingsDialogs.h"

#include <gtest/gtest.h>

#include <vector>

/** Answers the settings window's boxes and choosers the way a test says, and records them. */
struct RecordingDialogs : SettingsDialogs::Responder
{
    struct Alert
    {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };

    std::vector<Alert> alerts;
    std::vector<juce::String> confirmations;
    std::vector<juce::String> chooserTitles;
    std::vector<juce::File> chooserStarts;
    bool confirmAnswer = true;
    /* Stays an empty File unless a test sets it, which is also what a dismissed JUCE chooser
       returns. */
    juce::File fileToChoose;

    /* Registers its own address, so the object must stay where it is while registered; the
       destructor takes the address back. */
    RecordingDialogs() { SettingsDialogs::setResponderForTesting (this); }
    ~RecordingDialogs() override { SettingsDialogs::setResponderForTesting (nullptr); }

    void alertShown (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        alerts.push_back ({ icon, title, message });
    }

    /* The title is recorded whatever the answer, so the list counts questions, not consents. */
    bool answerConfirmation (const juce::String& title, const juce::String&) override
    {
        confirmations.push_back (title);
        return confirmAnswer;
    }

    juce::File chooseFile (const juce::String& title, const juce::File& initial, const juce::String&,
                           SettingsDialogs::ChooserMode) override
    {
        chooserTitles.push_back (title);
        chooserStarts.push_back (initial);
        return fileToChoose;
    }

    /* Empty when nothing was shown, so a comparison with an expected title fails cleanly instead
       of reading from an empty vector. */
    juce::String lastAlertTitle() const { return alerts.empty() ? juce::String() : alerts.back().title; }
};

/** Records the addresses the system would open in the browser; opens nothing. */
struct RecordingBrowser
{
    /* Shared with the registered callback, which therefore never points into this object. */
    std::shared_ptr<std::vector<juce::String>> opened = std::make_shared<std::vector<juce::String>>();

    RecordingBrowser()
    {
        platform::setBrowserOpenerForTesting ([o = opened] (const juce::String& address) {
            o->push_back (address);
            return true;
        });
    }
    ~RecordingBrowser() { platform::setBrowserOpenerForTesting ({}); }
};

/** A scratch product folder, a scratch desktop with "Downloads" beside it, and the dialogs and
    browser answered by the test. */
class SettingsTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        /* dataRoot is used here, so the base class's SetUp has to run first. */
        home = dataRoot->getRoot().getChildFile ("home");
        home.getChildFile ("Desktop").createDirectory();
        home.getChildFile ("Downloads").createDirectory();
        platform::setDesktopFolderForTesting (home.getChildFile ("Desktop"));
    }

    void TearDown() override
    {
        platform::setDesktopFolderForTesting ({});
        SettingsFixture::TearDown();
    }

    juce::File downloads() const { return home.getChildFile ("Downloads"); }

    juce::File home;
    RecordingDialogs dialogs;
    RecordingBrowser browser;
};
