/*
 * Drives whole generation runs through the page's controls and checks them from outside: the
 * requests the server received, the processor's generations, the collected messages, the button
 * text and the log. The usual order is to store a provider pointing at a local server, give the
 * processor a take, queue replies, build the page and start the run. Runs advance on the message
 * loop, so a test keeps that loop going until the run is over before it reads the results.
 * Settings are a singleton, so table-driven tests either restart with fresh ones or compare with
 * counts taken before the case.
 */
#include "llm/OpenAIProvider.h"
// The AI page's run on the real left panel against a local chat-completions / generateContent
// server: one request after the other, what becomes a generation, and how a run ends.

#include "core/MidiProcessor.h"
#include "llm/PromptBuilder.h"
#include "tests/ui/ai/AiTabFixture.h"
#include "tests/ui/input/GuiTestSupport.h"

namespace
{
    // Holds no note list, so a run has to treat it as an unusable reply. Its opening words are
    // also looked up in the log, so a change here must be matched there.
    const juce::String prose ("Sure! Here is a funky bassline that complements your melody.");

    // Builds a note list of exactly the given length. The second value rises by 120 per note, so a
    // count of 3 gives 0, 120 and 240, and no two entries are equal although the pitch stays at
    // 60.
    juce::String notesAtDistinctStarts (int count)
    {
        juce::StringArray notes;
        for (int i = 0; i < count; ++i)
            notes.add ("[60," + juce::String (i * 120) + ",60,100]");
        return "[" + notes.joinIntoString (",") + "]";
    }
}

class AiTabRunTest : public AiTabFixture
{
};

