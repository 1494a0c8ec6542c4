/*
 * Drives the LLM provider window through its own form controls and checks what reaches the
 * settings, the key store, the log and the recorded dialogs. The fixture gives each test an empty
 * in-memory key store and a new window; addThroughForm types and saves an entry, and rowOf turns
 * the id it returns into a list row. Within a test, later steps build on the entries, alerts and
 * requests of earlier ones, so the expected counts depend on the order. The connection tests also
 * have to run the message loop, because the outcome arrives after onTestClicked has returned.
 */
#include "llm/OpenAIProvider.h"
#include "platform/CredentialStore.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/AboutTabContent.h"
#include "ui/settings/LLMConfigWindow.h"

namespace
{
    // These three bytes are the UTF-8 form of U+2022. The CharPointer_UTF8 wrapper is needed
    // because juce::String takes a plain char pointer as ASCII. The result is one character, so a
    // mask can be measured in characters.
    const juce::String bullet (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));
}

class LLMConfigWindowTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        keyring = std::make_shared<platform::InMemoryCredentialStore>();
        // Installed before start() and before the window exists, so that a key either of them
        // looks up comes from this store and not from the desktop's keyring.
        platform::setCredentialStoreForTesting (keyring);
        start();
        window = new LLMConfigWindow (nullptr);
    }

    void TearDown() override
    {
        // The SafePointer is null once a test has closed the window, and deleting null does
        // nothing, so this works in both cases. The window goes before its store and the fixture
        // beneath it.
        delete window.getComponent();
        // A new empty store rather than nullptr, because nullptr selects the real credential
        // store.
        platform::setCredentialStoreForTesting (std::make_shared<platform::InMemoryCredentialStore>());
        SettingsTest::TearDown();
    }

    LLMConfigWindow::ConfigContent& content() { return window->getContent(); }

    /** Adds an OpenAI-compatible entry through the form, as a user would; its id. */
    juce::String addThroughForm (const juce::String& name, const juce::String& endpoint, const juce::String& key)
    {
        // Has to come first: it fills the form with a new entry's defaults and id, and the texts
        // set below then replace those defaults.
        content().onNewClicked();
        content().getNameField().setText (name, true);
        content().getEndpointField().setText (endpoint, true);
        content().getModelField().setText ("local-model", true);
        content().getKeyField().setText (key, true);
        // The id exists from New onwards, before anything is saved, and later finds the entry in
        // the settings and its key in the keyring.
        const auto id = content().getCurrentProviderId();
        // Each save also records an alert, which tests that count dialogs.alerts have to include.
        window->onSaveClicked();
        return id;
    }

    // Searches the window's own list, because its rows are what getList() selects. The list does
    // not follow changes made directly in the settings until loadProviders() is called. An unknown
    // id gives -1.
    int rowOf (const juce::String& id)
    {
        const auto& list = content().getProviders();
        for (int i = 0; i < list.size(); ++i)
            if (list.getReference (i).id == id)
                return i;
        return -1;
    }

    // Shared with the platform layer, so a test can look into the store the window writes to and
    // can make it refuse.
    std::shared_ptr<platform::InMemoryCredentialStore> keyring;
    juce::Component::SafePointer<LLMConfigWindow> window;
};

TEST_F (LLMConfigWindowTest, keyMask_hidesAllButTheLastFourOfFiveOrMore)
{
    struct Case
    {
        const char* key;
        juce::String shown;
    };
    // One bullet stands for each character before the last four: "sk-12345" has eight characters,
    // so four bullets and "2345" remain. "abcd" is the longest key shown whole, and "abcde" the
    // shortest one that gets a bullet.
    const Case cases[] { { "", "" }, { "abc", "abc" }, { "abcd", "abcd" }, { "abcde", bullet + "bcde" }, { "sk-12345", juce::String::repeatedString (bullet, 4) + "2345" } };
    for (const auto& c : cases)
        EXPECT_EQ (LLMConfigWindow::maskKey (c.key), c.shown) << c.key;
}

