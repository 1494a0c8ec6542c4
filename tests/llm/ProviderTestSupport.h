#pragma once

#include "core/SettingsManager.h"
#include "llm/LLMProvider.h"
#include "llm/PromptBuilder.h"
#include "tests/generator/MessageLoop.h"
#include "tests/llm/LlmTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

/** What the callbacks of one `generate` saw. */
struct CallbackRecord
{
    int successes = 0;
    int errors = 0;
    juce::String text;
    bool allOnMessageThread = true;

    int total() const { return successes + errors; }
};

/** Callbacks that write into one record. */
struct RecordingCallbacks
{
    std::shared_ptr<CallbackRecord> record = std::make_shared<CallbackRecord>();

    LLMProvider::Callback onSuccess() const
    {
        return [r = record] (const juce::String& text) { note (*r, text); ++r->successes; };
    }

    LLMProvider::Callback onError() const
    {
        return [r = record] (const juce::String& text) { note (*r, text); ++r->errors; };
    }

    static void note (CallbackRecord& r, const juce::String& text)
    {
        r.text = text;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            r.allOnMessageThread = false;
    }
};

/** The system and user prompts of an AI run over a short melody, as the prompt builder writes
    them (the user prompt carries the melody as a note list). */
struct RunPrompts
{
    juce::String system;
    juce::String user;

    static RunPrompts forShortMelody()
    {
        AIPromptRequest request;
        request.genre = "House";
        const auto input = LlmTestSupport::bufferOfNotes ({ { 60, 0, 480, 100 }, { 64, 480, 480, 90 }, { 67, 960, 960, 80 } },
                                                          44100.0, 120.0);
        return { buildSystemPrompt (request),
                 buildUserPrompt (request, input, 44100.0, 120.0, juce::String::fromUTF8 ("Make it \"bouncier\" \u00fcber alles"), 1920) };
    }
};

/** A scratch settings store and a local server the services' addresses can point at. */
class ProviderTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        start();
        SettingsManager::getInstance().setGeminiBaseUrl (server.getBaseUrl());
    }

    juce::String openAIEndpoint() const { return server.getBaseUrl() + "/v1/chat/completions"; }

    /** Points the built-in service's address at the local server. */
    void serveBuiltInServiceLocally() const
    {
        SettingsManager::getInstance().setBuiltInServiceEndpoint (server.getBaseUrl() + "/v1/chat/completions");
    }

    /** Runs one request and the message loop until its callback came (and a little longer, so
        that a second callback would be seen too). */
    std::shared_ptr<CallbackRecord> generateAndWait (LLMProvider& provider, const juce::String& userPrompt = "Make a melody",
                                                     const juce::String& systemPrompt = "You are a producer",
                                                     float temperature = 0.75f)
    {
        RecordingCallbacks callbacks;
        provider.generate (userPrompt, systemPrompt, temperature, callbacks.onSuccess(), callbacks.onError());
        auto record = callbacks.record;
        runMessageLoopUntil ([record] { return record->total() > 0; }, 20000);
        runMessageLoopFor (20);
        return record;
    }

    LocalHttpServer server;
};
