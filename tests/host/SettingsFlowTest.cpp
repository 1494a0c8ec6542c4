// The settings window in the real host under Xvfb, inside a private D-Bus session with a
// throw-away keyring: the test opens it from the left panel and works through the provider
// window, the drum mapping and the diagnostic archive by clicking where the window's own layout
// puts the controls. The boxes, drawn inside the window they belong to, and the file chooser are
// answered with Return, the key their OK and Save buttons carry. A local server on 127.0.0.1 plays the language-model service and
// the update server. Screenshots of each step are kept as test artifacts
// (build/test-artifacts/settings-flow-*.png).

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"
#include "WindowFlow.h"
#include "tests/support/LocalHttpServer.h"
#include "ui/settings/LLMConfigWindow.h"
#include "ui/settings/SettingsWindow.h"

#include <gtest/gtest.h>

using namespace WindowFlow;

namespace
{
    // Control positions are keyed by kind and label, such as "button:Settings" or "tab:AI". They
    // are measured on windows built in the test process, then used to aim clicks at the same
    // windows in the host process.
    struct SettingsLayout
    {
        EditorLayoutProbe::Layout editor;                         // the plug-in window
        std::map<juce::String, EditorLayoutProbe::Layout> tabs;   // the settings window, per tab
        EditorLayoutProbe::Layout providerForm;                   // the provider window with a new entry
        // Non-empty means the probe stopped early and the layouts above were not filled, so both
        // tests assert on it before they look up a control.
        juce::String error;
    };

    // Builds the plug-in editor, the settings window and the provider window inside the test
    // process and records where their controls lie. The result holds layouts, not the windows,
    // which are destroyed on return. The caller passes a scratch folder of its own for this, with
    // the same config as the host's, so that both sides lay out alike.
    SettingsLayout probeSettings (const HostScratchFolder& scratch)
    {
        SettingsLayout result;
        EditorLayoutProbe::EditorSession session (scratch);
        if (session.editor == nullptr)
        {
            result.error = "the generator made no editor";
            return result;
        }
        result.editor = EditorLayoutProbe::walkEditor (*session.editor);

        // Declared after the session, so it is destroyed before it. The provider window below
        // follows the same order.
        std::unique_ptr<SettingsWindow> settings (new SettingsWindow (nullptr));
        auto& content = settings->getContent();
        for (const auto& name : content.getTabs().getTabNames())
        {
            // The tab is made current before the walk, so each map entry describes the window as
            // it looks with that tab in front.
            content.getTabs().setCurrentTabIndex (content.getTabs().getTabNames().indexOf (name));
            result.tabs[name] = EditorLayoutProbe::walkEditor (content);
        }

        std::unique_ptr<LLMConfigWindow> providers (new LLMConfigWindow (nullptr));
        // Calls the handler directly to bring the form into the new-entry state, which the flow in
        // the host reaches by clicking "button:+".
        providers->getContent().onNewClicked();
        result.providerForm = EditorLayoutProbe::walkEditor (providers->getContent());
        return result;
    }

    // A missing or half-written file parses to a void var, and looking up a property on that gives
    // void again. Callers can therefore poll through a rewrite of the file without special
    // handling.
    juce::var readJson (const juce::File& file) { return juce::JSON::parse (file.loadFileAsString()); }