// Follows one run of three from the click to the stored results. The replies differ in pitch, and
// the run is observed while it goes on, because the order of requests and generations can't be
// told from the end state.
TEST_F (AiTabRunTest, threeVariations_areAskedOneAfterTheOtherAndBecomeNamedGenerations)
{
    addLocalProvider();
    giveTake();
    scriptChatReplies ({ noteListReply (60), noteListReply (62), noteListReply (64) });
    auto& page = makeAiPage();

    // The House chip, then the run.
    for (auto* chip : page.getGenreChips())
        if (chip->getButtonText() == "House")
            guitest::click (*chip);
    ASSERT_EQ (page.getSelectedGenre(), "House");

    // The spaces at both ends are deliberate: the request, the stored parameters and the recent
    // prompts are all expected to hold the trimmed text.
    const juce::String prompt ("  Make it bouncier with a syncopated bass  ");
    generate (page, prompt, 3);
    ASSERT_TRUE (page.isRunning());
    EXPECT_FALSE (page.getGenerateButton().isEnabled());

    // Every status the button shows while the run goes on, and the generations seen at each request.
    juce::StringArray statuses;
    // Entry n is the number of generations that existed when request n was first noticed, so a
    // strictly sequential run gives 0, 1, 2. Requests sent together would repeat a number.
    std::vector<int> generationsAtRequest;
    // The condition doubles as the recorder, since it is evaluated again and again while the loop
    // runs. A text is added only when it differs from the last one, which folds repeated polls
    // into one entry, and the empty check keeps the index from becoming -1.
    runMessageLoopUntil ([&] {
        if (statuses.isEmpty() || statuses[statuses.size() - 1] != page.getGenerateButton().getText())
            statuses.add (page.getGenerateButton().getText());
        // Catches up by as many entries as there are new requests, so the list still ends up with
        // one entry per request if two arrive between polls.
        while ((int) generationsAtRequest.size() < server.getNumRequests())
            generationsAtRequest.push_back (numGenerations());
        // The running check comes after the text is read, so the poll that finds the run over has
        // already recorded the final "Generate".
        return ! page.isRunning();
    },
                         20000);
    // Keeps the loop alive for longer than the 500 ms pause between requests, so that an unwanted
    // fourth request would arrive in time to break the count of three below.
    runMessageLoopFor (1200);

    EXPECT_EQ (statuses, juce::StringArray ({ "Generating 1/3...", "Generating 2/3...", "Generating 3/3...", "Generate" }));
    EXPECT_TRUE (page.getGenerateButton().isEnabled());
    EXPECT_TRUE (messages.empty());

    // Three requests, each after the previous reply became a generation and at least 500 ms later.
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (generationsAtRequest, (std::vector<int> { 0, 1, 2 }));
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE (requests[i].receivedAtMs - requests[i - 1].receivedAtMs, 500.0) << i;

    // Each carries exactly the prompts the builders make from the loop region and the typed text.
    AIPromptRequest request;
    // Only the genre is set. The boldness stays at the struct's default, which must lead to the
    // same prompts as the page's untouched slider for the comparisons to hold.
    request.genre = "House";
    auto& roll = panel->inputRoll;
    // The last argument is the loop length in ticks: seconds times 2 beats per second at 120 BPM
    // times 480 ticks per beat. A loop of 2 seconds gives 1920.
    const auto expectedUser = buildUserPrompt (request, roll.getLoopRegionMidi(), processor->getPreparedSampleRate(), 120.0,
                                               prompt.trim(), (int) ((roll.getLoopEnd() - roll.getLoopStart()) * 2.0 * 480.0));
    for (const auto& r : requests)
    {
        EXPECT_EQ (r.path, "/v1/chat/completions");
        EXPECT_EQ (r.header ("Authorization"), juce::String ("Bearer ") + testKey);
        EXPECT_EQ (LocalHttpServer::userPromptOf (r), expectedUser);
        EXPECT_TRUE (expectedUser.contains ("Make it bouncier with a syncopated bass"));
        // Guards against an expected text that lacks the notes: comparing the request with the
        // builder's own output would not notice if both left them out.
        EXPECT_TRUE (expectedUser.contains (MidiProcessor::midiToJson (roll.getLoopRegionMidi(), processor->getPreparedSampleRate(), 120.0, 0).substring (0, 20)));
        const auto body = juce::JSON::parse (r.body);
        EXPECT_EQ (body["messages"][0]["content"].toString(), buildSystemPrompt (request));
        EXPECT_NEAR ((double) body["temperature"], 0.75, 1.0e-6);
    }

    const auto& generations = processor->getGenerationManager().getGenerations();
    ASSERT_EQ (generations.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& g = generations[i];
        EXPECT_EQ (g.filename, "generation_0" + juce::String (i + 1) + ".mid");
        // The name is the provider's name followed by the first 25 characters of the trimmed
        // prompt, with "..." because the prompt is longer. The cut falls after the "s" of
        // "syncopated".
        EXPECT_EQ (g.transformationType, "Local Model: Make it bouncier with a s...");
        EXPECT_EQ (g.id.length(), 32);
        EXPECT_TRUE (g.id.containsOnly ("0123456789abcdef"));
        // Compared as one line of text, so the order of the keys and the form 50.0 count as well
        // as the values.
        EXPECT_EQ (juce::JSON::toString (g.parameters, true),
                   R"({"boldness": 50.0, "prompt": "Make it bouncier with a syncopated bass", "provider": "Local Model"})");
        EXPECT_EQ (g.generationTempo, 120.0);
        EXPECT_NEAR (g.loopEndTime, 2.0, 1.0e-9);
        EXPECT_FALSE (g.midi.isEmpty());
    }
    // The newest prompt is expected at the front of the list.
    EXPECT_EQ (SettingsManager::getInstance().getRecentAI2Prompts()[0], "Make it bouncier with a syncopated bass");
    // A run of several variations leaves its first generation as the last armed one; the second
    // and third do not take over.
    EXPECT_EQ (processor->copyLastArmedGenerationId(), generations[0].id);

    // The key went to this server's requests only, and never to the log or config.json.
    EXPECT_FALSE (readLog().contains (testKey));
    EXPECT_FALSE (configFile().loadFileAsString().contains (testKey));
}

