/*
 * Runs the built master bundle in separate host processes and checks that state saved by one is
 * restored by another. Each test keeps its state files in a scratch folder, passes note events and
 * transport switches to HostProcess::run, then judges the JSON report, the log or the XML that
 * WrappedState unpacks. The second test also edits the state between two processes, so its order
 * is save, edit, restore, save again.
 */
#include "BuiltBundles.h"
#include "HostProcess.h"
#include "WrappedState.h"

#include "generator/GeneratorState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    // Flattens a buffer to its sample positions, each followed by a space, so that one string
    // comparison checks the number, order and timing of the events. Events at 100 and 2000 give
    // "100 2000 ", trailing space included; an empty buffer gives an empty string. The messages
    // themselves are not compared.
    juce::String positionsOf (const juce::MidiBuffer& midi)
    {
        juce::String text;
        for (const auto e : midi)
            text << e.samplePosition << " ";
        return text;
    }
}

TEST (HostState, generatorStateSavedByOneProcessLoadsInAnother)
{
    HostScratchFolder scratch;
    const auto bundle = getBundle (BuiltBundle::master).getFullPathName();
    const auto first = scratch / "first.state";
    const auto second = scratch / "second.state";

    // The event is a sample position and the MIDI bytes in hex: 90 3C 64 is a note-on on channel
    // 1, note 60, velocity 100.
    const auto save = HostProcess::run (scratch, { "run", bundle, "--blocks", "4", "--event", "0:903C64",
                                                   "--state-out", first.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.describe();
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_GT (first.getSize(), 0);
    EXPECT_EQ ((juce::int64) save.json["stateOut"]["bytes"], first.getSize());

    const auto load = HostProcess::run (scratch, { "run", bundle, "--blocks", "4", "--event", "0:903C64",
                                                   "--state-in", first.getFullPathName(),
                                                   "--state-out", second.getFullPathName() });
    ASSERT_EQ (load.exitCode, 0) << load.describe();
    // The second process must have read as many bytes as the first one wrote, or the state was cut
    // on the way.
    EXPECT_EQ ((juce::int64) load.json["stateIn"]["bytes"], first.getSize());

    // The loaded instance still works and can save again.
    EXPECT_EQ (load.json["midiOut"].size(), 1);
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_GT (second.getSize(), 0);
}

TEST (HostState, aRecordedTakeAndTheHistoryTravelThroughTwoHostProcesses)
{
    HostScratchFolder scratch;
    const auto bundle = getBundle (BuiltBundle::master).getFullPathName();
    const auto recorded = scratch / "recorded.state";
    const auto edited = scratch / "edited.state";
    const auto reloaded = scratch / "reloaded.state";

    // The host plays from the first block, so the take starts there; its stop at block 6 keeps it.
    const auto record = HostProcess::run (scratch, { "run", bundle, "--sample-rate", "48000", "--playing", "--stop-at", "6",
                                                     "--blocks", "8", "--event", "100:903C64", "--event", "2000:803C00",
                                                     "--state-out", recorded.getFullPathName() });
    ASSERT_EQ (record.exitCode, 0) << record.describe();

    const auto first = WrappedState::read (recorded);
    ASSERT_TRUE (first.has_value());
    auto melvanta = first->getMelvantaState();
    ASSERT_NE (melvanta, nullptr);
    ASSERT_TRUE (melvanta->hasAttribute ("recordedMidi")) << melvanta->toString();

    // 250 generations join the state, the three oldest favourites.
    auto* list = melvanta->getChildByName ("Generations");
    ASSERT_NE (list, nullptr);
    GeneratorStateData data;
    // The ids are the index in 32 hex digits, so no two entries share one. The index is also in
    // the file name, which lets the checks below tell which entries survived.
    for (int i = 0; i < 250; ++i)
    {
        Generation g;
        g.id = juce::String::formatted ("%032x", i);
        g.filename = "Gen-" + juce::String (i) + ".mid";
        g.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), i);
        g.isFavorite = i < 3;
        data.generations.add (std::move (g));
    }
    // The new list has to be a copy, because the original belongs to the document it was built in.
    // The parent takes ownership of the copy and deletes the old element, so list must not be used
    // after this. Only this child changes: the recorded take stays in the state and is checked
    // further down.
    melvanta->replaceChildElement (list, new juce::XmlElement (*createGeneratorStateXml (data)->getChildByName ("Generations")));
    ASSERT_TRUE (first->writeWith (*melvanta, edited));

    // Another process restores it before it prepares (while the rate is still the default) and
    // saves it again.
    const auto reload = HostProcess::run (scratch, { "run", bundle, "--sample-rate", "48000", "--stopped", "--blocks", "2",
                                                     "--state-in", edited.getFullPathName(), "--state-out", reloaded.getFullPathName() });
    ASSERT_EQ (reload.exitCode, 0) << reload.describe();
    EXPECT_TRUE (scratch.getLogFile().loadFileAsString().contains ("Restored 200 generations from state"));

    const auto second = WrappedState::read (reloaded);
    ASSERT_TRUE (second.has_value());
    // The rate is the one both runs used, so the positions can be compared with the samples of the
    // events above.
    const auto state = readGeneratorStateXml (*second->getMelvantaState(), 48000.0);

    ASSERT_TRUE (state.recording.has_value());
    EXPECT_EQ (positionsOf (state.recording->midi), "100 2000 ");

    ASSERT_TRUE (state.generations.has_value());
    const auto& generations = *state.generations;
    ASSERT_EQ (generations.size(), 200);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (generations.getReference (i).isFavorite) << i;
    // Of 250 entries 200 remain: the 3 favourites, though they are the oldest, and the 197 newest.
    // 250 - 197 = 53, so Gen-53 follows the favourites and Gen-3 to Gen-52 are gone.
    EXPECT_EQ (generations.getReference (3).filename, "Gen-53.mid");
    EXPECT_EQ (generations.getLast().filename, "Gen-249.mid");
}

TEST (HostState, aSecondTakeInWhichNoNoteArrivedLeavesTheFirstAsTheInput)
{
    HostScratchFolder scratch;
    const auto bundle = getBundle (BuiltBundle::master).getFullPathName();
    const auto saved = scratch / "saved.state";

    // The host plays a take with a note, stops, then plays again past the region: nothing arrives.
    const auto run = HostProcess::run (scratch, { "run", bundle, "--sample-rate", "48000", "--playing", "--stop-at", "6",
                                                  "--start-at", "10", "--stop-at", "40", "--blocks", "44", "--event",
                                                  "100:903C64", "--event", "2000:803C00", "--state-out", saved.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.describe();

    const auto wrapped = WrappedState::read (saved);
    ASSERT_TRUE (wrapped.has_value());
    const auto state = readGeneratorStateXml (*wrapped->getMelvantaState(), 48000.0);
    ASSERT_TRUE (state.recording.has_value());
    // Both positions come from the first take. Had the empty second take replaced it, there would
    // be no recording or no positions here.
    EXPECT_EQ (positionsOf (state.recording->midi), "100 2000 ");
    EXPECT_TRUE (scratch.getLogFile().loadFileAsString().contains ("Recording: no notes arrived, the input stays as it was"));
}
