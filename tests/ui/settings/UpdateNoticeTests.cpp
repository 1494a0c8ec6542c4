/*
 * Exercises the update card and the About tab's manual check without a real browser or update
 * server. The first fixture puts an editor inside a larger holder, and tests look for the card
 * among the holder's children, press its buttons and then run the message loop, because a
 * dismissed card is deleted later than it is removed. The second fixture builds on the first but
 * points the update address at a local HTTP server, whose canned replies drive the tab through its
 * states. Opened addresses are read back from a recorded list, so the order of clicks matters to
 * the expectations.
 */
#include "tests/support/LocalHttpServer.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/AboutTabContent.h"
#include "ui/settings/UpdateNotificationDialog.h"

namespace
{
    // Looks at direct children only and returns the first match, or null when there is none. A
    // card nested deeper, for example inside the editor, would not be found, so a hit also proves
    // where the card was placed.
    UpdateNotificationDialog* findNotice (juce::Component& holder)
    {
        for (auto* child : holder.getChildren())
            if (auto* notice = dynamic_cast<UpdateNotificationDialog*> (child))
                return notice;
        return nullptr;
    }

    juce::KeyPress escape (juce::ModifierKeys mods = {})
    {
        return juce::KeyPress (juce::KeyPress::escapeKey, mods, 0);
    }
}

class UpdateNoticeTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The addresses expected from the card's buttons are built on this base, so the two must
        // change together.
        start().setUpdateServerUrl ("https://updates.example.test");
        // The card geometry test computes its centred position from these numbers, so a new size
        // here needs new numbers there.
        holder.setSize (1100, 720);
        holder.addAndMakeVisible (*editor);
        editor->setBounds (holder.getLocalBounds());
    }

    // Shows a card whose callbacks record into the fixture: each dismissal adds its version to the
    // list and each download raises the counter. The reference is valid only until the card is
    // deleted, so tests that dismiss it watch it through a SafePointer.
    UpdateNotificationDialog& show()
    {
        auto* notice = UpdateNotificationDialog::show (
            editor.get(), "1.2.0", "1.1.6",
            [this] (const juce::String& v) { dismissed.add (v); },
            [this] { ++downloads; });
        return *notice;
    }

    // Declared before the editor, so it is destroyed after it. A JUCE parent does not own its
    // children, which is why the editor needs its own unique_ptr.
    juce::Component holder;   // the component that carries the editor
    std::unique_ptr<juce::Component> editor = std::make_unique<juce::Component>();
    juce::StringArray dismissed;
    int downloads = 0;
};

