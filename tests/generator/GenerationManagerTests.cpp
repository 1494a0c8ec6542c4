/*
 * Drives GenerationManager through its public calls and checks the outcome from three sides: the
 * stored list, the callbacks a listener receives, and the log lines or MIDI history left in the
 * settings. The plain tests at the top need only a record or a bare manager. The fixture tests run
 * on prepared settings with a recording listener attached, usually fill the list through a
 * restore, then make one or more changes and compare the callbacks as ordered text. The list is
 * held to 200 entries, but favourites are never evicted, so it can grow past that.
 */
#include "generator/GenerationManager.h"

#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

#include <thread>

TEST (Generation, defaultRecordHasItsDocumentedValues)
{
    // The timestamp is taken from the clock during construction, so it can only be bracketed: one
    // reading before it and one after.
    const auto before = juce::Time::currentTimeMillis();
    const Generation generation;

    EXPECT_TRUE (generation.id.isEmpty() && generation.filename.isEmpty() && generation.midi.isEmpty());
    EXPECT_TRUE (generation.parameters.isVoid());
    EXPECT_FALSE (generation.isFavorite || generation.isSelectedForPlay);
    EXPECT_GE (generation.timestamp, before);
    EXPECT_LE (generation.timestamp, juce::Time::currentTimeMillis());
    EXPECT_DOUBLE_EQ (generation.generationTempo, 120.0);
    EXPECT_DOUBLE_EQ (generation.sampleRateHz, 44100.0);
    EXPECT_DOUBLE_EQ (generation.loopStartTime, 0.0);
    EXPECT_DOUBLE_EQ (generation.loopEndTime, 0.0);
}

TEST (Generation, movingLeavesTheSourceEmptyButUsable)
{
    Generation source;
    source.id = "abc";
    source.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    source.parameters = juce::JSON::parse (R"({ "a": 1 })");
    source.loopEndTime = 4.0;

    juce::Array<Generation> list;
    list.add (std::move (source));

    EXPECT_EQ (list[0].id, "abc");
    EXPECT_EQ (list[0].midi.getNumEvents(), 1);
    EXPECT_DOUBLE_EQ (list[0].loopEndTime, 4.0);
    // A moved-from record must really be empty, not merely valid, so the string, the MIDI and the
    // parameters are each checked.
    EXPECT_TRUE (source.id.isEmpty());   // NOLINT: the moved-from record is checked on purpose
    EXPECT_TRUE (source.midi.isEmpty());
    EXPECT_TRUE (source.parameters.isVoid());

    // Assigning a whole record back shows that the emptied source can be reused, not just
    // destroyed.
    source = list[0];
    EXPECT_EQ (source.id, "abc");
}

TEST (GenerationManager, countFollowsAdditionsAndReadsFromAnotherThread)
{
    GenerationManager manager;
    EXPECT_EQ (manager.getNumGenerations(), 0);

    manager.addGeneration ({});
    juce::Array<Generation> two;
    two.add ({});
    two.add ({});
    manager.addGenerations (two);

    // Starts at -1, which no count can be, so a worker that never wrote its result would show up
    // as a failure.
    int seenOnWorker = -1;
    // The join comes before the value is read, so the plain int needs no further synchronisation.
    // One single addition and a batch of two give 3.
    std::thread ([&] { seenOnWorker = manager.getNumGenerations(); }).join();
    EXPECT_EQ (seenOnWorker, 3);
    EXPECT_EQ (manager.getGenerations().size(), 3);
}

//==============================================================================
namespace
{
    // The file name follows from the id, which lets log checks predict it: "silent" is logged as
    // "silent.mid". Fields not set here keep the record's defaults.
    Generation makeGeneration (const juce::String& id, bool isFavorite = false)
    {
        Generation generation;
        generation.id = id;
        generation.filename = id + ".mid";
        generation.isFavorite = isFavorite;
        return generation;
    }

