// The provider window against the desktop's real credential store: run inside a private D-Bus
// session with a throw-away GNOME keyring (tests/support/run-with-keyring.sh).

#include "platform/CredentialStore.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/LLMConfigWindow.h"

namespace
{
    // Asks the keyring through a separate program, so the answer does not depend on the
    // application's own store code. An item that is not there gives an empty text; a tool that
    // cannot start gives a marker instead, so a check for "" cannot pass by mistake.
    juce::String lookupWithSecretTool (const juce::String& entryId)
    {
        juce::ChildProcess tool;
        if (! tool.start (juce::StringArray { "secret-tool", "lookup", "entry-id", entryId }))
            return "<secret-tool did not start>";
        // Read before waiting: a process that fills its output pipe would otherwise block and
        // never finish.
        auto out = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (10000);
        return out.trimEnd();
    }
}

class ProviderKeyringTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        platform::setCredentialStoreForTesting (nullptr);   // the real Secret Service
        start();
    }

    void TearDown() override
    {
        delete window.getComponent();
        // Back to a store in memory, so that tests running later in this process do not touch the
        // real keyring.
        platform::setCredentialStoreForTesting (std::make_shared<platform::InMemoryCredentialStore>());
        SettingsTest::TearDown();
    }

    // Filled by the test itself, which needs two windows one after the other.
    juce::Component::SafePointer<LLMConfigWindow> window;
};

TEST_F (ProviderKeyringTest, keyGoesToTheKeyringShowsMaskedAndLeavesWithItsProvider)
{
    window = new LLMConfigWindow (nullptr);
    auto& content = window->getContent();
    content.onNewClicked();
    const auto id = content.getCurrentProviderId();
    content.getNameField().setText ("Local test server", true);
    content.getEndpointField().setText ("http://127.0.0.1:9/v1/chat/completions", true);
    content.getModelField().setText ("local-model", true);
    content.getKeyField().setText ("sk-KEYRING-SECRET-4321", true);
    window->onSaveClicked();
    // Stops here if the keyring refused the key, since everything below needs it stored; the
    // alert's message then says why.
    ASSERT_EQ (dialogs.lastAlertTitle(), "Success") << (dialogs.alerts.empty() ? "" : dialogs.alerts.back().message);

    EXPECT_EQ (lookupWithSecretTool (id), "sk-KEYRING-SECRET-4321");
    EXPECT_FALSE (configFile().loadFileAsString().contains ("KEYRING-SECRET"));
    EXPECT_FALSE (readLog().contains ("KEYRING-SECRET"));

    // Shown again from a fresh window: masked, the last four only.
    window->closeButtonPressed();
    // The first window is gone, and the reference content with it; from here on only again may be
    // used.
    window = new LLMConfigWindow (nullptr);
    auto& again = window->getContent();
    again.showProvider (id);
    const juce::String bullet (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));
    // The key has 22 characters, so 18 bullets come before the last four.
    EXPECT_EQ (again.getKeyField().getText(), juce::String::repeatedString (bullet, 18) + "4321");
    // The field holds only the mask, yet the form hands out the stored key.
    EXPECT_EQ (again.keyFromForm(), "sk-KEYRING-SECRET-4321");

    // The built-in and the default entry cannot be removed; this one can, with its keyring item.
    auto& settings = SettingsManager::getInstance();
    const auto rowOf = [&] (const juce::String& wanted) {
        for (int i = 0; i < again.getProviders().size(); ++i)
            if (again.getProviders().getReference (i).id == wanted)
                return i;
        return -1;
    };
    again.getList().selectRow (rowOf (SettingsManager::builtInProviderId));
    window->onRemoveClicked();
    // An unknown id gives an entry with an empty id, so getting the same id back proves the entry
    // is still there.
    EXPECT_EQ (settings.getProviderById (SettingsManager::builtInProviderId).id, SettingsManager::builtInProviderId);

    settings.setDefaultProviderId (id);
    again.loadProviders();
    again.getList().selectRow (rowOf (id));
    window->onRemoveClicked();
    EXPECT_EQ (dialogs.lastAlertTitle(), "Cannot Remove Default Provider");
    EXPECT_EQ (lookupWithSecretTool (id), "sk-KEYRING-SECRET-4321");

    // Moves the default elsewhere first, or the removal would be refused again.
    settings.setDefaultProviderId (SettingsManager::builtInProviderId);
    again.loadProviders();
    again.getList().selectRow (rowOf (id));
    dialogs.confirmAnswer = true;
    window->onRemoveClicked();
    EXPECT_EQ (settings.getProviderById (id).id, "");
    EXPECT_EQ (lookupWithSecretTool (id), "");
    EXPECT_FALSE (readLog().contains ("KEYRING-SECRET"));
}