TEST_F (UpdateNoticeTest, card_geometryTextsAndPlaceInTheTopLevelComponent)
{
    auto& notice = show();
    // The card was given the editor but must sit in the editor's top-level component, here the
    // holder.
    EXPECT_EQ (notice.getParentComponent(), &holder);
    // Centred in the holder: x is 330 and y is 270.
    EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> ((1100 - 440) / 2, (720 - 180) / 2, 440, 180));
    EXPECT_TRUE (notice.isVisible());
    EXPECT_TRUE (notice.isAlwaysOnTop());

    EXPECT_EQ (notice.getTitleLabel().getText(), "Update Available");
    // The dash is written as UTF-8 bytes, so the text has to be decoded with fromUTF8 to compare
    // equal.
    EXPECT_EQ (notice.getVersionLabel().getText(), juce::String::fromUTF8 ("Melvanta 1.2.0  \xe2\x80\x94  you have 1.1.6"));
    EXPECT_EQ (notice.getBodyLabel().getText(), "A new version of Melvanta is available for download.");

    struct Expected
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
    };
    // Bounds are relative to the card. The buttons are laid out from the right: Download ends at
    // 416, which leaves the same margin of 24 as the labels have, and each further button ends 8
    // before the next one starts.
    const Expected expected[] { { &notice.getTitleLabel(), { 24, 16, 392, 28 } },
                                { &notice.getVersionLabel(), { 24, 44, 392, 22 } },
                                { &notice.getBodyLabel(), { 24, 70, 392, 22 } },
                                { &notice.getDownloadButton(), { 316, 132, 100, 30 } },
                                { &notice.getNotNowButton(), { 218, 132, 90, 30 } },
                                { &notice.getChangelogButton(), { 120, 132, 90, 30 } } };
    for (const auto& e : expected)
        EXPECT_EQ (e.c->getBounds(), e.bounds);

    // The gradient: lighter at the top than at the bottom, inside the rounded corners.
    auto image = notice.createComponentSnapshot (notice.getLocalBounds());
    // Row 3 lies above the title, which starts at 16, and row 170 below the buttons, which end at
    // 162, so both samples hit plain background.
    EXPECT_GE (image.getPixelAt (220, 3).getRed(), 0x28);
    EXPECT_LT (image.getPixelAt (220, 170).getRed(), 0x20);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST_F (UpdateNoticeTest, buttons_changelogStaysNotNowEscapeAndDownloadDismiss)
{
    // Changelog opens the changelog and leaves the card.
    auto& first = show();
    // Calling onClick directly runs the handler at once, without a mouse event or a visible
    // window.
    first.getChangelogButton().onClick();
    // Gives a wrongly queued deletion time to run, so that the next line would notice it.
    runMessageLoopFor (50);
    ASSERT_EQ (findNotice (holder), &first);
    // Stops the test here if nothing was opened, since back() on an empty list is undefined.
    ASSERT_EQ (browser.opened->size(), 1u);
    EXPECT_EQ (browser.opened->back(), "https://updates.example.test/downloads/changelog.txt");

    // Escape with Ctrl does nothing; plain Escape is "Not Now".
    EXPECT_FALSE (first.keyPressed (escape (juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (findNotice (holder), &first);
    // A SafePointer turns null when its component is deleted, so the card's lifetime can be
    // checked without touching freed memory.
    juce::Component::SafePointer<juce::Component> firstSafe (&first);
    EXPECT_TRUE (first.keyPressed (escape()));
    EXPECT_EQ (findNotice (holder), nullptr) << "the card leaves the window at once";
    EXPECT_NE (firstSafe.getComponent(), nullptr) << "and is deleted from the message queue";
    // The predicate ends the wait as soon as the card is gone; 2000 is only the upper limit.
    runMessageLoopUntil ([&] { return firstSafe == nullptr; }, 2000);
    EXPECT_EQ (firstSafe.getComponent(), nullptr);

    auto& second = show();
    juce::Component::SafePointer<juce::Component> secondSafe (&second);
    second.getNotNowButton().onClick();
    runMessageLoopUntil ([&] { return secondSafe == nullptr; }, 2000);
    EXPECT_EQ (secondSafe.getComponent(), nullptr);

    auto& third = show();
    juce::Component::SafePointer<juce::Component> thirdSafe (&third);
    third.getDownloadButton().onClick();
    runMessageLoopUntil ([&] { return thirdSafe == nullptr; }, 2000);
    EXPECT_EQ (thirdSafe.getComponent(), nullptr);
    EXPECT_EQ (browser.opened->back(), "https://updates.example.test/downloads/Melvanta.exe");
    EXPECT_EQ (downloads, 1);

    // Escape, Not Now and Download each reported the version once. Changelog added nothing, or
    // there would be a fourth entry.
    EXPECT_EQ (dismissed, juce::StringArray ({ "1.2.0", "1.2.0", "1.2.0" }));
}

TEST_F (UpdateNoticeTest, closingTheEditor_deletesANoticeStillShowing)
{
    auto& notice = show();
    juce::Component::SafePointer<juce::Component> safe (&notice);
    // The card is a sibling of the editor, so deleting the editor does not reach it through the
    // component tree; the card has to follow the editor's deletion by itself.
    ASSERT_EQ (findNotice (holder), &notice);

    // The host deletes the editor; the card in the component that carried it goes too.
    editor.reset();
    // No message loop runs between the reset and this check, so the card must be deleted
    // synchronously.
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (findNotice (holder), nullptr);

    // Also when the editor is its own top level, and after a dismissal still waiting in the queue.
    juce::Component::SafePointer<juce::Component> other, dismissedOne;
    {
        juce::Component alone;
        alone.setSize (600, 400);
        // Both callbacks are empty here, so the Not Now click below also covers a card with nobody
        // to report to.
        other = UpdateNotificationDialog::show (&alone, "2.0.0", "1.1.6", {}, {});
        ASSERT_NE (other.getComponent(), nullptr);
        EXPECT_EQ (other->getParentComponent(), &alone);
        auto* second = UpdateNotificationDialog::show (&alone, "2.0.0", "1.1.6", {}, {});
        dismissedOne = second;
        // Queues a deletion that has no chance to run before the closing brace destroys the
        // component.
        second->getNotNowButton().onClick();
    }
    EXPECT_EQ (other.getComponent(), nullptr);
    EXPECT_EQ (dismissedOne.getComponent(), nullptr);
    // Lets the deletion still waiting in the queue run after its card is gone; it must cope with
    // that.
    runMessageLoopFor (50);
}

//==============================================================================
class AboutTabTest : public UpdateNoticeTest
{
protected:
    void SetUp() override
    {
        UpdateNoticeTest::SetUp();
        // Has to follow the base SetUp, which stores another address; the later call wins.
        SettingsManager::getInstance().setUpdateServerUrl (server.getBaseUrl());
        tab = std::make_unique<AboutTabContent>();
        tab->setSize (420, 500);
    }

    // Runs one check from click to result. The status text and the disabled button are expected
    // right after the click, before any message is handled, and the button being enabled again
    // marks the end. A failed ASSERT leaves only this helper, so the calling test carries on.
    void checkAndWait()
    {
        tab->getCheckButton().onClick();
        EXPECT_EQ (tab->getStatusLabel().getText(), "Checking for updates...");
        EXPECT_FALSE (tab->getCheckButton().isEnabled());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return tab->getCheckButton().isEnabled(); }, 15000));
    }

    // Declared before the tab, so the tab is destroyed first and the server outlives it.
    LocalHttpServer server;
    std::unique_ptr<AboutTabContent> tab;
};