    /** Pixels of `area` whose colour is the status label's green (0xff008000), give or take. */
    int countGreen (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        // Clipping keeps the loops within the image; an area wholly outside it counts as 0.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The label's green is red 0, green 128, blue 0 and passes all three limits. White
                // fails on red and blue, and so does a text edge blended half with white, about
                // (128, 192, 128), so the count covers the solid parts of the letters.
                n += (c.getGreen() > 90 && c.getRed() < 60 && c.getBlue() < 60) ? 1 : 0;
            }
        return n;
    }

    /** The rows of a column that show the open menu's highlighted item (the orange accent), or an empty range. */
    juce::Range<int> highlightedItem (const juce::Image& screen, int x)
    {
        // The range runs from the first to the last matching row, bridging any rows between them
        // that do not match. Orange in rows 300 to 323 gives [300, 324) with length 24, which
        // callers use as the height of one menu item. Orange elsewhere in the same column would
        // stretch the range, so x has to be chosen with care.
        juce::Range<int> rows;
        for (int y = 0; y < screen.getHeight(); ++y)
        {
            const auto c = screen.getPixelAt (x, y);
            if (c.getRed() > 200 && c.getGreen() > 100 && c.getGreen() < 180 && c.getBlue() < 80)
                rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (juce::Range<int> (y, y + 1));
        }
        return rows;
    }

    // Lists the deflated entries, sorted and joined by commas, and reports whether any entry
    // contains the marker text. An entry stored without compression is missing from the list but
    // is still searched for the marker. If Python cannot be started, the result is empty and
    // hasSecret keeps the caller's value.
    juce::String zipNames (const juce::File& zip, bool& hasSecret)
    {
        const juce::String script (R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = sorted(i.filename for i in z.infolist() if i.compress_type == zipfile.ZIP_DEFLATED)
    secret = any(b"FLOW-SECRET" in z.read(n) for n in z.namelist())
print(",".join(names) + ("|secret" if secret else "|clean"))
)PY");
        juce::ChildProcess python;
        if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, zip.getFullPathName() }))
            return {};
        const auto out = python.readAllProcessOutput().trim();
        // Anything but a clean verdict counts as a leak. A Python error leaves output without that
        // ending, so it sets hasSecret to true.
        hasSecret = ! out.endsWith ("|clean");
        // Without a "|" in the output the whole text is returned, so a Python error message shows
        // up in the caller's failed comparison.
        return out.upToLastOccurrenceOf ("|", false, false);
    }
}