// Runs the same page against the other provider type, whose path, request body and reply have a
// different shape, once for each boldness.
TEST_F (AiTabRunTest, boldness_setsTheTemperatureAndASingleVariationShowsPlainGenerating)
{
    // The three points lie on one line, 0.3 + 0.009 * boldness: 50 gives 0.3 + 0.45 = 0.75.
    // Testing both ends and the middle pins the range as well as the slope.
    const struct
    {
        double boldness;
        double temperature;
    } cases[] = { { 0.0, 0.3 }, { 50.0, 0.75 }, { 100.0, 1.2 } };

    addLocalProvider ("gemini");
    giveTake();
    auto& page = makeAiPage();

    for (const auto& c : cases)
    {
        // The 300 ms delay keeps the run open long enough for the button's text to be read before
        // the reply arrives.
        server.addReply ({ 200, LocalHttpServer::generateContentReply ("```json\n" + noteListReply() + "\n```"), "application/json", 300 });
        // The synchronous notification makes the slider's listeners run before the click, so the
        // request already uses the new value.
        page.getBoldnessSlider().setValue (c.boldness, juce::sendNotificationSync);
        // The server lives through all the cases, so its request count is compared with the count
        // before this run.
        const auto before = server.getNumRequests();
        generate (page, "Add chords", 1);
        EXPECT_EQ (page.getGenerateButton().getText(), "Generating...") << c.boldness;
        ASSERT_TRUE (waitForRunToEnd (page)) << c.boldness;

        const auto requests = server.getRequests();
        ASSERT_EQ ((int) requests.size(), before + 1) << c.boldness;
        EXPECT_TRUE (requests.back().path.endsWith ("/models/test-model:generateContent")) << requests.back().path;
        EXPECT_NEAR ((double) juce::JSON::parse (requests.back().body)["generationConfig"]["temperature"], c.temperature, 1.0e-6);
        EXPECT_TRUE (LocalHttpServer::userPromptOf (requests.back()).contains ("Add chords"));
    }

    // A fenced reply with its language word is read; every run made one generation.
    EXPECT_EQ (numGenerations(), 3);
    // The stored value is the one from the last case, which shows that moving the slider writes
    // the setting.
    EXPECT_EQ (SettingsManager::getInstance().getAi2Boldness(), 100);
    EXPECT_TRUE (messages.empty());
    EXPECT_FALSE (readLog().contains (testKey));
}

