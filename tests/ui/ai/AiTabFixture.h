#pragma once

#include "platform/CredentialStore.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/ai/AiTab.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** The real left panel on a scratch settings store, with a take in the processor and one
    provider entry whose address is a local server speaking the chat-completions format (or
    generateContent). The key sits in an in-memory credential store. Every message box the AI
    page shows is recorded instead of opened. Message thread. */
class AiTabFixture : public InputPanelFixture
{
protected:
    struct Message
    {
        juce::String title, text;
    };

    static constexpr const char* providerId = "0123456789abcdef0123456789abcdef";
    static constexpr const char* providerName = "Local Model";
    static constexpr const char* testKey = "sk-local-test-key-7f3a9c";

    void SetUp() override
    {
        platform::setCredentialStoreForTesting (credentials);
        InputPanelFixture::SetUp();
    }

    void TearDown() override
    {
        InputPanelFixture::TearDown();
        platform::setCredentialStoreForTesting (nullptr);
    }

    /** Adds the provider entry (default, enabled) pointed at the local server. */
    void addLocalProvider (const juce::String& type = "openai-compatible", const juce::String& key = testKey,
                           const juce::String& id = providerId, const juce::String& name = providerName)
    {
        auto& settings = SettingsManager::getInstance();
        settings.setGeminiBaseUrl (server.getBaseUrl());
        LLMProviderEntry entry { id, name, type, server.getBaseUrl() + "/v1/chat/completions", "test-model", key, true };
        juce::String error;
        ASSERT_TRUE (settings.addProvider (entry, error)) << error;
        settings.setDefaultProviderId (id);
        settings.save();
    }

    /** Leaves the store without any provider entry and without a default. */
    static void removeAllProviders()
    {
        auto& settings = SettingsManager::getInstance();
        for (const auto& entry : settings.getProviders())
            settings.removeProvider (entry.id);
        settings.setDefaultProviderId ({});
        settings.save();
    }

    /** Turns the developer controls on or off in config.json and reloads the store. */
    void setTestControls (bool on)
    {
        auto& settings = SettingsManager::getInstance();
        settings.save();
        auto json = readConfigJson();
        if (auto* root = json.getDynamicObject())
            root->setProperty ("showTestControls", on);
        writeConfig (juce::JSON::toString (json));
        settings.load();
    }

    /** A two-second phrase of four quarter notes at 120 BPM. */
    void giveTake()
    {
        giveProcessorTake (makeTake ({ { 60, 0.0, 0.45 }, { 64, 0.5, 0.95 }, { 67, 1.0, 1.45 }, { 72, 1.5, 1.95 } }), 120.0, 2.0);
    }

    /** The panel, its AI page with message boxes recorded, on the AI tab. */
    AiTab& makeAiPage (int width = 400, int height = 670)
    {
        auto& panel = makePanel (width, height);
        panel.getTabs().setCurrentTabIndex (LeftPanel::aiTabIndex);
        auto& page = panel.getAiPage();
        page.showMessage = [this] (const juce::String& title, const juce::String& text, juce::MessageBoxIconType) { messages.push_back ({ title, text }); };
        return page;
    }

    static juce::String noteListReply (int firstPitch = 60)
    {
        return "[[" + juce::String (firstPitch) + ",0,480,100],[" + juce::String (firstPitch + 4) + ",480,480,90],["
               + juce::String (firstPitch + 7) + ",960,960,80]]";
    }

    void scriptChatReplies (const std::vector<juce::String>& contents)
    {
        for (const auto& content : contents)
            server.addReply ({ 200, LocalHttpServer::chatCompletionsReply (content) });
    }

    /** Types the prompt, picks the count and presses Generate. */
    void generate (AiTab& page, const juce::String& prompt, int count)
    {
        page.getPromptEditor().setText (prompt, true);
        page.getCountSelector().setCount (count);
        page.onAI2GenerateClicked();
    }

    /** Runs the loop until the run is over (and a little more, so that a stray request would show). */
    bool waitForRunToEnd (AiTab& page, int timeoutMs = 20000)
    {
        const auto ended = runMessageLoopUntil ([&page] { return ! page.isRunning(); }, timeoutMs);
        runMessageLoopFor (1200);
        return ended;
    }

    int numGenerations() const { return processor->getGenerationManager().getGenerations().size(); }

    std::shared_ptr<platform::InMemoryCredentialStore> credentials = std::make_shared<platform::InMemoryCredentialStore>();
    LocalHttpServer server;
    std::vector<Message> messages;
};
