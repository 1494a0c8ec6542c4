/*
 * Checks when an editor asks for a newer version and when it shows the notice about it. A local
 * HTTP server plays the update service: the fixture writes its address into the settings and
 * prepares its reply before the editors open. The schedule of the check is shared by all editors
 * of the module, so it is reset around each test. The tests run the message loop past the 3000 ms
 * delay, count the server's requests and look for the notice among an editor's children.
 */
#include "tests/generator/MessageLoop.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/editor/MelvantaAudioProcessorEditor.h"
#include "ui/settings/UpdateNotificationDialog.h"

#include <gtest/gtest.h>

namespace
{
    // Looks at direct children only and returns null when no notice is up.
    UpdateNotificationDialog* noticeIn (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* notice = dynamic_cast<UpdateNotificationDialog*> (child))
                return notice;
        return nullptr;
    }
}

class EditorUpdateCheckTest : public InputPanelFixture
{
protected:
    // The server is a member, so it already exists when the set-up begins and its address can go
    // into the file.
    void beforeStart() override
    {
        writeConfig ("{\"services\": {\"updateServerUrl\": \"" + server.getBaseUrl() + "\"}}");
    }

    void SetUp() override
    {
        server.setReplyForPath ("/downloads/version.json", { 200, R"({"version":"1.2.0"})" });
        InputPanelFixture::SetUp();
        MelvantaAudioProcessorEditor::resetUpdateCheckScheduleForTesting();
    }

    void TearDown() override
    {
        // Each editor refers to the processor, so all must go before the base class tears down.
        editors.clear();
        MelvantaAudioProcessorEditor::resetUpdateCheckScheduleForTesting();
        InputPanelFixture::TearDown();
    }

    MelvantaAudioProcessorEditor& open()
    {
        // The vector may move its pointers as it grows, but not the editors, so references
        // returned earlier stay valid.
        editors.push_back (std::make_unique<MelvantaAudioProcessorEditor> (*processor));
        return *editors.back();
    }

    LocalHttpServer server;
    std::vector<std::unique_ptr<MelvantaAudioProcessorEditor>> editors;
};

TEST_F (EditorUpdateCheckTest, firstEditorOfTheModule_checksOnceAfterThreeSecondsAndShowsTheNotice)
{
    auto& first = open();
    auto& second = open();
    runMessageLoopFor (2500);
    EXPECT_EQ (server.getNumRequests(), 0) << "not before 3000 ms";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return noticeIn (first) != nullptr; }, 8000));
    EXPECT_EQ (server.getNumRequests(), 1) << "one check for the module, not one per editor";
    EXPECT_EQ (noticeIn (second), nullptr);

    auto* notice = noticeIn (first);
    EXPECT_EQ (notice->getVersionLabel().getText(), juce::String::fromUTF8 ("Melvanta 1.2.0  \xe2\x80\x94  you have 1.1.6"));
    // Declining must store the version both in memory and in the file, as the next two checks ask.
    notice->getNotNowButton().onClick();
    EXPECT_EQ (SettingsManager::getInstance().getDismissedUpdateVersion ({}), "1.2.0");
    EXPECT_EQ (readConfigJson()["dismissedUpdateVersion"].toString(), "1.2.0");

    // A later editor of the same module checks no more.
    editors.clear();
    open();
    // Longer than the 3000 ms delay, so a second check would have shown up by now.
    runMessageLoopFor (3500);
    EXPECT_EQ (server.getNumRequests(), 1);
}

// The results go straight to the editor, without server or timer.
TEST_F (EditorUpdateCheckTest, result_showsANoticeOnlyForANewerVersionNotDismissedYet)
{
    auto& editor = open();
    struct Case
    {
        const char* what;
        UpdateChecker::Result result;
        const char* dismissed;
        bool shows;
    };
    // The case that shows a notice comes last, because the notice stays up and would be found by
    // any case after it.
    const Case cases[] { { "failed", { false, {}, UpdateChecker::couldNotConnect }, "", false },
                         { "up to date", { false, "1.1.6", {} }, "", false },
                         { "dismissed before", { true, "1.2.0", {} }, "1.2.0", false },
                         { "another newer one", { true, "1.3.0", {} }, "1.2.0", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettingsManager::getInstance().setDismissedUpdateVersion (c.dismissed);
        editor.onUpdateCheckResult (c.result);
        EXPECT_EQ (noticeIn (editor) != nullptr, c.shows);
    }

    // The notice still showing goes with the editor.
    juce::Component::SafePointer<juce::Component> notice (noticeIn (editor));
    // The safe pointer turns null when the notice is deleted, which a plain pointer could not
    // tell.
    ASSERT_NE (notice.getComponent(), nullptr);
    editors.clear();
    EXPECT_EQ (notice.getComponent(), nullptr);
}

// The check belongs to the first editor: closing it after 500 ms ends the check, and the second
// editor does not take it over, even after 4000 ms.
TEST_F (EditorUpdateCheckTest, firstEditorClosedWithinThreeSeconds_noCheckRunsForTheModule)
{
    open();
    runMessageLoopFor (500);
    editors.clear();
    open();
    runMessageLoopFor (4000);
    EXPECT_EQ (server.getNumRequests(), 0);
}