    // One note makes two events, the on and the off, which is where the event counts of 2 in the
    // tests come from.
    juce::MidiBuffer someNotes (int pitch)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, pitch), 22050);
        return midi;
    }

    // Joins the ids in list order, so one string comparison checks membership, order and
    // duplicates together.
    juce::String idsOf (const juce::Array<Generation>& generations)
    {
        juce::StringArray ids;
        for (const auto& g : generations)
            ids.add (g.id);
        return ids.joinIntoString (",");
    }

    /** Writes every callback as one line, in order. */
    struct RecordingListener : public GenerationManager::Listener
    {
        juce::StringArray calls;

        void generationChanged (const Generation& g) override { calls.add ("changed " + g.id); }
        void generationsAdded (const juce::Array<Generation>& added) override { calls.add ("added " + idsOf (added)); }
        void generationsRestored (const juce::Array<Generation>& list) override
        {
            calls.add ("restored " + juce::String (list.size()));
        }
        void generationRemoved (const juce::String& id) override { calls.add ("removed " + id); }
        void favoriteChanged (const juce::String& id, bool isFavorite) override
        {
            calls.add ("favorite " + id + (isFavorite ? " on" : " off"));
        }
    };

    // Each test gets its own manager and listener. The listener is declared after the manager and
    // so is destroyed before it, which is why it is detached in TearDown and not left registered.
    class GenerationManagerTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            // The base prepares the settings before anything else runs, and the listener goes on
            // last, so it records only what the test itself causes.
            SettingsFixture::SetUp();
            start();
            manager.addListener (&listener);
        }

        void TearDown() override
        {
            manager.removeListener (&listener);
            SettingsFixture::TearDown();
        }

        /** g0 … g<n-1>, oldest first; the first `favourites` are favourites. */
        void fill (int n, int favourites = 0)
        {
            juce::Array<Generation> list;
            for (int i = 0; i < n; ++i)
                list.add (makeGeneration ("g" + juce::String (i), i < favourites));
            // Restoring replaces the whole list and drops the undo history, so table-driven tests
            // can refill the same manager for every case. The restore reports itself to the
            // listener, hence the clearing afterwards.
            manager.restoreFromState (list);
            listener.calls.clear();
        }

        juce::StringArray logLinesContaining (const juce::String& phrase) const
        {
            juce::StringArray lines;
            for (const auto& line : juce::StringArray::fromLines (readLog()))
                if (line.contains (phrase))
                    lines.add (line.fromFirstOccurrenceOf ("[INFO] ", false, false));
            return lines;
        }

        GenerationManager manager;
        RecordingListener listener;
    };
}

TEST_F (GenerationManagerTest, addGenerationEvictsTheOldestNonFavouriteOnlyWhenFull)
{
    struct Case
    {
        int existing, favourites;
        const char* expectedCalls;
        int expectedSize;
        const char* expectedFirst;
    };

    // With 200 entries and g0 to g2 as favourites, g3 is the oldest that may go and g0 stays
    // first. With 200 favourites nothing may go, so the list grows to 201. At 150 there is still
    // room and nothing is removed.
    const Case cases[] = {
        { 200, 0, "removed g0|changed new", 200, "g1" },
        { 200, 3, "removed g3|changed new", 200, "g0" },
        { 200, 200, "changed new", 201, "g0" },
        { 150, 0, "changed new", 151, "g0" },
    };

    for (const auto& c : cases)
    {
        fill (c.existing, c.favourites);
        manager.addGeneration (makeGeneration ("new"));

        // The order matters: the eviction is reported before the new entry. A single addition
        // arrives as "changed", not as "added", which is kept for batches and undo.
        EXPECT_EQ (listener.calls.joinIntoString ("|"), c.expectedCalls) << c.existing << "/" << c.favourites;
        EXPECT_EQ (manager.getNumGenerations(), c.expectedSize);
        EXPECT_EQ (manager.getGenerations().getFirst().id, c.expectedFirst);
        EXPECT_EQ (manager.getGenerations().getLast().id, "new");
    }
}