TEST_F (LLMConfigWindowTest, saveButton_needsANameAModelAndAnHttpAddress)
{
    content().onNewClicked();
    content().getModelField().setText ("m", true);
    struct Case
    {
        const char* name;
        const char* endpoint;
        const char* model;
        bool enabled;
    };
    // The scheme may be in capitals, but it must be http or https and be followed by a host that
    // does not begin with a space. A name made only of blanks counts as empty.
    const Case cases[] {
        { "Mine", "HTTPS://example.test/v1/chat/completions", "m", true },
        { "Mine", "http://127.0.0.1:8080/v1/chat/completions", "m", true },
        { "Mine", "ftp://example.test/v1", "m", false },
        { "Mine", "example.test/v1/chat/completions", "m", false },
        { "Mine", "https://", "m", false },
        { "Mine", "https:// spaced host/v1", "m", false },
        { "", "https://example.test/v1", "m", false },
        { "   ", "https://example.test/v1", "m", false },
        { "Mine", "https://example.test/v1", "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " | " + c.endpoint + " | " + c.model);
        // Gives every case its own entry id, on which the expected growth by one provider per
        // valid case relies.
        content().onNewClicked();
        content().getNameField().setText (c.name, true);
        content().getEndpointField().setText (c.endpoint, true);
        content().getModelField().setText (c.model, true);
        runMessageLoopFor (20);   // the fields report their changes through the message queue
        EXPECT_EQ (content().getSaveButton().isEnabled(), c.enabled);

        // A form that cannot be saved is not saved, however Save is reached.
        const auto before = SettingsManager::getInstance().getProviders().size();
        window->onSaveClicked();
        // The handler is called directly, past the disabled button, so it has to check the form
        // itself: the first two cases add one provider, the other seven add none.
        EXPECT_EQ (SettingsManager::getInstance().getProviders().size(), before + (c.enabled ? 1 : 0));
    }
}

TEST_F (LLMConfigWindowTest, newThenSave_addsANewProviderWithAFreshIdAndTheTypesAddress)
{
    content().onNewClicked();
    EXPECT_EQ (content().getNameField().getText(), "New Provider");
    EXPECT_EQ (content().getEndpointField().getText(), SettingsManager::defaultOpenAIEndpoint);
    const auto id = content().getCurrentProviderId();
    // The form juce::Uuid::toString() gives, 32 hex digits without dashes. The length is checked
    // on its own because containsOnly is also true for an empty string.
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    // Name and endpoint stay as New filled them, so the saved entry shows the defaults; only the
    // model is typed, since Save needs one.
    content().getModelField().setText ("gpt-x", true);
    window->onSaveClicked();

    EXPECT_EQ (dialogs.lastAlertTitle(), "Success");
    const auto saved = SettingsManager::getInstance().getProviderById (id);
    EXPECT_EQ (saved.name, "New Provider");
    EXPECT_EQ (saved.type, "openai-compatible");
    EXPECT_EQ (saved.endpoint, SettingsManager::defaultOpenAIEndpoint);
    EXPECT_EQ (content().getList().getSelectedRow(), rowOf (id)) << "the saved entry is shown again";

    // Switching the type keeps a filled endpoint; an empty one gets the other type's address.
    content().getTypeBox().setSelectedId (2, juce::sendNotificationSync);
    // The synchronous notification has already run the type box's handler here, so the field can
    // be read without running the message loop.
    EXPECT_EQ (content().getEndpointField().getText(), SettingsManager::defaultOpenAIEndpoint);
    // Goes back to the first type so that the next selection of id 2 is a real change; a ComboBox
    // sends nothing when its current id is selected again.
    content().getTypeBox().setSelectedId (1, juce::sendNotificationSync);
    content().getEndpointField().setText ({}, true);
    content().getTypeBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (content().getEndpointField().getText(), SettingsManager::defaultGeminiEndpoint);
}

TEST_F (LLMConfigWindowTest, keys_keptWhileMaskedReplacedWhenTypedClearedWhenEmptied)
{
    const auto id = addThroughForm ("Local", "http://127.0.0.1:9/v1/chat/completions", "sk-FIRST-KEY-1234");
    EXPECT_EQ (keyring->lookup (id), "sk-FIRST-KEY-1234");
    // The key has 17 characters: 13 become bullets and the last four stay readable.
    EXPECT_EQ (content().getKeyField().getText(), juce::String::repeatedString (bullet, 13) + "1234");

    // The field now holds the bullets and "1234". Storing that text would overwrite the real key,
    // so Save has to tell the mask from a typed key.
    window->onSaveClicked();   // untouched: the stored key stays
    EXPECT_EQ (keyring->lookup (id), "sk-FIRST-KEY-1234");

    content().getKeyField().setText ("sk-SECOND-KEY-9876", true);
    window->onSaveClicked();
    EXPECT_EQ (keyring->lookup (id), "sk-SECOND-KEY-9876");

    // An emptied field is not the same as an untouched one: it deletes the stored key.
    content().getKeyField().setText ({}, true);
    window->onSaveClicked();
    EXPECT_EQ (keyring->lookup (id), "");

    // No key ever reaches the settings file or the log.
    content().getKeyField().setText ("sk-THIRD-KEY-5555", true);
    window->onSaveClicked();
    // Checked after all three keys have been saved, so each had its chance to leak. The searched
    // texts leave out the last four characters, so a masked key would not count as a find.
    for (const auto& text : { configFile().loadFileAsString(), readLog() })
        for (auto* secret : { "FIRST-KEY", "SECOND-KEY", "THIRD-KEY" })
            EXPECT_FALSE (text.contains (secret)) << secret;

    // A keyring that refuses: the entry is saved, and the user is told the key was not.
    keyring->setRefusing (true);
    content().getKeyField().setText ("sk-REFUSED-KEY-0000", true);
    window->onSaveClicked();
    EXPECT_EQ (dialogs.lastAlertTitle(), "API Key Not Stored");
    // A refused key must not end up in the settings file as a substitute for the keyring.
    EXPECT_FALSE (configFile().loadFileAsString().contains ("REFUSED"));
}

TEST_F (LLMConfigWindowTest, remove_refusesTheBuiltInAndTheDefaultAndSelectsTheNextRow)
{
    auto& settings = SettingsManager::getInstance();
    // Leaves only the built-in entry, so that it, A and B make up the three rows the rest of the
    // test counts on.
    for (auto& p : settings.getProviders())
        if (p.id != SettingsManager::builtInProviderId)
            settings.removeProvider (p.id);
    settings.save();
    const auto a = addThroughForm ("A", "http://127.0.0.1:9/a", "");
    const auto b = addThroughForm ("B", "http://127.0.0.1:9/b", "sk-B-KEY-4444");
    EXPECT_EQ (keyring->lookup (b), "sk-B-KEY-4444");
    ASSERT_EQ (content().getProviders().size(), 3);

    // The built-in service's entry: refused without a word; its form has no "-".
    content().getList().selectRow (rowOf (SettingsManager::builtInProviderId));
    EXPECT_FALSE (content().getRemoveButton().isEnabled());
    EXPECT_EQ (content().getNameLabel().getText(), "Melvanta AI");
    EXPECT_FALSE (content().getEndpointField().isVisible());
    // Called directly because the button is disabled. The refusal shows only in the log: no
    // question is asked and no alert is added to the two from addThroughForm.
    window->onRemoveClicked();
    EXPECT_TRUE (dialogs.confirmations.empty());
    EXPECT_TRUE (dialogs.alerts.size() == 2u) << "only the two Save alerts";
    EXPECT_TRUE (readLog().contains ("LLMConfigWindow::onRemoveClicked - Cannot remove Melvanta AI"));

    // The default entry: refused with a message.
    settings.setDefaultProviderId (a);
    // The default was changed in the settings behind the window's back, so its list is reloaded
    // before a row is looked up and removed.
    content().loadProviders();
    content().getList().selectRow (rowOf (a));
    window->onRemoveClicked();
    EXPECT_EQ (dialogs.lastAlertTitle(), "Cannot Remove Default Provider");
    EXPECT_EQ (settings.getProviders().size(), 3);

    // Cancel keeps it; OK removes it with its keyring item, and the new last row is selected.
    content().getList().selectRow (rowOf (b));
    // B has to be the last row, or its removal would not test how the selection moves when the
    // selected row number disappears.
    ASSERT_EQ (rowOf (b), 2);
    dialogs.confirmAnswer = false;
    window->onRemoveClicked();
    EXPECT_EQ (settings.getProviders().size(), 3);
    dialogs.confirmAnswer = true;
    window->onRemoveClicked();
    // One question for the cancelled attempt and one for the confirmed one; the two refusals above
    // never got as far as asking.
    EXPECT_EQ (dialogs.confirmations.size(), 2u);
    EXPECT_EQ (settings.getProviders().size(), 2);
    EXPECT_EQ (keyring->lookup (b), "");
    // With row 2 gone only rows 0 and 1 are left, so the selection falls back to 1, which is A.
    EXPECT_EQ (content().getList().getSelectedRow(), 1);
    EXPECT_EQ (content().getCurrentProviderId(), a);
    EXPECT_TRUE (readLog().contains ("LLMConfigWindow::onRemoveClicked - Selecting row: 1"));
}

TEST_F (LLMConfigWindowTest, testConnection_okAgainstTheLocalServerFailedWhenRefused)
{
    LocalHttpServer server;
    server.setDefaultReply ({ 200, R"({"choices":[{"message":{"content":"OK"}}]})" });
    addThroughForm ("Local", server.getBaseUrl() + "/v1/chat/completions", "sk-TEST-KEY-7777");

    window->onTestClicked();
    // Read before the message loop has run: the click only starts the attempt. The button stays
    // disabled until the outcome is in, which makes it the signal the waits below look for.
    EXPECT_EQ (content().getStatusLabel().getText(), "Testing...");
    EXPECT_FALSE (content().getTestButton().isEnabled());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content().getTestButton().isEnabled(); }, 15000));
    EXPECT_EQ (content().getStatusLabel().getText(), "[OK] Connection successful");
    EXPECT_EQ (content().getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (0xff008000));
    ASSERT_EQ (server.getNumRequests(), 1);
    // After the save the key field shows 12 bullets and "7777", so the header proves that the key
    // was fetched from the store.
    EXPECT_EQ (server.getRequests()[0].header ("Authorization"), "Bearer sk-TEST-KEY-7777") << "the stored key, not the mask";

    // The address is changed in the form but not saved, so the attempt has to use what the form
    // shows.
    content().getEndpointField().setText ("http://127.0.0.1:" + juce::String (LocalHttpServer::findRefusedPort()) + "/v1", true);
    window->onTestClicked();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content().getTestButton().isEnabled(); }, 30000));
    EXPECT_EQ (content().getStatusLabel().getText(), "Connection failed");
    EXPECT_EQ (dialogs.lastAlertTitle(), "Connection Failed");
    EXPECT_FALSE (readLog().contains ("TEST-KEY"));

    // A result that arrives after the window closed is dropped.
    content().getEndpointField().setText (server.getBaseUrl() + "/v1/chat/completions", true);
    server.setDefaultReply ({ 200, R"({"choices":[{"message":{"content":"OK"}}]})", "application/json", 300 });
    window->onTestClicked();
    // Closed without running the message loop after the click, so no result can have been
    // delivered while the window was still there.
    window->closeButtonPressed();
    ASSERT_TRUE (server.waitForRequests (2));   // the refused attempt never reached it
    // Leaves time for the late result to come through the message queue; a callback that still
    // used the window would do so here.
    runMessageLoopFor (600);
    EXPECT_EQ (window.getComponent(), nullptr);
}

