// A musician asks a language model for variations in the real host: the generator's window under
// Xvfb, driven with xdotool at the places its own layout gives; the model is a local server on
// 127.0.0.1 that speaks the chat-completions format, records each request and answers from a
// script. The provider's key lives in a throw-away GNOME keyring that this test and the host
// process share (run with tests/support/run-with-keyring.sh, see CMakeLists.txt). Screenshots of
// each step are kept as test artifacts (build/test-artifacts/ai-flow-*.png).

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"
#include "WindowFlow.h"
#include "platform/CredentialStore.h"
#include "tests/support/LocalHttpServer.h"
#include "ui/ai/AiTab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace WindowFlow;

namespace
{
    constexpr const char* providerId = "5a1e0c0ffee0000000000000000000aa";
    constexpr const char* key = "sk-flow-keyring-only-91c2e7";
    const juce::String prompt ("Add a funky bassline with octave jumps");

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& [name, value] : properties)
            o->setProperty (name, value);
        return juce::var (o);
    }

    /** The window's size, one provider entry at the local server (its key is not in the file),
        and the other services' addresses on this computer too (the built-in one where nothing
        listens, since an entry at its address would be taken for it), so nothing leaves it. */
    juce::String configFor (const LocalHttpServer& server)
    {
        const auto endpoint = server.getBaseUrl() + "/v1/chat/completions";
        const auto config = object ({
            { "ui", object ({ { "windowWidth", 1100 }, { "windowHeight", 720 }, { "separatorRatio", 0.4 }, { "defaultProviderId", providerId } }) },
            { "services", object ({ { "builtInEndpoint", "http://127.0.0.1:" + juce::String (LocalHttpServer::findRefusedPort()) + "/v1/chat/completions" }, { "geminiBaseUrl", server.getBaseUrl() } }) },
            { "llmProviders", juce::Array<juce::var> { object ({ { "id", providerId }, { "name", "Local Model" }, { "type", "openai-compatible" }, { "endpoint", endpoint }, { "model", "local-model" }, { "apiKey", "" }, { "enabled", true } }) } },
        });
        return juce::JSON::toString (config);
    }

    juce::String noteList (const std::vector<int>& pitches)
    {
        juce::StringArray notes;
        for (size_t i = 0; i < pitches.size(); ++i)
            notes.add ("[" + juce::String (pitches[i]) + "," + juce::String ((int) i * 480) + ",400,100]");
        return "[" + notes.joinIntoString (",") + "]";
    }

    /** Milliseconds since midnight of a log line's "HH:MM:SS.mmm" stamp, or of a moment. */
    int dayMsOfLine (const juce::String& line)
    {
        const auto parts = juce::StringArray::fromTokens (line.substring (0, 12), ":.", {});
        return ((parts[0].getIntValue() * 60 + parts[1].getIntValue()) * 60 + parts[2].getIntValue()) * 1000 + parts[3].getIntValue();
    }

    int dayMsOf (juce::int64 millisSinceEpoch)
    {
        const juce::Time t (millisSinceEpoch);
        return ((t.getHours() * 60 + t.getMinutes()) * 60 + t.getSeconds()) * 1000 + t.getMilliseconds();
    }

    /** The pitches of the note list after "INPUT NOTES: " in a user prompt. */
    std::vector<int> inputPitchesOf (const juce::String& userPrompt)
    {
        const auto list = juce::JSON::parse (userPrompt.fromFirstOccurrenceOf ("INPUT NOTES: ", false, false)
                                                 .upToFirstOccurrenceOf ("\n\n", false, false));
        std::vector<int> pitches;
        if (auto* notes = list.getArray())
            for (auto& n : *notes)
                pitches.push_back ((int) n[0]);
        return pitches;
    }

    /** Where the AI page's controls sit: on the page as it opens, with the page scrolled to its
        end, and with three generations listed. */
    struct AiLayout
    {
        EditorLayoutProbe::Layout onTab, scrolledDown, withRows;
        juce::Rectangle<int> pageViewport;
        juce::String error;
    };

    AiLayout probeAiPage (const HostScratchFolder& scratch)
    {
        AiLayout result;
        EditorLayoutProbe::EditorSession session (scratch);
        if (session.editor == nullptr || ! EditorLayoutProbe::showTab (*session.editor, "AI"))
        {
            result.error = "no AI tab";
            return result;
        }
        auto& editor = *session.editor;
        result.onTab = EditorLayoutProbe::walkEditor (editor);

        auto* page = EditorLayoutProbe::findChild<AiTab> (editor, [] (auto&) { return true; });
        auto* viewport = page != nullptr ? page->findParentComponentOfClass<juce::Viewport>() : nullptr;
        if (viewport == nullptr)
        {
            result.error = "the AI page is not on a scrolling page";
            return result;
        }
        result.pageViewport = editor.getLocalArea (viewport, viewport->getLocalBounds());
        viewport->setViewPositionProportionately (0.0, 1.0);
        result.scrolledDown = EditorLayoutProbe::walkEditor (editor);

        for (int i = 1; i <= 3; ++i)
        {
            Generation generation;
            generation.id = juce::Uuid().toString();
            generation.filename = "generation_0" + juce::String (i) + ".mid";
            generation.transformationType = "Local Model: probe";
            generation.sampleRateHz = 48000.0;
            generation.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            generation.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 24000);
            session.processor->getGenerationManager().addGeneration (generation);
        }
        result.withRows = EditorLayoutProbe::walkEditor (editor);
        return result;
    }
}