// Each case scripts the replies in order and gives the number of requests and generations they
// must lead to. An unusable reply costs a request but no variation, so requests can exceed the
// count asked for.
TEST_F (AiTabRunTest, unusableReplies_areAskedAgainAndThreeInARowEndTheRun)
{
    const struct
    {
        const char* name;
        int count;
        std::vector<juce::String> replies;
        int requests, generations;
        // An empty message means the run must end without showing one. In the third case two
        // unusable replies, a usable one, two more unusable and a usable one make 6 requests and 2
        // generations; a counter that was not reset would end the run at the fourth request.
        const char* message;
    } cases[] = {
        { "prose is not counted and asked again", 1, { prose, noteListReply() }, 2, 1, "" },
        { "a fence without a line feed is not stripped", 1, { "```" + noteListReply() + "```", noteListReply() }, 2, 1, "" },
        { "the count of unusable replies starts again after a usable one", 2, { prose, "[]", noteListReply(), prose, "[[60,0,480,100]", noteListReply() }, 6, 2, "" },
        { "three unusable replies in a row end the run", 3, { noteListReply(), prose, "[]", "[[60,0,480" }, 4, 1, "Failed to generate: The AI gave no usable notes in 3 replies in a row.\n\n1 variation(s) generated successfully." },
        { "with nothing generated the message says so", 2, { prose, prose, prose }, 3, 0, "Failed to generate: The AI gave no usable notes in 3 replies in a row.\n\n0 variation(s) generated successfully." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartWithFreshSettings();
        addLocalProvider();
        giveTake();
        messages.clear();
        // A server for each case, so that neither the request count nor replies left in the queue
        // carry over into the next one.
        LocalHttpServer caseServer;
        juce::String error;
        // The provider was added with the fixture's server as its address. Updating it under the
        // same id moves it to this case's server and leaves it the default.
        ASSERT_TRUE (SettingsManager::getInstance().updateProvider (providerId,
                                                                    { providerId, providerName, "openai-compatible", caseServer.getBaseUrl() + "/v1/chat/completions", "test-model", testKey, true },
                                                                    error))
            << error;
        for (const auto& reply : c.replies)
            caseServer.addReply ({ 200, LocalHttpServer::chatCompletionsReply (reply) });
        // Usable on purpose: a run that went on after three unusable replies would get notes here
        // and show up as extra requests and generations.
        caseServer.setDefaultReply ({ 200, LocalHttpServer::chatCompletionsReply (noteListReply()) });

        auto& page = makeAiPage();
        generate (page, "Add a bassline", c.count);
        ASSERT_TRUE (waitForRunToEnd (page));

        EXPECT_EQ (caseServer.getNumRequests(), c.requests);
        EXPECT_EQ (numGenerations(), c.generations);
        // Compares the characters, not the pointer: the cases without a message hold an empty
        // literal, not null.
        if (juce::String (c.message).isEmpty())
        {
            EXPECT_TRUE (messages.empty());
        }
        else
        {
            ASSERT_EQ (messages.size(), 1u);
            EXPECT_EQ (messages[0].title, "Generation Error");
            EXPECT_EQ (messages[0].text, c.message);
        }
        // The button has to come back after a failed run just as after a successful one, otherwise
        // the user could not try again.
        EXPECT_TRUE (page.getGenerateButton().isEnabled());
        EXPECT_EQ (page.getGenerateButton().getText(), "Generate");
    }

    EXPECT_TRUE (readLog().contains ("AI returned invalid format: Sure! Here is"));
}

// Sends lists on both sides of the upper limit, 1000 and 1001, and an empty one. The log tells the
// reasons for refusal apart, since the run itself treats them alike.
TEST_F (AiTabRunTest, noteCounts_ofZeroAndAboveOneThousandAreRefused)
{
    const struct
    {
        const char* name;
        juce::String reply;
        int generations;
        const char* log;
    } cases[] = {
        { "an empty list", "[]", 0, "Generated MIDI is empty" },
        { "1000 notes", notesAtDistinctStarts (1000), 1, nullptr },
        { "1001 notes", notesAtDistinctStarts (1001), 0, "Generated MIDI has invalid note count: 1001" },
    };

    addLocalProvider();
    giveTake();
    // Without the repairs the notes reach the count check as the model sent them.
    SettingsManager::getInstance().setPostProcessToggles ({ false, false, false, false, false, false });
    auto& page = makeAiPage();

    // What follows a refused reply is prose, so a refusal ends the run after two more requests.
    server.setDefaultReply ({ 200, LocalHttpServer::chatCompletionsReply ("no notes") });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Provider, page and history are shared by the cases here, so both counts are taken as
        // differences.
        const auto before = numGenerations();
        const auto requestsBefore = server.getNumRequests();
        // The queued reply is used first and the default only after it. A refused list is
        // therefore followed by two prose replies, which makes three unusable ones in a row and 3
        // requests; an accepted list ends the run after 1.
        server.addReply ({ 200, LocalHttpServer::chatCompletionsReply (c.reply) });
        generate (page, "Many notes", 1);
        ASSERT_TRUE (waitForRunToEnd (page));
        EXPECT_EQ (numGenerations() - before, c.generations);
        EXPECT_EQ (server.getNumRequests() - requestsBefore, c.generations == 1 ? 1 : 3);
        // Null marks the accepted list, for which no refusal is expected in the log.
        if (c.log != nullptr)
        {
            EXPECT_TRUE (readLog().contains (c.log));
        }
    }
}