TEST_F (GenerationManagerTest, addGenerationsMakesRoomForTheBatchPassingOverFavourites)
{
    struct Case
    {
        int existing, favourites, batchSize;
        const char* expectedRemovals;
        int expectedSize;
    };

    // 198 existing plus 5 new is 3 over the limit, so three entries go, starting at g3 because g0
    // to g2 are favourites. 199 plus 1 fits exactly and removes nothing. An empty batch changes
    // nothing and makes no callback.
    const Case cases[] = {
        { 198, 3, 5, "removed g3|removed g4|removed g5", 200 },
        { 200, 200, 3, "", 203 },
        { 199, 0, 1, "", 200 },
        { 10, 0, 0, "", 10 },
    };

    for (const auto& c : cases)
    {
        fill (c.existing, c.favourites);
        juce::Array<Generation> batch;
        for (int i = 0; i < c.batchSize; ++i)
            batch.add (makeGeneration ("b" + juce::String (i)));

        manager.addGenerations (batch);

        juce::StringArray expected = juce::StringArray::fromTokens (c.expectedRemovals, "|", "");
        expected.removeEmptyStrings();
        // A batch is announced once with all its ids, after the removals that made room for it.
        if (c.batchSize > 0)
            expected.add ("added " + idsOf (batch));

        EXPECT_EQ (listener.calls, expected) << c.existing << "/" << c.favourites << "/" << c.batchSize;
        EXPECT_EQ (manager.getNumGenerations(), c.expectedSize);
        if (c.batchSize > 0)
        {
            EXPECT_EQ (manager.getGenerations().getLast().id, "b" + juce::String (c.batchSize - 1));
        }
    }
}

TEST_F (GenerationManagerTest, addingLogsEachGenerationAndFeedsTheMidiHistory)
{
    auto named = makeGeneration ("a");
    named.filename = "Riff-1.mid";
    named.transformationType = "Riff";
    named.midi = someNotes (60);

    auto unnamed = makeGeneration ("b");
    unnamed.filename = "";
    unnamed.midi = someNotes (62);

    manager.addGeneration (named);
    // The batch mixes a generation that has notes but no file name with one that has a name but no
    // notes, so both fallbacks are covered.
    manager.addGenerations ({ unnamed, makeGeneration ("silent") });

    // An empty file name is logged as it is, which leaves two spaces before the bracket. The
    // generation without notes is logged too, although it makes no history entry.
    EXPECT_EQ (logLinesContaining ("Generation added: "),
               (juce::StringArray { "Generation added: Riff-1.mid (2 events)", "Generation added:  (2 events)",
                                    "Generation added: silent.mid (0 events)" }));

    // Newest first; the empty generation made no entry.
    const auto history = SettingsManager::getInstance().getMidiHistory();
    ASSERT_EQ (history.size(), 2);
    // Without a transformation type the source falls back to "Generation", and without a file name
    // the name does the same.
    EXPECT_EQ (history[0].source, "Generation");
    EXPECT_EQ (history[0].name, "Generation");
    EXPECT_EQ (history[1].source, "Riff");
    EXPECT_EQ (history[1].name, "Riff-1.mid");
    EXPECT_DOUBLE_EQ (history[1].loopEnd, 0.0);
}