TEST_F (LLMConfigWindowTest, testConnection_ofTheBuiltInServiceWithoutAnAddressSaysWhereToSetIt)
{
    // The default address counts as none being set, so the attempt has to end in the provider's
    // own hint.
    SettingsManager::getInstance().setBuiltInServiceEndpoint (SettingsManager::defaultBuiltInServiceEndpoint);
    content().getList().selectRow (rowOf (SettingsManager::builtInProviderId));

    window->onTestClicked();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content().getTestButton().isEnabled(); }, 15000));
    EXPECT_EQ (content().getStatusLabel().getText(), "Connection failed");
    // Stops the test here if there is no alert, because back() on an empty vector is undefined.
    ASSERT_FALSE (dialogs.alerts.empty());
    EXPECT_EQ (dialogs.alerts.back().title, "Connection Failed");
    EXPECT_EQ (dialogs.alerts.back().message, OpenAIProvider::unsetServiceAddressText);
}

TEST_F (LLMConfigWindowTest, help_coversTheContentWithTheTextAndALinkToTheManual)
{
    // Runs the button's callback directly, so the overlay is up when the call returns and no mouse
    // event or message loop is needed.
    content().getHelpButton().onClick();
    auto& overlay = content().getHelpOverlay();
    EXPECT_EQ (overlay.getParentComponent(), &content());
    EXPECT_EQ (overlay.getBounds(), content().getLocalBounds());
    EXPECT_TRUE (overlay.getHelpText().startsWith ("Own API Keys\n\nProviders (Gemini, Groq, OpenAI, Local LLMs):\n"));
    EXPECT_EQ (overlay.getTarget(), &content().getHelpButton());

    auto& link = content().getHelpLink();
    EXPECT_EQ (link.getParentComponent(), &overlay);
    // The link is a child of the overlay, so its bounds are in the overlay's coordinates and can
    // be compared with the bubble's.
    EXPECT_TRUE (overlay.getBubbleBounds().contains (link.getBounds()));
    EXPECT_EQ (link.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xff00b4d8));
    link.onClick();
    // The address goes to the recording browser, so no real one opens.
    ASSERT_EQ (browser.opened->size(), 1u);
    EXPECT_EQ (browser.opened->back(), AboutTabContent::webSiteAddress);
}