// A provider's error ends the run at once, unlike an unusable reply, which is asked again. Each
// case asks for four variations and fails the third request, so there is progress to report.
TEST_F (AiTabRunTest, providerErrors_endTheRunWithTheirTextAndTheCountSoFar)
{
    const struct
    {
        const char* name;
        // Chooses how the provider is set up: the built-in service takes its address from a
        // setting of its own, the other provider carries it in its entry.
        bool builtIn;
        juce::String errorBody;
        const char* message;
    } cases[] = {
        { "a service error", false, R"({"error":{"message":"Server overloaded"}})", "Failed to generate: Server overloaded" },
        { "the built-in service's coded error shows its message alone", true, R"({"error":"E42","message":"Daily limit reached"})",
          "Failed to generate: Daily limit reached" },
        { "a coded text without a bar is shown whole", false, R"({"error":{"message":"mvcode:E42 no separator"}})",
          "Failed to generate: mvcode:E42 no separator" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartWithFreshSettings();
        messages.clear();
        LocalHttpServer caseServer;
        auto& settings = SettingsManager::getInstance();
        juce::String error;
        if (c.builtIn)
        {
            settings.setBuiltInServiceEndpoint (caseServer.getBaseUrl() + "/v1/chat/completions");
            auto entry = settings.getProviderById (SettingsManager::builtInProviderId);
            // An empty id means that the list has no such entry. The new one leaves the endpoint
            // empty, as the address was set separately above.
            if (entry.id.isEmpty())
            {
                entry = { SettingsManager::builtInProviderId, "Melvanta AI", "openai-compatible", "", "melvanta", "", true };
            }
            entry.name = "Melvanta AI";
            entry.apiKey = testKey;
            entry.enabled = true;
            // Looks the id up again, because entry.id is filled in by now in both cases and no
            // longer tells whether the entry is stored. Adding or updating depends on that.
            const auto stored = settings.getProviderById (entry.id).id.isEmpty() ? settings.addProvider (entry, error)
                                                                                 : settings.updateProvider (entry.id, entry, error);
            ASSERT_TRUE (stored) << error;
            settings.setDefaultProviderId (entry.id);
        }
        else
        {
            ASSERT_TRUE (settings.addProvider ({ providerId, providerName, "openai-compatible",
                                                 caseServer.getBaseUrl() + "/v1/chat/completions", "m", testKey, true },
                                               error));
            settings.setDefaultProviderId (providerId);
        }
        giveTake();

        caseServer.addReply ({ 200, LocalHttpServer::chatCompletionsReply (noteListReply()) });
        caseServer.addReply ({ 200, LocalHttpServer::chatCompletionsReply (noteListReply (62)) });
        caseServer.addReply ({ 500, c.errorBody });
        // Would answer a fourth request with usable notes, so a run that carried on after the
        // error would be seen in both counts.
        caseServer.setDefaultReply ({ 200, LocalHttpServer::chatCompletionsReply (noteListReply()) });

        auto& page = makeAiPage();
        generate (page, "Add a bassline", 4);
        ASSERT_TRUE (waitForRunToEnd (page));

        // The error ends the run: no fourth request, the two generations stay.
        EXPECT_EQ (caseServer.getNumRequests(), 3);
        EXPECT_EQ (numGenerations(), 2);
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0].title, "Generation Error");
        // The provider's text comes first, then a blank line and the number of generations made
        // before the error.
        EXPECT_EQ (messages[0].text, juce::String (c.message) + "\n\n2 variation(s) generated successfully.");
        EXPECT_TRUE (page.getGenerateButton().isEnabled());
        EXPECT_TRUE (readLog().contains ("AI 2 sequential generation error: "));
    }
}

// With an empty key the failure is reported while the run is still being started, so the message
// is expected as soon as generate returns, without waiting for the run to end.
TEST_F (AiTabRunTest, aProviderWithoutKey_failsInsideGenerateAndTheRunEndsCleanly)
{
    // The error comes back from inside generate: the provider must outlive that call.
    addLocalProvider ("openai-compatible", "");
    giveTake();
    auto& page = makeAiPage();

    generate (page, "Add chords", 3);

    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Generation Error");
    // Nothing was generated, and here the text has no line with the count, unlike a run that ends
    // on three unusable replies, which reports 0 variations.
    EXPECT_EQ (messages[0].text, "Failed to generate: API key not set. Please set your API key in the configuration.");
    EXPECT_FALSE (page.isRunning());
    EXPECT_TRUE (page.getGenerateButton().isEnabled());
    EXPECT_EQ (page.getGenerateButton().getText(), "Generate");

    // Waits past the 500 ms pause, so that a second variation wrongly started after the failure
    // would show as a request or another message.
    runMessageLoopFor (800);
    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_EQ (numGenerations(), 0);
    EXPECT_EQ (messages.size(), 1u);
}

