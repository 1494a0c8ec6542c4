// A band from one idea, as a musician makes it: the generator bundle's editor runs in the real
// host under Xvfb, three receivers named "Bass 1", "Drums" and "Keys" run in three more host
// processes on the same data root (three tracks of a DAW), and the test clicks the Band tab's
// controls with xdotool where the editor's own layout puts them. Screenshots of each step are kept
// as test artifacts (build/test-artifacts/band-flow-*.png).

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"
#include "ReceiverHostSupport.h"
#include "RegistryFileSnapshot.h"
#include "WindowFlow.h"
#include "WrappedState.h"

#include "generator/GeneratorState.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace WindowFlow;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr juce::int64 tolerance = 2 * blockSize;

    /** The generations of a state the host saved in the middle of the run, by display type. */
    std::map<juce::String, Generation> bandTracksIn (const juce::File& stateFile)
    {
        std::map<juce::String, Generation> tracks;
        const auto state = WrappedState::read (stateFile);
        if (! state.has_value())
            return tracks;
        const auto xml = state->getMelvantaState();
        if (xml == nullptr)
            return tracks;
        const auto restored = readGeneratorStateXml (*xml, sampleRate);
        if (restored.generations.has_value())
            for (const auto& generation : *restored.generations)
                if (generation.algorithmName == "arranger")
                    tracks[generation.transformationType] = generation;
        return tracks;
    }

    juce::String describeMidi (const juce::MidiBuffer& midi)
    {
        juce::String text;
        for (const auto event : midi)
            text << event.samplePosition << ":" << juce::String::toHexString (event.data, event.numBytes, 0) << " ";
        return text;
    }

    /** The track's note-ons over one pass of its loop, from the loop start, in samples. */
    std::vector<NoteOn> scheduleOf (const Generation& track)
    {
        const auto start = (juce::int64) (track.loopStartTime * track.sampleRateHz);
        const auto end = (juce::int64) (track.loopEndTime * track.sampleRateHz);
        std::vector<NoteOn> schedule;
        for (const auto event : track.midi)
        {
            const auto message = event.getMessage();
            if (message.isNoteOn() && event.samplePosition >= start && event.samplePosition < end)
                schedule.push_back ({ event.samplePosition - start, message.getNoteNumber() });
        }
        std::sort (schedule.begin(), schedule.end(), [] (auto& a, auto& b) { return a.sample < b.sample; });
        return schedule;
    }

    bool hasNear (const std::vector<NoteOn>& notes, juce::int64 sample, int note)
    {
        return std::any_of (notes.begin(), notes.end(),
                            [&] (const NoteOn& n) { return n.note == note && std::abs (n.sample - sample) <= tolerance; });
    }

    /** What is wrong with the first pass of the loop a receiver emitted, against the generator's
        schedule of the track (both taken relative to their first note-on): empty when every
        scheduled note-on came, and nothing else, within two blocks. */
    juce::String compareFirstPass (const std::vector<NoteOn>& emitted, const Generation& track)
    {
        const auto schedule = scheduleOf (track);
        if (schedule.empty())
            return "the track has no notes";
        if (emitted.empty())
            return "the receiver emitted nothing";

        const auto loopSamples = (juce::int64) ((track.loopEndTime - track.loopStartTime) * track.sampleRateHz);
        const auto first = schedule.front().sample;
        const auto passEnd = loopSamples - first - tolerance;   // the next pass begins after this

        std::vector<NoteOn> pass;
        for (const auto& n : emitted)
            if (n.sample - emitted.front().sample < passEnd)
                pass.push_back ({ n.sample - emitted.front().sample, n.note });

        juce::String problems;
        for (const auto& s : schedule)
            if (s.sample - first < passEnd && ! hasNear (pass, s.sample - first, s.note))
                problems << "missing " << s.note << "@" << (s.sample - first) << " ";
        std::vector<NoteOn> expected;
        for (const auto& s : schedule)
            expected.push_back ({ s.sample - first, s.note });
        for (const auto& e : pass)
            if (! hasNear (expected, e.sample, e.note))
                problems << "unexpected " << e.note << "@" << e.sample << " ";
        return problems;
    }
}