TEST_F (GenerationManagerTest, aGenerationWithoutRateOrTempoEntersTheHistoryAtTheDefaults)
{
    auto bare = makeGeneration ("bare");
    bare.midi = someNotes (60);
    // Zero and a negative number both count as not given, so the history entry gets 44100 and 120
    // instead.
    bare.sampleRateHz = 0.0;
    bare.generationTempo = -1.0;
    manager.addGeneration (bare);

    const auto history = SettingsManager::getInstance().getMidiHistory();
    ASSERT_EQ (history.size(), 1);
    EXPECT_DOUBLE_EQ (history[0].sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ (history[0].tempo, 120.0);
}

TEST_F (GenerationManagerTest, deletingAndUndoingPutsGenerationsBackInPlace)
{
    fill (8);
    // The ids are passed out of order and one is unknown. The removals are still reported in list
    // order, and the unknown id is skipped.
    manager.deleteGenerations ({ "g5", "g2", "nope" });

    EXPECT_EQ (listener.calls, (juce::StringArray { "removed g2", "removed g5" }));
    EXPECT_EQ (idsOf (manager.getGenerations()), "g0,g1,g3,g4,g6,g7");
    EXPECT_EQ (manager.getNumGenerations(), 6);
    EXPECT_EQ (manager.getUndoManager().getUndoDescription(), "Delete Generations");

    listener.calls.clear();
    EXPECT_TRUE (manager.undo());
    // Undo brings both back in a single "added" callback, each at its former index: g2 between g1
    // and g3, g5 between g4 and g6.
    EXPECT_EQ (listener.calls, juce::StringArray { "added g2,g5" });
    EXPECT_EQ (idsOf (manager.getGenerations()), "g0,g1,g2,g3,g4,g5,g6,g7");
    // The two deletions formed one transaction, so nothing is left to undo.
    EXPECT_FALSE (manager.undo());
}

TEST_F (GenerationManagerTest, deletionsNameTheirTransactionAndNothingMatchedMakesNone)
{
    fill (4);
    // When no id matches, no empty transaction may be left behind, or the user would have an undo
    // step that does nothing.
    manager.deleteGenerations ({ "x", "y" });
    EXPECT_FALSE (manager.getUndoManager().canUndo());
    EXPECT_FALSE (manager.undo());
    EXPECT_TRUE (listener.calls.isEmpty());

    manager.deleteGeneration ("g1");
    EXPECT_EQ (manager.getUndoManager().getUndoDescription(), "Delete Generation");
    manager.deleteAll();
    EXPECT_EQ (manager.getUndoManager().getUndoDescription(), "Delete All");
    EXPECT_EQ (manager.getNumGenerations(), 0);

    // Undo goes back one deletion at a time, and a re-added id is not inserted twice.
    EXPECT_TRUE (manager.undo());
    // Only "Delete All" is reversed here, so g1, deleted in the step before, is still missing.
    EXPECT_EQ (idsOf (manager.getGenerations()), "g0,g2,g3");
    // Adding does not clear the undo history. The next undo still succeeds, but it finds g1 in the
    // list already and leaves it at the end instead of inserting it at index 1.
    manager.addGeneration (makeGeneration ("g1"));
    EXPECT_TRUE (manager.undo());
    EXPECT_EQ (idsOf (manager.getGenerations()), "g0,g2,g3,g1");
}

TEST_F (GenerationManagerTest, updateGenerationReplacesMidiAndTempoAndTheLoopEndOnlyWhenGiven)
{
    fill (2);
    manager.setLoopRegion ("g1", 1.0, 4.0);

    // A negative loop end means "keep the present one", so the 4.0 set above survives while notes
    // and tempo change.
    manager.updateGeneration ("g1", someNotes (70), 95.0, -1.0);
    EXPECT_DOUBLE_EQ (manager.findGeneration ("g1")->loopEndTime, 4.0);
    EXPECT_DOUBLE_EQ (manager.findGeneration ("g1")->generationTempo, 95.0);
    EXPECT_EQ (manager.findGeneration ("g1")->midi.getNumEvents(), 2);

    // Only the end of the loop is replaced: the region goes from 1.0–4.0 to 1.0–8.0. Empty MIDI is
    // accepted here.
    manager.updateGeneration ("g1", {}, 100.0, 8.0);
    EXPECT_DOUBLE_EQ (manager.findGeneration ("g1")->loopEndTime, 8.0);
    EXPECT_DOUBLE_EQ (manager.findGeneration ("g1")->loopStartTime, 1.0);

    manager.updateGeneration ("missing", {}, 100.0, 8.0);
    manager.clearLoopRegion ("g1");
    EXPECT_DOUBLE_EQ (manager.findGeneration ("g1")->loopEndTime, 0.0);
    // The two entries come from the two updates that found g1. Setting or clearing a loop region
    // and updating an unknown id notify nobody.
    EXPECT_EQ (listener.calls, (juce::StringArray { "changed g1", "changed g1" }));
}

TEST_F (GenerationManagerTest, favouritesAndSelectionsFlipAndOnlyFavouritesNotify)
{
    fill (3);
    // Long enough to show that the play selection log shortens an id to its first eight
    // characters, while "g1" appears whole.
    const juce::String id = "0123456789abcdef0123456789abcdef";
    manager.addGeneration (makeGeneration (id));
    listener.calls.clear();

    manager.toggleFavorite (id);
    manager.toggleFavorite (id);
    manager.toggleFavorite ("missing");
    EXPECT_EQ (listener.calls, (juce::StringArray { "favorite " + id + " on", "favorite " + id + " off" }));

    listener.calls.clear();
    manager.togglePlaySelection (id);
    manager.togglePlaySelection ("g1");
    EXPECT_EQ (manager.countSelectedForPlay(), 2);
    ASSERT_EQ (manager.getSelectedForPlay().size(), 2);
    // The long id was selected first but sits after g1 in the list, so selection order would give
    // the opposite result.
    EXPECT_EQ (manager.getSelectedForPlay()[0]->id, "g1");   // history order
    manager.togglePlaySelection (id);

    manager.selectAllForPlay();
    EXPECT_EQ (manager.countSelectedForPlay(), 4);
    manager.clearPlaySelection();
    EXPECT_EQ (manager.countSelectedForPlay(), 0);
    EXPECT_TRUE (listener.calls.isEmpty());

    // Only the three single toggles write such a line; selecting or clearing all of them does not.
    EXPECT_EQ (logLinesContaining (" play selection: "),
               (juce::StringArray { "Generation 01234567 play selection: ON", "Generation g1 play selection: ON",
                                    "Generation 01234567 play selection: OFF" }));
}

TEST_F (GenerationManagerTest, setTargetReceiverStoresTheUuidAndLogsItShortOrAsTheMasterTrack)
{
    const juce::String id = "0123456789abcdef0123456789abcdef";
    manager.addGeneration (makeGeneration (id));
    listener.calls.clear();

    manager.setTargetReceiver (id, "fedcba9876543210");
    EXPECT_EQ (manager.findGeneration (id)->targetReceiverUuid, "fedcba9876543210");
    // An empty uuid is a valid target and stands for the master track; it is stored as empty.
    manager.setTargetReceiver (id, "");
    EXPECT_TRUE (manager.findGeneration (id)->targetReceiverUuid.isEmpty());
    manager.setTargetReceiver ("missing", "x");

    // Only the receiver's uuid is cut to eight characters here, the generation's id is logged in
    // full. The unknown id leaves no line.
    EXPECT_EQ (logLinesContaining (" target receiver: "),
               (juce::StringArray { "Generation " + id + " target receiver: fedcba98",
                                    "Generation " + id + " target receiver: master track" }));
    EXPECT_TRUE (listener.calls.isEmpty());
}

TEST_F (GenerationManagerTest, duplicateGenerationAddsAFreshCopyWithoutItsLoopOrFlags)
{
    auto source = makeGeneration ("src");
    source.filename = "Bass-1.mid";
    source.midi = someNotes (40);
    source.transformationType = "Bass";
    source.algorithmName = "bassfromchord";
    source.parameters = juce::JSON::parse (R"({ "octave": 2 })");
    source.generationTempo = 90.0;
    source.sampleRateHz = 48000.0;
    source.targetReceiverUuid = "abcd";
    source.isFavorite = true;
    source.isSelectedForPlay = true;
    source.loopStartTime = 1.0;
    source.loopEndTime = 2.0;
    // Far in the past, so the copy's own timestamp is certain to be later and a copied one would
    // be noticed.
    source.timestamp = 1000;
    manager.addGeneration (source);
    listener.calls.clear();

    manager.duplicateGeneration ("src");
    manager.duplicateGeneration ("missing");

    ASSERT_EQ (manager.getNumGenerations(), 2);
    // Refers into the manager's list, so nothing may be added or removed while it is in use.
    const auto& copy = manager.getGenerations()[1];
    // The copy gets a new id of 32 lower-case hex digits, so later calls by id cannot hit the
    // source instead.
    EXPECT_EQ (copy.id.length(), 32);
    EXPECT_TRUE (copy.id.containsOnly ("0123456789abcdef"));
    EXPECT_NE (copy.id, source.id);
    EXPECT_EQ (copy.filename, "Bass-1_copy.mid");
    EXPECT_EQ (copy.midi.getNumEvents(), 2);
    EXPECT_EQ (copy.transformationType, "Bass");
    EXPECT_EQ (copy.algorithmName, "bassfromchord");
    EXPECT_EQ ((int) copy.parameters["octave"], 2);
    EXPECT_DOUBLE_EQ (copy.generationTempo, 90.0);
    EXPECT_DOUBLE_EQ (copy.sampleRateHz, 48000.0);
    EXPECT_EQ (copy.targetReceiverUuid, "abcd");
    EXPECT_FALSE (copy.isFavorite || copy.isSelectedForPlay);
    EXPECT_DOUBLE_EQ (copy.loopStartTime, 0.0);
    EXPECT_DOUBLE_EQ (copy.loopEndTime, 0.0);
    EXPECT_GT (copy.timestamp, 1000);

    EXPECT_EQ (listener.calls, juce::StringArray { "changed " + copy.id });
    EXPECT_EQ (logLinesContaining ("Duplicated generation: "),
               juce::StringArray { "Duplicated generation: Bass-1.mid -> Bass-1_copy.mid" });
}

TEST_F (GenerationManagerTest, restoreFromStateKeepsFavouritesAndTheNewestAndForgetsTheUndoHistory)
{
    // Leaves one deletion that could be undone, so the failing undo after the restore proves that
    // the history was dropped.
    manager.addGeneration (makeGeneration ("old"));
    manager.deleteGeneration ("old");
    listener.calls.clear();

    // 250 generations, oldest first; three favourites among the 50 oldest.
    juce::Array<Generation> saved;
    for (int i = 0; i < 250; ++i)
        saved.add (makeGeneration ("g" + juce::String (i), i == 0 || i == 10 || i == 49));

    manager.restoreFromState (saved);

    const auto& list = manager.getGenerations();
    ASSERT_EQ (list.size(), 200);
    EXPECT_EQ (manager.getNumGenerations(), 200);
    EXPECT_EQ (list[0].id, "g0");
    EXPECT_EQ (list[1].id, "g10");
    EXPECT_EQ (list[2].id, "g49");
    EXPECT_EQ (list[3].id, "g53");   // the 50 oldest non-favourites gave way
    EXPECT_EQ (list[199].id, "g249");

    EXPECT_EQ (listener.calls, juce::StringArray { "restored 200" });
    // The count is the one after trimming, not the 250 that were passed in.
    EXPECT_EQ (logLinesContaining ("Restored "), juce::StringArray { "Restored 200 generations from state" });
    EXPECT_TRUE (logLinesContaining ("Generation added: g1.mid").isEmpty());
    EXPECT_FALSE (manager.undo());

    // All favourites: none gives way.
    for (auto& g : saved)
        g.isFavorite = true;
    manager.restoreFromState (saved);
    EXPECT_EQ (manager.getNumGenerations(), 250);
}

TEST_F (GenerationManagerTest, aListenerIsAddedOnceAndMayRemoveItselfDuringACallback)
{
    struct SelfRemoving : public RecordingListener
    {
        GenerationManager* owner = nullptr;
        void generationChanged (const Generation& g) override
        {
            RecordingListener::generationChanged (g);
            owner->removeListener (this);
        }
    };

    SelfRemoving leaving;
    // Has to be set before the first callback, which uses it without a null check.
    leaving.owner = &manager;
    manager.addListener (&leaving);
    manager.addListener (&leaving);
    // The fixture registered this listener already; if it were held twice, each call below would
    // be recorded twice.
    manager.addListener (&listener);   // already there

    manager.addGeneration (makeGeneration ("a"));
    manager.addGeneration (makeGeneration ("b"));

    // The first callback removes the listener while the manager is still notifying, so it misses
    // "b", and the other listener must still receive both. It also means that this local object is
    // no longer registered when it goes out of scope.
    EXPECT_EQ (leaving.calls, juce::StringArray { "changed a" });
    EXPECT_EQ (listener.calls, (juce::StringArray { "changed a", "changed b" }));
}