TEST_F (AiTabRunTest, theBuiltInServiceWithoutAnAddress_saysWhereToSetItAndSendsNothing)
{
    // A fresh settings file: the built-in service is the default and its address the placeholder.
    restartWithFreshSettings();
    auto& settings = SettingsManager::getInstance();
    // These two checks are preconditions. With another default provider or a real address the run
    // would fail for a different reason, or not at all.
    ASSERT_EQ (settings.getDefaultProviderId(), juce::String (SettingsManager::builtInProviderId));
    ASSERT_EQ (settings.getBuiltInServiceEndpoint(), juce::String (SettingsManager::defaultBuiltInServiceEndpoint));
    giveTake();
    auto& page = makeAiPage();

    generate (page, "Add chords", 2);
    ASSERT_TRUE (waitForRunToEnd (page));

    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Generation Error");
    EXPECT_EQ (messages[0].text, "Failed to generate: " + juce::String (OpenAIProvider::unsetServiceAddressText));
    EXPECT_EQ (numGenerations(), 0);
}

// Destroys the panel at the two moments when a run has something outstanding: a reply not yet
// received, and a timed next request. Neither may have an effect afterwards.
TEST_F (AiTabRunTest, closingThePanelMidRun_sendsNothingMoreAndTouchesNothing)
{
    const struct
    {
        const char* name;
        int firstReplyDelayMs;
        bool closeAfterFirstGeneration;
    } cases[] = {
        { "while a reply is on its way", 400, false },
        { "during the pause before the next request", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartWithFreshSettings();
        LocalHttpServer caseServer;
        auto& settings = SettingsManager::getInstance();
        juce::String error;
        ASSERT_TRUE (settings.addProvider ({ providerId, providerName, "openai-compatible",
                                             caseServer.getBaseUrl() + "/v1/chat/completions", "m", testKey, true },
                                           error));
        settings.setDefaultProviderId (providerId);
        giveTake();
        caseServer.addReply ({ 200, LocalHttpServer::chatCompletionsReply (noteListReply()), "application/json", c.firstReplyDelayMs });
        caseServer.setDefaultReply ({ 200, LocalHttpServer::chatCompletionsReply (noteListReply()) });

        auto& page = makeAiPage();
        generate (page, "Add a bassline", 3);
        // Closing before the request has reached the server would test a different moment and make
        // the expected count of 1 unreliable.
        ASSERT_TRUE (caseServer.waitForRequests (1));
        if (c.closeAfterFirstGeneration)
        {
            // The generation marks the start of the pause. The loop stops as soon as it exists,
            // which leaves the next request still to come when the panel goes.
            ASSERT_TRUE (runMessageLoopUntil ([this] { return numGenerations() == 1; }));
        }

        const auto generationsAtClose = numGenerations();
        // Takes the page along, so the page reference must not be used from here on. The checks
        // below read only the server, the history and the messages.
        panel.reset();
        // Longer than the 400 ms reply delay and the 500 ms pause together, so anything still
        // pending would have had time to act.
        runMessageLoopFor (1500);

        EXPECT_EQ (caseServer.getNumRequests(), 1);
        EXPECT_EQ (numGenerations(), generationsAtClose);
        EXPECT_TRUE (messages.empty());
    }
}

// A new generation takes its number from the size of the history and its target from the newest
// entry: nine existing ones lead to generation_10 with the ninth one's target, an empty history to
// generation_01 with none.
TEST_F (AiTabRunTest, generationFileNamesAndTargets_followTheHistory)
{
    const struct
    {
        int existing;
        const char* filename;
        const char* target;
    } cases[] = {
        { 0, "generation_01.mid", "" },
        { 9, "generation_10.mid", "fedcba9876543210fedcba9876543210" },
    };

    for (const auto& c : cases)
    {
        restartWithFreshSettings();
        addLocalProvider();
        giveTake();
        for (int i = 0; i < c.existing; ++i)
        {
            Generation g;
            g.id = juce::Uuid().toString();
            g.midi = makeTake ({ { 60, 0.0, 0.5 } });
            // Only the newest entry gets the expected target. The others hold a different text, so
            // taking the target from any of them would fail the check.
            g.targetReceiverUuid = i == c.existing - 1 ? juce::String (c.target) : juce::String ("older");
            processor->getGenerationManager().addGeneration (g);
        }
        server.addReply ({ 200, LocalHttpServer::chatCompletionsReply (noteListReply()) });

        auto& page = makeAiPage();
        generate (page, "Exactly twenty-five chars", 1);
        ASSERT_TRUE (waitForRunToEnd (page));

        const auto& generations = processor->getGenerationManager().getGenerations();
        ASSERT_EQ (generations.size(), c.existing + 1);
        EXPECT_EQ (generations.getLast().filename, c.filename);
        EXPECT_EQ (generations.getLast().targetReceiverUuid, c.target);
        // A prompt of exactly 25 characters is named without "...".
        EXPECT_EQ (generations.getLast().transformationType, "Local Model: Exactly twenty-five chars");
    }
}

// Each case lacks exactly one thing the run needs, so the message shown can only come from that
// check.
TEST_F (AiTabRunTest, refusals_sayWhatIsMissingAndSendNothing)
{
    const struct
    {
        const char* name;
        bool take, provider;
        const char* prompt;
        const char *title, *text;
        bool remembered;
    } cases[] = {
        { "no recording", false, true, "Add chords", "No Recording", "Please record or load some MIDI first.", false },
        { "a prompt of spaces", true, true, "   ", "Empty Prompt", "Please enter what you want the AI to create.", false },
        { "no provider", true, false, "Add chords", "No Provider",
          "No default LLM provider configured. Please set one up in Configuration.", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartWithFreshSettings();
        messages.clear();
        // Fresh settings already have the built-in service as their default, so the case without a
        // provider has to remove the entries and not merely add none.
        if (c.provider)
            addLocalProvider();
        else
            removeAllProviders();
        if (c.take)
            giveTake();

        auto& page = makeAiPage();
        generate (page, c.prompt, 2);
        runMessageLoopFor (100);

        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0].title, c.title);
        EXPECT_EQ (messages[0].text, c.text);
        EXPECT_FALSE (page.isRunning());
        EXPECT_EQ (server.getNumRequests(), 0);
        // The prompt is remembered before the provider is looked for.
        EXPECT_EQ (SettingsManager::getInstance().getRecentAI2Prompts().contains ("Add chords"), c.remembered);
    }
}