TEST (BandFlow, recordsChordsGeneratesABandRoutedByNamePlaysItOnThreeReceiversAndRegeneratesTheBass)
{
    if (const auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch));
    ASSERT_TRUE (writeConfig (probeScratch));

    // A melody input gets a chord track, which the receiver named for keys takes.
    const juce::StringArray receiverNames { "Bass 1", "Drums", "Keys" };
    const juce::StringArray trackTypes { "Band: Original", "Band: Chords", "Band: Bass", "Band: Motif", "Band: Drums" };
    const auto layout = EditorLayoutProbe::probeBand (probeScratch, receiverNames, trackTypes, "Band: Bass");
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    ASSERT_EQ (layout.editorBounds, juce::Rectangle<int> (0, 0, 1100, 720));
    ASSERT_EQ (layout.initial.count ("tab:Band"), 1u);
    ASSERT_EQ (layout.onTab.count ("chip:Melody"), 1u) << describe (layout.onTab);
    ASSERT_EQ (layout.onTab.count ("chip:House"), 1u) << describe (layout.onTab);
    ASSERT_EQ (layout.scrolledDown.count ("button:Generate Band (5 tracks)"), 1u) << describe (layout.scrolledDown);
    ASSERT_EQ (layout.withTracks.count ("button:Play\nSelected"), 1u) << describe (layout.withTracks);
    for (const auto& type : trackTypes)
        ASSERT_EQ (layout.withTracks.count ("row:" + type), 1u) << describe (layout.withTracks);
    ASSERT_EQ (layout.expanded.count ("row:Band: Bass.regenerate"), 1u) << describe (layout.expanded);

    // The three receivers' tracks, each named by its state, each outlasting the generator's run.
    constexpr double generatorSeconds = 75.0;
    std::vector<std::unique_ptr<HostProcess>> receivers;
    std::map<juce::String, juce::String> receiverIds;
    for (const auto& name : receiverNames)
    {
        const auto state = ReceiverHostSupport::writeNamedState (scratch, name);
        ASSERT_TRUE (state.existsAsFile());
        receivers.push_back (std::make_unique<HostProcess> (scratch));
        ASSERT_TRUE (receivers.back()->start (
            ReceiverHostSupport::receiverRun (generatorSeconds + 10.0, { "--state-in", state.getFullPathName() })));
        const auto id = ReceiverHostSupport::waitForRunningReceiver (scratch, 2 * receivers.size());
        ASSERT_TRUE (id.isNotEmpty()) << scratch.getLogFile().loadFileAsString();
        receiverIds[name] = id;
    }
    const auto registry = RegistryFileSnapshot::waitFor (ReceiverHostSupport::registryFile (scratch), 20000, [&] (const auto& s) {
        for (const auto& name : receiverNames)
        {
            const auto slot = s.findSlot (receiverIds[name]);
            if (slot < 0 || s.slots[(size_t) slot].name != name)
                return false;
        }
        return true;
    });
    for (const auto& name : receiverNames)
        ASSERT_GE (registry.findSlot (receiverIds[name]), 0) << name;

    // Four bars at 120 bpm: C, F, G and A minor, one bar each, played by the host while its
    // transport runs; the transport stops at their end, which ends the automatic recording.
    const int chords[4][3] = { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 69, 72, 76 } };
    const auto barSamples = (juce::int64) (2.0 * sampleRate);
    juce::StringArray args { "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                             "--playing", "--tempo", "120", "--sample-rate", "48000", "--block-size", juce::String (blockSize),
                             "--stop-at", juce::String ((int) (8.0 * sampleRate / blockSize)),
                             "--blocks", juce::String ((int) (generatorSeconds * sampleRate / blockSize)) };
    for (int bar = 0; bar < 4; ++bar)
        for (const auto note : chords[bar])
        {
            args.addArray ({ "--event", noteEvent (bar * barSamples + 100, 0x90, note, 100) });
            args.addArray ({ "--event", noteEvent ((bar + 1) * barSamples - 2400, 0x80, note, 0) });
        }

    HostProcess host (scratch, HostProcess::Display::xvfb);
    ASSERT_TRUE (host.start (args));

    juce::String skipReason, windowError;
    const auto ready = waitForWindow (host, scratch / "shots", skipReason, windowError);
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    ASSERT_EQ ((int) ready["window"]["width"], layout.editorBounds.getWidth()) << "the host's window is not the probed layout";
    ASSERT_EQ ((int) ready["window"]["height"], layout.editorBounds.getHeight());

    Window window (scratch / "shots", ready, "band-flow");

    ASSERT_TRUE (waitForLog (scratch, "DAW stopped - auto-stopping recording")) << scratch.getLogFile().loadFileAsString();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto recorded = window.shoot ("1-recorded");
    ASSERT_TRUE (recorded.isValid());

    const auto genreRow = layout.onTab.at ("chip:House");
    EXPECT_EQ (window.click (layout.initial.at ("tab:Band")), "");
    const auto bandTab = window.shootUntil ("2-band-tab", changedIn (recorded, genreRow, 0));
    ASSERT_TRUE (bandTab.isValid());
    EXPECT_GT (countChangedPixels (recorded, bandTab, genreRow), 0) << "the Band tab did not open";

    // Routing on, so that each track can play on a receiver's track.
    const auto routingToggle = layout.onTab.at ("toggle:receiver");
    EXPECT_EQ (window.click (routingToggle), "");
    const auto config = ReceiverHostSupport::productFolder (scratch).getChildFile ("config.json");
    ASSERT_TRUE (waitFor ([&] { return (bool) juce::JSON::parse (config.loadFileAsString())["receiverModeEnabled"]; }, 10000))
        << "routing did not switch on: " << config.loadFileAsString();
    const auto routingOn = window.shootUntil ("3-routing-on", changedIn (bandTab, routingToggle, 0));

    const auto melody = layout.onTab.at ("chip:Melody");
    EXPECT_EQ (window.click (melody), "");
    const auto melodyChosen = window.shootUntil ("3-melody-input", changedIn (routingOn, melody, 0));
    EXPECT_GT (countChangedPixels (routingOn, melodyChosen, melody), 0) << "the Melody chip did not light up";

    // Generate sits at the foot of the page, below what the page shows at first.
    const auto generate = layout.scrolledDown.at ("button:Generate Band (5 tracks)");
    EXPECT_EQ (window.scrollDown (layout.pageViewport, 30), "");
    const auto scrolled = window.shootUntil ("4-scrolled-to-generate", changedIn (melodyChosen, generate, generate.getWidth()));
    ASSERT_TRUE (scrolled.isValid());

    // Generate: five tracks, checked, routed by their receivers' names, the first armed.
    EXPECT_EQ (window.click (generate), "");
    ASSERT_TRUE (waitForLog (scratch, "ArrangerPanel: Received 5 tracks")) << scratch.getLogFile().loadFileAsString();
    ASSERT_TRUE (waitForLog (scratch, "GEN ARMED: ")) << scratch.getLogFile().loadFileAsString();
    EXPECT_EQ (logLines (scratch, "ArrangerPanel: 5 tracks, 4 bars, loopEnd=8.000s").size(), 1) << "not a four-bar loop";
    const auto table = layout.withTracks.at ("table");
    const auto generated = window.shootUntil ("5-band-generated", changedIn (scrolled, table, table.getWidth() * 20));
    EXPECT_GT (countChangedPixels (scrolled, generated, table), table.getWidth() * 20) << "no rows appeared";

    const auto before = bandTracksIn (window.saveState ("generated"));
    ASSERT_EQ (before.size(), 5u) << "the saved state holds no band";
    for (const auto& type : trackTypes)
    {
        ASSERT_EQ (before.count (type), 1u) << type;
        EXPECT_TRUE (before.at (type).isSelectedForPlay) << type;
        EXPECT_GT (before.at (type).midi.getNumEvents(), 0) << type;
    }
    EXPECT_EQ (before.at ("Band: Bass").targetReceiverUuid, receiverIds["Bass 1"]);
    EXPECT_EQ (before.at ("Band: Drums").targetReceiverUuid, receiverIds["Drums"]);
    EXPECT_EQ (before.at ("Band: Chords").targetReceiverUuid, receiverIds["Keys"]);
    EXPECT_EQ (before.at ("Band: Motif").targetReceiverUuid, "");
    EXPECT_EQ (before.at ("Band: Original").targetReceiverUuid, "");
    EXPECT_EQ (logLines (scratch, "GEN ARMED: " + before.at ("Band: Original").id.substring (0, 8)).size(), 1)
        << "the first track was not armed";

    // Play Selected: every checked track on its own track of the host, the band in time.
    const auto playSelected = layout.withTracks.at ("button:Play\nSelected");
    EXPECT_EQ (window.click (playSelected), "");
    ASSERT_TRUE (waitForLog (scratch, "Playing 5 generations across 4 parallel streams")) << scratch.getLogFile().loadFileAsString();
    const auto playing = window.shootUntil ("6-band-playing", changedIn (generated, playSelected, 0));
    EXPECT_GT (countChangedPixels (generated, playing, playSelected), 0) << "Play Selected shows no playing state";
    std::this_thread::sleep_for (std::chrono::milliseconds (12000));   // more than one pass of the loop

    // Stop, so every note the receivers emit ends before the bass is made again.
    EXPECT_EQ (window.click (playSelected), "");
    ASSERT_TRUE (waitForLog (scratch, "PlaySel clicked: playing=1")) << scratch.getLogFile().loadFileAsString();
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    const auto stopped = window.shoot ("7-band-stopped");

    // The bass row, opened, offers Regenerate: only that track is made again, in place.
    const auto bassRow = layout.withTracks.at ("row:Band: Bass");
    EXPECT_EQ (window.click (layout.withTracks.at ("row:Band: Bass.details")), "");
    const auto expanded = window.shootUntil ("8-bass-row-open", changedIn (stopped, bassRow, bassRow.getWidth() * 4));
    const auto regenerate = layout.expanded.at ("row:Band: Bass.regenerate");
    EXPECT_EQ (window.click (regenerate), "");
    const auto bassId = before.at ("Band: Bass").id;
    ASSERT_TRUE (waitForLog (scratch, "ArrangerPanel::regenerateTrack: updated " + bassId.substring (0, 8)))
        << scratch.getLogFile().loadFileAsString();
    const auto bassArea = layout.expanded.at ("row:Band: Bass");
    const auto regenerated = window.shootUntil ("9-bass-regenerated", changedIn (expanded, bassArea, 20));
    EXPECT_GT (countChangedPixels (expanded, regenerated, bassArea), 20) << "the bass row shows the same notes";

    const auto after = bandTracksIn (window.saveState ("regenerated"));
    ASSERT_EQ (after.size(), 5u);
    for (const auto& type : trackTypes)
    {
        ASSERT_EQ (after.count (type), 1u) << type;
        const auto& was = before.at (type);
        const auto& now = after.at (type);
        EXPECT_EQ (now.id, was.id) << type;
        EXPECT_EQ (now.filename, was.filename) << type;
        EXPECT_EQ (now.targetReceiverUuid, was.targetReceiverUuid) << type;
        EXPECT_EQ (now.isSelectedForPlay, was.isSelectedForPlay) << type;
        if (type == "Band: Bass")
            EXPECT_NE (describeMidi (now.midi), describeMidi (was.midi)) << "the bass was not made again";
        else
            EXPECT_EQ (describeMidi (now.midi), describeMidi (was.midi)) << type << " changed with the bass";
    }
    EXPECT_EQ (logLines (scratch, "ArrangerPanel::regenerateTrack: updated").size(), 1);

    const auto outcome = host.finish (120000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    for (const auto& shot : *outcome.json["screenshots"].getArray())
        EXPECT_TRUE ((bool) shot["ok"]) << shot["error"].toString();

    // Each receiver's own process emitted its track as the generator scheduled it, every
    // note-on released.
    const std::pair<const char*, const char*> routes[] = { { "Bass 1", "Band: Bass" }, { "Drums", "Band: Drums" }, { "Keys", "Band: Chords" } };
    for (size_t i = 0; i < receivers.size(); ++i)
    {
        const auto& [name, type] = routes[i];
        const auto received = receivers[i]->finish (120000);
        ASSERT_EQ (received.exitCode, 0) << name << ": " << received.describe();
        const auto emitted = noteOnsOf (received.json);
        EXPECT_EQ (compareFirstPass (emitted, before.at (type)), "")
            << name << " emitted: " << describe (emitted) << "\nscheduled: " << describe (scheduleOf (before.at (type)));
        EXPECT_TRUE (unreleasedNotesOf (received.json).empty()) << name << ": " << describe (unreleasedNotesOf (received.json));
    }
}