// One continuous session in which each step builds on the state left by the one before: the saved
// provider is tested, then made the default, and its key is what the archive is searched for.
// ASSERT guards what later steps cannot do without; EXPECT lets the flow go on and gather more
// evidence.
TEST (SettingsFlow, providerWithKeyDrumExportAndDiagnosticArchiveByClickingTheRealSettingsWindow)
{
    if (! HostProcess::isXvfbAvailable())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (! isOnPath ("xdotool") || ! isOnPath ("dbus-run-session") || ! isOnPath ("gnome-keyring-daemon"))
        GTEST_SKIP() << "xdotool, dbus-run-session or gnome-keyring-daemon is missing (scripts/install-deps.sh installs them)";

    // The server has to run before the config is written, because its base URL goes into it. Being
    // declared before the host process, it also outlives it.
    LocalHttpServer server;
    server.setReplyForPath ("/v1/chat/completions", { 200, R"({"choices":[{"message":{"content":"OK"}}]})" });
    server.setReplyForPath ("/downloads/version.json", { 200, R"({"version":"1.1.6"})" });

    // The raw string stops inside the open value of updateServerUrl. The base URL completes it,
    // and the final piece closes the string, the services object and the root object.
    const auto config = juce::String (R"({"ui": {"windowWidth": 1100, "windowHeight": 720, "separatorRatio": 0.4},
                                          "logging": {"level": "DEBUG"},
                                          "services": {"updateServerUrl": ")")
                        + server.getBaseUrl() + "\"}}";
    // Two separate homes, so nothing the probe's windows write can reach the settings, log or
    // keyring session of the host under test.
    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch, config));
    ASSERT_TRUE (writeConfig (probeScratch, config));
    const auto desktop = scratch.getHome().getChildFile ("Desktop");
    const auto downloads = scratch.getHome().getChildFile ("Downloads");
    ASSERT_TRUE (desktop.createDirectory());
    ASSERT_TRUE (downloads.createDirectory());

    const auto layout = probeSettings (probeScratch);
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    // Counting a name first turns a renamed control into a readable failure that prints the
    // layout, where at() further down would throw.
    ASSERT_EQ (layout.editor.count ("button:Settings"), 1u) << describe (layout.editor);
    const auto& ai = layout.tabs.at ("AI");
    const auto& drums = layout.tabs.at ("Drums");
    const auto& general = layout.tabs.at ("General");
    for (const auto* name : { "tab:AI", "button:Configure", "combo:LLM Provider" })
        ASSERT_EQ (ai.count (name), 1u) << name << "\n"
                                        << describe (ai);
    for (const auto* name : { "tab:Drums", "combo:Kick", "button:Export" })
        ASSERT_EQ (drums.count (name), 1u) << name << "\n"
                                           << describe (drums);
    ASSERT_EQ (general.count ("button:Generate Diagnostic Log..."), 1u) << describe (general);
    for (const auto* name : { "button:+", "editor:Name", "editor:Endpoint", "editor:Model", "editor:API Key",
                              "button:Test Connection", "button:Save", "button:Cancel" })
        ASSERT_EQ (layout.providerForm.count (name), 1u) << name << "\n"
                                                         << describe (layout.providerForm);

    HostProcess host (scratch, HostProcess::Display::xvfbInKeyringSession);
    // 90 * 48000 / 512 is 8437 in integer arithmetic, just under 90 seconds of audio. The steps
    // below have to fit into the time the host stays up.
    ASSERT_TRUE (host.start ({ "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                               "--sample-rate", "48000", "--block-size", "512", "--blocks", juce::String (90 * 48000 / 512) }));
    juce::String skipReason, windowError;
    const auto ready = WindowFlow::waitForWindow (host, scratch / "shots", skipReason, windowError);
    // A reason to skip is looked at before the error, so a machine that cannot run the flow is
    // reported as skipped and not as failed.
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    Window window (scratch / "shots", ready, "settings-flow");

    // Turns a control's place in its window into a screen point: a window at (100, 50) and a
    // control centred on (40, 20) give (140, 70). This holds because the probe's origin is the
    // window's top left corner.
    const auto at = [] (juce::Rectangle<int> windowBounds, juce::Rectangle<int> control) { return windowBounds.getPosition() + control.getCentre(); };
    // Reads the file from disk on each call, so a wait built on it sees what the plug-in has
    // really saved.
    const auto configNow = [&] { return readJson (scratch.getDataRoot().getChildFile ("Melvanta/config.json")); };
    // Moves the pointer over the window that should answer before sending the key, since pressKey
    // is not told which window is meant. With --sync, xdotool returns after the pointer has
    // arrived.
    const auto pressOver = [&] (juce::Rectangle<int> over, const juce::String& keys) {
        EXPECT_EQ (window.xdotool ({ "mousemove", "--sync", juce::String (over.getCentreX()), juce::String (over.getCentreY()) }), "");
        return window.pressKey (keys);
    };

    // 1. The left panel's settings button opens the window.
    const auto before = window.shootScreen ("0-plugin-window");
    EXPECT_EQ (window.click (layout.editor.at ("button:Settings")), "");
    const auto settings = window.waitForWindow ("Settings");
    ASSERT_FALSE (settings.isEmpty()) << "the settings window did not open";
    // Click positions come from the probe's window, so a different size here would make the later
    // clicks miss.
    EXPECT_EQ (settings.getWidth(), SettingsWindow::windowSize);
    EXPECT_EQ (settings.getHeight(), SettingsWindow::windowSize);
    // Waits until more than a set number of pixels inside the window differ from the earlier shot,
    // so the next click does not come before the window is painted. The shot then serves as the
    // baseline for the next change.
    const auto opened = window.shootScreenUntil ("1-settings-open", changedIn (before, settings, 1000));
    EXPECT_GT (countChangedPixels (before, opened, settings), 1000);

    // 2. AI: the provider window.
    EXPECT_EQ (window.clickOnScreen (at (settings, ai.at ("tab:AI"))), "");
    const auto aiShown = window.shootScreenUntil ("2-ai-tab", changedIn (opened, settings, 100));
    EXPECT_EQ (window.clickOnScreen (at (settings, ai.at ("button:Configure"))), "");
    const auto providers = window.waitForWindow ("Configure AI/LLM Providers");
    ASSERT_FALSE (providers.isEmpty()) << "the provider window did not open";
    window.shootScreenUntil ("3-provider-window", changedIn (aiShown, providers, 1000));

    // 3. A new OpenAI-compatible provider for the local server, with a key.
    const auto& form = layout.providerForm;
    EXPECT_EQ (window.clickOnScreen (at (providers, form.at ("button:+"))), "");
    // The key contains FLOW-SECRET, the marker that zipNames and the checks at the end search for.
    const auto key = juce::String ("sk-FLOW-SECRET-2468");
    const std::pair<const char*, juce::String> typed[] { { "editor:Name", "Local test server" },
                                                         { "editor:Endpoint", server.getBaseUrl() + "/v1/chat/completions" },
                                                         { "editor:Model", "local-model" },
                                                         { "editor:API Key", key } };
    for (const auto& [field, text] : typed)
    {
        EXPECT_EQ (window.clickOnScreen (at (providers, form.at (field))), "");
        // Selects what the field already holds, so the typed text replaces it instead of being
        // added to it.
        EXPECT_EQ (window.pressKey ("ctrl+a"), "");
        EXPECT_EQ (window.typeText (text), "");
    }
    // Baseline for two later comparisons: the Success box drawn over the form, and the status text
    // beside the test button.
    const auto filled = window.shootScreen ("4-provider-filled");

    EXPECT_EQ (window.clickOnScreen (at (providers, form.at ("button:Save"))), "");
    // The box is drawn inside the provider window, which Return answers.
    ASSERT_TRUE (waitForLog (scratch, "Message shown: Success: Provider saved successfully!"))
        << "no \"Success\" box: the key was not stored\n"
        << scratch.getLogFile().loadFileAsString();
    const auto saved = window.shootScreenUntil ("5-saved", changedIn (filled, providers, 1000));
    EXPECT_GT (countChangedPixels (filled, saved, providers), 1000) << "the box is not shown over the provider window";
    EXPECT_TRUE (window.findWindow ("Success").isEmpty()) << "the box opened a window of its own";
    EXPECT_EQ (pressOver (providers, "Return"), "");
    EXPECT_TRUE (waitForLog (scratch, "Message closed: Success (button 1)", 1, 10000));

    // The id is not known to the test, so it is looked up by the name typed above. It stays empty
    // while the list or the entry is absent from the file, which keeps the wait going.
    juce::String providerId;
    ASSERT_TRUE (waitFor ([&] {
        const auto now = configNow();
        if (auto* list = now["llmProviders"].getArray())
            for (const auto& p : *list)
                if (p["name"].toString() == "Local test server")
                    providerId = p["id"].toString();
        return providerId.isNotEmpty();
    },
                          10000));

    // 4. Test Connection reaches the local server with the stored key and shows success.
    const auto requestsBefore = server.getNumRequests();
    EXPECT_EQ (window.clickOnScreen (at (providers, form.at ("button:Test Connection"))), "");
    ASSERT_TRUE (server.waitForRequests (requestsBefore + 1, 15000));
    const auto request = server.getRequests().back();
    EXPECT_EQ (request.path, "/v1/chat/completions");
    // The header shows that the key typed into the form is the one that is sent.
    EXPECT_EQ (request.header ("Authorization"), "Bearer " + key);
    const auto test = form.at ("button:Test Connection");
    // The strip where the status text appears: it starts 8 pixels right of the button, is 300 wide
    // and as high as the button. With the button ending at x = 140 and the window at x = 200, it
    // covers 348 to 648 on the screen.
    const auto status = juce::Rectangle<int> (test.getRight() + 8, test.getY(), 300, test.getHeight()) + providers.getPosition();
    const auto tested = window.shootScreenUntil ("6-connection-ok", [&] (const juce::Image& i) { return countGreen (i, status) > 20; });
    EXPECT_GT (countGreen (tested, status), 20) << "\"[OK] Connection successful\" is not shown";
    EXPECT_GT (countChangedPixels (filled, tested, status), 0);

    // 5. Cancel closes the provider window; the AI tab's combo makes the new entry the default.
    EXPECT_EQ (window.clickOnScreen (at (providers, form.at ("button:Cancel"))), "");
    // The window must be gone before the next shot, which is the baseline for the Drums tab, and
    // before the combo below is clicked.
    EXPECT_TRUE (window.waitForWindowGone ("Configure AI/LLM Providers"));
    const auto closedProviders = window.shootScreen ("7-provider-window-closed");
    // The open menu highlights the current entry; its next item is the new one.
    const auto providerCombo = ai.at ("combo:LLM Provider") + settings.getPosition();
    EXPECT_EQ (window.clickOnScreen (providerCombo.getCentre()), "");
    const auto providerMenu = window.shootScreenUntil ("8-provider-menu", [&] (const juce::Image& i) { return ! highlightedItem (i, providerCombo.getX() + 8).isEmpty(); });
    const auto current = highlightedItem (providerMenu, providerCombo.getX() + 8);
    ASSERT_FALSE (current.isEmpty()) << "the provider menu did not open";
    // Aims at the middle of the item below the highlighted one, assuming items of equal height
    // with nothing between them. A highlight of [300, 324) gives y = 324 + 12 + 1 = 337, within
    // the next item's [324, 348).
    EXPECT_EQ (window.clickOnScreen ({ providerCombo.getX() + 20, current.getEnd() + current.getLength() / 2 + 1 }), "");
    EXPECT_TRUE (waitFor ([&] { return configNow()["ui"]["defaultProviderId"].toString() == providerId; }, 10000))
        << "the default is " << configNow()["ui"]["defaultProviderId"].toString();
    window.shootScreen ("9-provider-is-default");

    // 6. Drums: Kick from C1 to E1, then the export (the chooser's Save carries Return).
    EXPECT_EQ (window.clickOnScreen (at (settings, drums.at ("tab:Drums"))), "");
    const auto drumsShown = window.shootScreenUntil ("10-drums-tab", changedIn (closedProviders, settings, 1000));
    const auto kickCombo = drums.at ("combo:Kick") + settings.getPosition();
    EXPECT_EQ (window.clickOnScreen (kickCombo.getCentre()), "");
    const auto kickMenu = window.shootScreenUntil ("11-kick-menu", [&] (const juce::Image& i) { return ! highlightedItem (i, kickCombo.getX() + 8).isEmpty(); });
    // The menu opens with the current note highlighted, which is C1 under the default mapping, so
    // its range gives both the starting point and the item height.
    const auto c1 = highlightedItem (kickMenu, kickCombo.getX() + 8);
    ASSERT_FALSE (c1.isEmpty()) << "the Kick menu did not open";
    // E1 is the fourth item below C1.
    EXPECT_EQ (window.clickOnScreen ({ kickCombo.getX() + 20, c1.getStart() + 4 * c1.getLength() + c1.getLength() / 2 }), "");
    // A missing value converts to 0, so the wait simply continues until the mapping is saved.
    EXPECT_TRUE (waitFor ([&] { return (int) configNow()["algorithms"]["drumMapping"]["Kick"] == 40; }, 10000))
        << juce::JSON::toString (configNow()["algorithms"]);
    window.shootScreen ("12-kick-e1");

    EXPECT_EQ (window.clickOnScreen (at (settings, drums.at ("button:Export"))), "");
    const auto chooser = window.waitForWindow ("Export Drum Mapping");
    ASSERT_FALSE (chooser.isEmpty()) << "the export chooser did not open";
    window.shootScreen ("13-export-chooser");
    EXPECT_EQ (pressOver (chooser, "Return"), "");
    const auto csv = desktop.getChildFile ("Melvanta_DrumMapping.csv");
    // Waiting for a size above zero avoids reading the file between its creation and its first
    // write.
    ASSERT_TRUE (waitFor ([&] { return csv.existsAsFile() && csv.getSize() > 0; }, 10000)) << "nothing exported to the desktop";
    // The leading line break requires a line before Kick, and the match also fixes the order, the
    // CRLF endings and that Snare kept D1.
    EXPECT_TRUE (csv.loadFileAsString().contains ("\r\nKick,E1,40\r\nSnare,D1,38\r\n"));
    EXPECT_TRUE (waitForLog (scratch, "DrumMapping: Exported to Melvanta_DrumMapping.csv", 1, 10000));
    window.shootScreen ("14-exported");

    // 7. General: the diagnostic archive, confirmed, lands in Downloads next to the desktop.
    EXPECT_EQ (window.clickOnScreen (at (settings, general.at ("tab:General"))), "");
    window.shootScreen ("15-general-tab");
    EXPECT_EQ (window.clickOnScreen (at (settings, general.at ("button:Generate Diagnostic Log..."))), "");
    ASSERT_TRUE (waitForLog (scratch, "Message shown: Generate Diagnostic Log", 1, 10000)) << "no confirmation";
    window.shootScreen ("16-confirm-archive");
    EXPECT_TRUE (window.findWindow ("Generate Diagnostic Log").isEmpty()) << "the box opened a window of its own";
    // The confirmation is drawn inside the settings window, so that is where the pointer goes for
    // Return.
    EXPECT_EQ (pressOver (settings, "Return"), "");
    ASSERT_TRUE (waitForLog (scratch, "Message shown: Done", 1, 20000)) << "no \"Done\" box";
    window.shootScreen ("17-archive-done");
    EXPECT_EQ (pressOver (settings, "Return"), "");
    EXPECT_TRUE (waitForLog (scratch, "Message closed: Done (button 1)", 1, 10000));
    window.shootScreen ("18-settings-still-open");

    // The file name has a variable part, hence the wildcard. Exactly one match shows that a single
    // confirmation made a single archive.
    const auto zips = downloads.findChildFiles (juce::File::findFiles, false, "Melvanta_Diagnostic_*.zip");
    ASSERT_EQ (zips.size(), 1);
    // Starts as true so that a check that never ran fails the test instead of passing it.
    bool hasSecret = true;
    // The order is that of Python's sort by character code: "." comes before "_", and capitals
    // before small letters, which puts config.json last.
    EXPECT_EQ (zipNames (zips[0], hasSecret), "Melvanta.log,Melvanta_Diagnostic.txt,config.json");
    EXPECT_FALSE (hasSecret) << "the provider key is in the archive";

    // The settings window is still open when the host ends the plug-in: it goes with the module.
    const auto outcome = host.finish (240000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    EXPECT_EQ (logLines (scratch, "SettingsWindow: Closed with the plug-in").size(), 1);

    // The key never reached the log or the settings file.
    EXPECT_FALSE (scratch.getLogFile().loadFileAsString().contains ("FLOW-SECRET"));
    EXPECT_FALSE (scratch.getDataRoot().getChildFile ("Melvanta/config.json").loadFileAsString().contains ("FLOW-SECRET"));
}

// Holds an update check open on a slow server while the host takes the plug-in down, then uses the
// exit code and the log to show that the check was broken off and its late answer was not used.
TEST (SettingsFlow, pluginRemovedWhileAnUpdateCheckWaitsOnTheServer_endsTheCheckAndTheHostCleanly)
{
    if (const auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // The server takes the request and answers only long after the plug-in is gone.
    LocalHttpServer server;
    // The answer is held back for 60000 ms. Version 9.0.0 would appear in an "Update check:
    // remote=" line if it were ever processed, which the last check rules out.
    server.setReplyForPath ("/downloads/version.json", { 200, R"({"version":"9.0.0"})", "application/json", 60000 });
    const auto config = juce::String (R"({"ui": {"windowWidth": 1100, "windowHeight": 720, "separatorRatio": 0.4},
                                          "services": {"updateServerUrl": ")")
                        + server.getBaseUrl() + "\"}}";
    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch, config));
    ASSERT_TRUE (writeConfig (probeScratch, config));
    const auto layout = probeSettings (probeScratch);
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    const auto& about = layout.tabs.at ("About");
    ASSERT_EQ (about.count ("button:Check for Updates"), 1u) << describe (about);

    HostProcess host (scratch, HostProcess::Display::xvfb);
    // 8 * 48000 / 512 is exactly 750 blocks, 8 seconds of audio, far shorter than the server's
    // delay.
    ASSERT_TRUE (host.start ({ "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                               "--sample-rate", "48000", "--block-size", "512", "--blocks", juce::String (8 * 48000 / 512) }));
    juce::String skipReason, windowError;
    const auto ready = WindowFlow::waitForWindow (host, scratch / "shots", skipReason, windowError);
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    Window window (scratch / "shots", ready, "settings-flow-removed");

    // The About tab's check goes out and waits on the server while the host ends the plug-in.
    EXPECT_EQ (window.click (layout.editor.at ("button:Settings")), "");
    const auto settings = window.waitForWindow ("Settings");
    ASSERT_FALSE (settings.isEmpty()) << "the settings window did not open";
    EXPECT_EQ (window.clickOnScreen (settings.getPosition() + about.at ("tab:About").getCentre()), "");
    window.shootScreen ("1-about-tab");
    EXPECT_EQ (window.clickOnScreen (settings.getPosition() + about.at ("button:Check for Updates").getCentre()), "");
    // The request must have reached the server before the host is left to finish; otherwise the
    // plug-in could go away with no check pending and the test would prove nothing.
    ASSERT_TRUE (server.waitForRequests (1, 10000)) << "no update check started\n"
                                                    << scratch.getLogFile().loadFileAsString();
    window.shootScreen ("2-checking");

    const auto outcome = host.finish (60000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    EXPECT_FALSE (outcome.timedOut);
    EXPECT_EQ (logLines (scratch, "SettingsWindow: Closed with the plug-in").size(), 1);
    // One failure line and no "remote=" line together show that the check ended as a failure,
    // once, without a reply being read.
    EXPECT_EQ (logLines (scratch, "Update check failed: ").size(), 1) << scratch.getLogFile().loadFileAsString();
    EXPECT_EQ (logLines (scratch, "Update check: remote=").size(), 0);
}