TEST (AiPageFlow, asksForThreeVariationsOneAfterTheOtherPlaysTheFirstAndStopsAtAnError)
{
    if (std::getenv ("MELVANTA_TEST_KEYRING") == nullptr)
        GTEST_SKIP() << "needs its own keyring session: ctest -R host.AiPageFlow (tests/support/run-with-keyring.sh)";
    if (const auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    LocalHttpServer server;
    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch, configFor (server)));
    ASSERT_TRUE (writeConfig (probeScratch, configFor (server)));

    // The key goes into the keyring the host process reaches, never into a file.
    juce::String storeError;
    ASSERT_TRUE (platform::getCredentialStore()->store (providerId, key, storeError)) << storeError;

    const auto layout = probeAiPage (probeScratch);
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    ASSERT_EQ (layout.onTab.count ("editor:prompt"), 1u) << describe (layout.onTab);
    for (const auto* name : { "button:House", "count:3", "button:Generate" })
        ASSERT_EQ (layout.scrolledDown.count (name), 1u) << name << "\n"
                                                         << describe (layout.scrolledDown);
    for (const auto* name : { "row:generation_01.mid", "row:generation_01.mid.play", "row:generation_03.mid", "table" })
        ASSERT_EQ (layout.withRows.count (name), 1u) << name << "\n"
                                                     << describe (layout.withRows);

    // Three usable answers for the first run.
    const std::vector<std::vector<int>> answers { { 62, 65, 69, 74 }, { 60, 64, 67, 72 }, { 57, 60, 64, 69 } };
    for (const auto& pitches : answers)
        server.addReply ({ 200, LocalHttpServer::chatCompletionsReply (noteList (pitches)) });

    // Four bars of quarter notes at 120 bpm while the host's transport runs; it stops at 8.5 s,
    // which ends the automatic recording.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const std::vector<int> notes { 60, 64, 67, 72, 71, 67, 64, 62, 60, 64, 67, 72, 74, 72, 67, 64 };
    const auto quarterSamples = (juce::int64) (sampleRate / 2.0);
    juce::StringArray args { "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                             "--playing", "--tempo", "120", "--sample-rate", "48000", "--block-size", juce::String (blockSize),
                             "--stop-at", juce::String ((int) (8.5 * sampleRate / blockSize)),
                             "--blocks", juce::String ((int) (75.0 * sampleRate / blockSize)) };
    for (int i = 0; i < (int) notes.size(); ++i)
    {
        args.addArray ({ "--event", noteEvent (i * quarterSamples + 100, 0x90, notes[(size_t) i], 100) });
        args.addArray ({ "--event", noteEvent ((i + 1) * quarterSamples - 2400, 0x80, notes[(size_t) i], 0) });
    }

    HostProcess host (scratch, HostProcess::Display::xvfb);
    ASSERT_TRUE (host.start (args));
    juce::String skipReason, windowError;
    const auto ready = waitForWindow (host, scratch / "shots", skipReason, windowError);
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    Window window (scratch / "shots", ready, "ai-flow");

    ASSERT_TRUE (waitForLog (scratch, "DAW stopped - auto-stopping recording")) << scratch.getLogFile().loadFileAsString();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto recorded = window.shoot ("1-recorded");
    ASSERT_TRUE (recorded.isValid());

    // The AI tab, the prompt, the House chip.
    const auto promptArea = layout.onTab.at ("editor:prompt");
    EXPECT_EQ (window.click (layout.onTab.at ("tab:AI")), "");
    const auto onTab = window.shootUntil ("2-ai-tab", changedIn (recorded, promptArea, 0));
    ASSERT_GT (countChangedPixels (recorded, onTab, promptArea), 0) << "the AI tab did not open";

    EXPECT_EQ (window.click (promptArea), "");
    EXPECT_EQ (window.typeText (prompt), "");
    const auto typed = window.shootUntil ("3-prompt-typed", changedIn (onTab, promptArea, 20));
    EXPECT_GT (countChangedPixels (onTab, typed, promptArea), 20) << "the typed prompt does not show";

    // Down to the genres, the count chips and Generate (the page's action row rides over the
    // genres until the page is scrolled); House, then three variations.
    const auto house = layout.scrolledDown.at ("button:House");
    const auto generate = layout.scrolledDown.at ("button:Generate");
    const auto three = layout.scrolledDown.at ("count:3");
    EXPECT_EQ (window.scrollDown (layout.pageViewport, 30), "");
    const auto scrolled = window.shootUntil ("4-scrolled", changedIn (typed, house, house.getWidth()));
    EXPECT_EQ (window.click (house), "");
    const auto genre = window.shootUntil ("5-house-chosen", changedIn (scrolled, house, 0));
    EXPECT_GT (countChangedPixels (scrolled, genre, house), 0) << "the House chip is not drawn as chosen";

    EXPECT_EQ (window.click (three), "");
    const auto counted = window.shootUntil ("6-three-variations", changedIn (genre, three, 0));
    EXPECT_GT (countChangedPixels (genre, counted, three), 0) << "the count chip 3 is not drawn as chosen";

    EXPECT_EQ (window.click (generate), "");
    ASSERT_TRUE (server.waitForRequests (3, 30000)) << scratch.getLogFile().loadFileAsString();
    ASSERT_TRUE (waitForLog (scratch, "AI generation added: generation_03.mid")) << scratch.getLogFile().loadFileAsString();
    const auto table = layout.withRows.at ("table");
    const auto generated = window.shootUntil ("7-three-rows", changedIn (counted, layout.withRows.at ("row:generation_03.mid"), 100));
    EXPECT_GT (countChangedPixels (counted, generated, layout.withRows.at ("row:generation_01.mid")), 100);
    EXPECT_GT (countChangedPixels (counted, generated, layout.withRows.at ("row:generation_03.mid")), 100);

    // Each request went out only after the previous reply had become a generation, 500 ms or more
    // later, with the input's notes and the typed text, and the key from the keyring.
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 3u);
    const auto added = logLines (scratch, "AI generation added: ");
    ASSERT_EQ (added.size(), 3) << added.joinIntoString ("\n");
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto& r = requests[i];
        EXPECT_EQ (r.header ("Authorization"), juce::String ("Bearer ") + key);
        const auto user = LocalHttpServer::userPromptOf (r);
        EXPECT_TRUE (user.contains (prompt)) << user;
        EXPECT_EQ (inputPitchesOf (user), notes) << user;
        EXPECT_TRUE (juce::JSON::parse (r.body)["messages"][0]["content"].toString().contains ("House")) << "the genre's persona";
        if (i > 0)
        {
            EXPECT_GE (r.receivedAtMs - requests[i - 1].receivedAtMs, 500.0) << i;
            EXPECT_GE (dayMsOf (r.receivedAtTime) + 1, dayMsOfLine (added[(int) i - 1]))
                << "request " << i << " went out before the previous reply was handled";
        }
    }

    // The rows' names, the first armed at once.
    EXPECT_TRUE (added[0].contains ("generation_01.mid")) << added[0];
    for (const auto& line : added)
        EXPECT_TRUE (line.endsWith ("- Local Model: Add a funky bassline with...")) << line;
    const auto firstId = added[0].fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);
    EXPECT_EQ (logLines (scratch, "GEN ARMED: " + firstId).size(), 1) << scratch.getLogFile().loadFileAsString();

    // The first row's play area plays it.
    const auto firstPlay = layout.withRows.at ("row:generation_01.mid.play");
    const auto playsBefore = logLines (scratch, "Play loop ").size();
    EXPECT_EQ (window.click (firstPlay), "");
    EXPECT_TRUE (waitForLog (scratch, "Play loop ", playsBefore + 1)) << "the row's play area started nothing";
    window.shootUntil ("8-first-row-playing", changedIn (generated, firstPlay, 0));
    std::this_thread::sleep_for (std::chrono::milliseconds (3000));

    // A second run whose second reply is an error: one variation, the message, no third request.
    server.addReply ({ 200, LocalHttpServer::chatCompletionsReply (noteList ({ 60, 62, 64, 65 })) });
    server.addReply ({ 500, R"({"error":{"message":"Model overloaded"}})" });
    server.setDefaultReply ({ 200, LocalHttpServer::chatCompletionsReply (noteList ({ 67, 69, 71, 72 })) });
    EXPECT_EQ (window.click (generate), "");
    ASSERT_TRUE (server.waitForRequests (5, 30000));
    ASSERT_TRUE (waitForLog (scratch, "Generation Error shown: ")) << scratch.getLogFile().loadFileAsString();
    window.shoot ("9-generation-error");
    std::this_thread::sleep_for (std::chrono::milliseconds (2000));
    EXPECT_EQ (server.getNumRequests(), 5) << "a request was sent after the error";

    const auto shown = logLines (scratch, "Generation Error shown: ");
    ASSERT_EQ (shown.size(), 1);
    EXPECT_TRUE (shown[0].contains ("Failed to generate: Model overloaded")) << shown[0];
    EXPECT_TRUE (shown[0].endsWith ("1 variation(s) generated successfully.")) << shown[0];
    EXPECT_EQ (logLines (scratch, "AI generation added: ").size(), 4);
    EXPECT_EQ (window.pressKey ("Return"), "");
    window.shoot ("10-error-dismissed");

    const auto outcome = host.finish (120000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    if (auto* shots = outcome.json["screenshots"].getArray())
    {
        for (const auto& shot : *shots)
            EXPECT_TRUE ((bool) shot["ok"]) << shot["error"].toString();
    }

    // The first generation's notes on the generator's own track after its play area was pressed.
    const auto played = noteOnsOf (outcome.json, (juce::int64) (12.0 * sampleRate));
    std::vector<int> pitches;
    for (const auto& n : played)
        pitches.push_back (n.note);
    bool heard = false;
    for (size_t i = 0; i + answers[0].size() <= pitches.size() && ! heard; ++i)
        heard = std::equal (answers[0].begin(), answers[0].end(), pitches.begin() + (long) i);
    EXPECT_TRUE (heard) << "the first generation was not played: " << describe (played);

    // The key stayed in the keyring and in the requests to this server.
    EXPECT_FALSE (scratch.getLogFile().loadFileAsString().contains (key));
    EXPECT_FALSE (scratch.getDataRoot().getChildFile ("Melvanta/config.json").loadFileAsString().contains (key));
    platform::getCredentialStore()->remove (providerId);
}