TEST_F (AboutTabTest, manualCheck_upToDateFailedAndFoundStates)
{
    EXPECT_TRUE (tab->getVersionLine().startsWith ("Version 1.1.6"));
    EXPECT_TRUE (tab->getBuildLine().startsWith ("Built: 20"));
    EXPECT_FALSE (tab->getChangelogButton().isVisible());

    // The server offers the version that is already running, so there is nothing to update.
    server.setReplyForPath ("/downloads/version.json", { 200, R"({"version":"1.1.6"})" });
    checkAndWait();
    EXPECT_EQ (tab->getStatusLabel().getText(), "You are up to date");
    EXPECT_EQ (tab->getCheckButton().getButtonText(), "Check for Updates");

    // The status is still 200, so it is the body that has to be rejected as a version reply.
    server.setReplyForPath ("/downloads/version.json", { 200, "<html></html>", "text/html" });
    checkAndWait();
    EXPECT_EQ (tab->getStatusLabel().getText(), UpdateChecker::invalidResponse);
    EXPECT_EQ (tab->getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (0xffe06060));
    EXPECT_EQ (tab->getCheckButton().getButtonText(), "Retry");
    EXPECT_TRUE (tab->hasCheckFailed());

    // Retry checks again and finds 1.2.0: Download and Changelog, each opening its address.
    server.setReplyForPath ("/downloads/version.json", { 200, R"({"version":"1.2.0"})" });
    checkAndWait();
    EXPECT_EQ (tab->getStatusLabel().getText(), "Version 1.2.0 available!");
    EXPECT_EQ (tab->getCheckButton().getButtonText(), "Download");
    EXPECT_EQ (tab->getCheckButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff3d85c6));
    EXPECT_TRUE (tab->getChangelogButton().isVisible());
    EXPECT_TRUE (tab->isUpdateFound());

    // The status box row: Changelog 80 wide at the right inner edge, the button 140 left of it.
    const auto box = tab->getStatusBox();
    EXPECT_EQ (box.getHeight(), 42);
    EXPECT_EQ (tab->getChangelogButton().getRight(), box.getRight() - 12);
    EXPECT_EQ (tab->getChangelogButton().getWidth(), 80);
    EXPECT_EQ (tab->getCheckButton().getRight(), tab->getChangelogButton().getX() - 6);
    EXPECT_EQ (tab->getStatusLabel().getX(), 28);

    // In the found state the same button downloads instead of checking. Comparing the request
    // count before and after proves that the click did not start another check.
    const auto requestsBefore = server.getNumRequests();
    tab->getCheckButton().onClick();
    tab->getChangelogButton().onClick();
    // Exactly two entries also show that the three checks above opened nothing in the browser.
    ASSERT_EQ (browser.opened->size(), 2u);
    EXPECT_EQ ((*browser.opened)[0], server.getBaseUrl() + "/downloads/Melvanta.exe");
    EXPECT_EQ ((*browser.opened)[1], server.getBaseUrl() + "/downloads/changelog.txt");
    runMessageLoopFor (200);
    EXPECT_EQ (server.getNumRequests(), requestsBefore) << "no further check from the found state";

    tab->getWebLink().onClick();
    EXPECT_EQ (browser.opened->back(), AboutTabContent::webSiteAddress);
}

TEST_F (AboutTabTest, closingWhileACheckRuns_appliesNothing)
{
    server.setReplyForPath ("/downloads/version.json", { 200, R"({"version":"2.0.0"})", "application/json", 300 });
    tab->getCheckButton().onClick();
    tab.reset();
    // Confirms that the request reached the server although the tab was destroyed straight after
    // the click.
    ASSERT_TRUE (server.waitForRequests (1));
    // Gives the late result time to arrive with no tab left to show it. There is no value to
    // compare afterwards; the test passes by getting through this wait.
    runMessageLoopFor (800);
    SUCCEED();
}