// Presses the button first without a take, which must be refused, then with one. The model is left
// out, so the result depends only on the take and the repairs.
TEST_F (AiTabRunTest, bypassLlm_sendsTheInputThroughTheRepairsIntoAPassthroughGeneration)
{
    setTestControls (true);
    auto& empty = makeAiPage();
    empty.getBypassButton().triggerClick();
    // triggerClick only posts the click, so the loop has to run before its effect can be checked.
    runMessageLoopFor (50);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "No Recording");
    EXPECT_EQ (numGenerations(), 0);

    messages.clear();
    giveTake();
    // This entry has a target so that the empty target further down means something: a passthrough
    // does not inherit it as a normal generation would. It also makes the new file number 02.
    Generation routed;
    routed.id = juce::Uuid().toString();
    routed.targetReceiverUuid = "fedcba9876543210fedcba9876543210";
    processor->getGenerationManager().addGeneration (routed);

    auto& page = makeAiPage();
    ASSERT_TRUE (page.getBypassButton().isVisible());
    page.getBypassButton().triggerClick();
    runMessageLoopFor (50);

    EXPECT_TRUE (messages.empty());
    EXPECT_EQ (server.getNumRequests(), 0);
    const auto& generations = processor->getGenerationManager().getGenerations();
    ASSERT_EQ (generations.size(), 2);
    const auto& g = generations.getLast();
    EXPECT_EQ (g.filename, "passthrough_02.mid");
    EXPECT_EQ (g.transformationType, "Passthrough (Post-Process Test)");
    EXPECT_TRUE (g.targetReceiverUuid.isEmpty());
    EXPECT_TRUE (g.parameters.isVoid());

    // Counts note-ons only, as the sequence also holds the events that end the notes.
    int notes = 0;
    for (const auto m : g.midi)
        notes += m.getMessage().isNoteOn() ? 1 : 0;
    EXPECT_EQ (notes, 4);
    EXPECT_TRUE (readLog().contains ("Passthrough result: 4 notes after post-processing"));
}
