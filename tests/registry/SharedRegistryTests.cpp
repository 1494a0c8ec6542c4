// The registry client on a real mapped file: claiming, naming, releasing and heartbeats of the
// receiver side, listing, lookups, writing and resets of the generator side, and the rule of one
// writer per slot. Several clients in one process map the file as separate processes would.
#include "RegistryFixture.h"
#include "platform/ProcessInfo.h"
#include "tests/support/AllocationCounter.h"

#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The three ids differ within their first eight characters, which is as much of an id as the
    // activeSlots lists show, so each can be told apart in a log line.
    const juce::String idA = "aaaaaaaa111111112222222233333333";
    const juce::String idB = "bbbbbbbb111111112222222233333333";
    const juce::String idC = "cccccccc111111112222222233333333";

    // Every client in these tests runs in this one process, so the same digits are expected in the
    // pid file of each slot, whichever client claimed it.
    juce::String pidText() { return juce::String (platform::getCurrentProcessId()); }
}

// Two clients with a mapping each stand for the two sides: receivers claims slots, sends
// heartbeats and reads, while generator writes, resets and cleans up. What one does reaches the
// other through the mapped file, and the raw slot view lets a test check or bend the stored fields
// directly.
class SharedRegistryTest : public RegistryFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, so that both clients are constructed on the environment it
        // prepares.
        RegistryFixture::SetUp();
        receivers = std::make_unique<SharedRegistry>();
        generator = std::make_unique<SharedRegistry>();
        // Room is reserved up front and clear() keeps it, so reading a full ring of 455 three-byte
        // events does not grow the buffer. The allocation counts below depend on that.
        out.ensureSize (64 * 1024);
    }

    void TearDown() override
    {
        // Both clients go before the base tears down, so neither still has the file mapped by
        // then.
        generator.reset();
        receivers.reset();
        RegistryFixture::TearDown();
    }

    /** Claims a slot and takes the claim's first read, as the receiver's first block would. */
    int claim (const juce::String& name, const juce::String& uuid)
    {
        const auto slot = receivers->registerSlot (name, uuid, false);
        // The first read after a claim discards whatever the ring holds and returns no events.
        // Taking it here means that later reads return just what a test writes; without it the
        // first written block would be lost. A failed claim, -1, has no slot to read.
        if (slot >= 0)
            receivers->ReadMidi (slot, out);
        out.clear();
        return slot;
    }

    Events read (int slot)
    {
        // Cleared first, so the result holds the events of this read and none left from an earlier
        // one.
        out.clear();
        receivers->ReadMidi (slot, out);
        return eventsOf (out);
    }

    std::unique_ptr<SharedRegistry> receivers, generator;
    juce::MidiBuffer out;
};

//==============================================================================
TEST_F (SharedRegistryTest, registerSlotClaimsTheLowestFreeSlotAndWritesItsPidFile)
{
    EXPECT_EQ (receivers->registerSlot ("Bass", idA, false), 0);
    EXPECT_EQ (receivers->registerSlot ("Keys", idB, false), 1);
    EXPECT_EQ (receivers->registerSlot ("Pad", idC, false), 2);

    EXPECT_EQ (pidFile (0).loadFileAsString(), pidText()) << "digits only: no sign, no line end";
    // Each of the three claims adds one to both count and version. The log line below carries the
    // values after its own claim, hence count=1 and version=1 for slot 0.
    EXPECT_EQ (rawHeader().count, 3);
    EXPECT_EQ (rawHeader().version, 3);
    EXPECT_EQ (logLinesWith ("[SharedRegistry] REGISTER slot=0, name=\"Bass\", uuid=" + idA
                             + ", count=1, version=1, activeSlots=[#0:Bass:aaaaaaaa]")
                   .size(),
               1);

    // Slots 0 and 1 owned, 2 free again: a new id gets 2.
    ASSERT_TRUE (receivers->unregisterSlot (2, idC));
    EXPECT_EQ (receivers->registerSlot ("Lead", "dddd", false), 2);
}

TEST_F (SharedRegistryTest, registerSlotReclaimsTheSlotThatCarriesItsIdAndDropsWhatWasWrittenBefore)
{
    // Three other owners push the id under test to slot 3 while slot 4 stays free. A reclaim must
    // therefore find the id: the lowest free slot would be 4.
    for (const auto& id : { idA, idB, idC })
        claim ("Other", id);
    ASSERT_EQ (claim ("Drums", "eeee"), 3);

    ASSERT_TRUE (generator->WriteMidi (3, bufferOf ({ { 0, "903C64" } }), 5));
    auto& slot = rawSlot (3);
    // An ancient heartbeat makes the refresh by the second registration visible.
    slot.heartbeatMs = 1;
    const auto writePos = slot.writePos;

    // The spaces around the id do not matter, as ids are matched trimmed. The slot is reused, so
    // the number of active slots stays at 4.
    EXPECT_EQ (receivers->registerSlot ("Drums 2", "  eeee ", false), 3);
    EXPECT_EQ (receivers->countActiveSlots(), 4);
    // The write above had set the stamp to 5. Both stamps start over with the new registration,
    // although the ring position does not.
    EXPECT_EQ (slot.writeStamp, 0);
    EXPECT_EQ (slot.readStamp, 0);
    EXPECT_GT (slot.heartbeatMs, juce::Time::currentTimeMillis() - 5000);
    EXPECT_EQ (slot.writePos, writePos) << "only the writer moves writePos";
    EXPECT_EQ (logLinesWith ("[SharedRegistry] REGISTER reused slot=3, name=\"Drums 2\"").size(), 1);

    // What was written for the earlier registration is not played for this one.
    EXPECT_EQ (read (3), Events());
    ASSERT_TRUE (generator->WriteMidi (3, bufferOf ({ { 1, "913E64" } }), 6));
    EXPECT_EQ (read (3), (Events { { 1, "913E64" } }));
}

// Five slots are all there are, so the sixth claim has nowhere to go. The third argument of
// registerSlot is the quiet flag: it suppresses the log line and leaves the result at -1.
TEST_F (SharedRegistryTest, registerSlotWithEverySlotOwnedFailsAndSaysSoUnlessQuiet)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (receivers->registerSlot ("R" + juce::String (i), "id" + juce::String (i) + "xxxxxxxx", false), i);

    EXPECT_EQ (receivers->registerSlot ("Sixth", idA, false), -1);
    EXPECT_EQ (logLinesWith ("[SharedRegistry] REGISTER failed: no free slots (count=5, activeSlots=[#0:R0:id0xxxxx, #1:R1:id1xxxxx, "
                             "#2:R2:id2xxxxx, #3:R3:id3xxxxx, #4:R4:id4xxxxx])")
                   .size(),
               1);

    EXPECT_EQ (receivers->registerSlot ("Sixth", idA, true), -1);
    EXPECT_EQ (logLinesWith ("no free slots").size(), 1) << "quiet retries repeat nothing";
}

// The id passed to unregisterSlot protects a slot that has changed hands: a late release by the
// former owner must not free it for the new one. An empty id skips that check and frees whoever
// owns the slot.
TEST_F (SharedRegistryTest, unregisterSlotReleasesOnlyWhileTheSlotCarriesTheId)
{
    ASSERT_EQ (claim ("Bass", idA), 0);
    ASSERT_TRUE (pidFile (0).existsAsFile());

    // Freed behind A's back and claimed by B.
    ASSERT_TRUE (receivers->unregisterSlot (0, ""));
    ASSERT_EQ (claim ("Keys", idB), 0);

    EXPECT_FALSE (receivers->unregisterSlot (0, idA));
    EXPECT_EQ (logLinesWith ("[SharedRegistry] UNREGISTER skipped slot=0 because uuid no longer matches").size(), 1);
    EXPECT_TRUE (receivers->isOwnedBy (0, idB));

    const auto linesBefore = logLines().size();
    EXPECT_FALSE (receivers->unregisterSlot (4, ""));
    EXPECT_EQ (logLines().size(), linesBefore) << "a free slot with an empty id: no line";

    EXPECT_TRUE (receivers->unregisterSlot (0, idB));
    // Two lines: one for the release with the empty id, one for B's own. The refused release logs
    // "UNREGISTER skipped", which this search text does not match.
    EXPECT_EQ (logLinesWith ("[SharedRegistry] UNREGISTER slot=0, count=0, version=").size(), 2);
    EXPECT_FALSE (pidFile (0).existsAsFile());
    const auto& slot = rawSlot (0);
    // A released slot is wiped, so no later lookup can match the old id and no listing can show
    // the old name.
    EXPECT_EQ (slot.active, 0);
    EXPECT_EQ (slot.heartbeatMs, 0);
    EXPECT_EQ (slot.uuid[0], 0);
    EXPECT_EQ (slot.name[0], 0);
}

// The name field has 32 bytes, the last of them for the terminating zero. A longer text is cut at
// a character boundary, so up to three of the 31 usable bytes can stay empty.
TEST_F (SharedRegistryTest, setSlotNameKeepsWholeCharactersWithinThirtyOneBytes)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String stored;
    };

    const auto ascii40 = juce::String::repeatedString ("x", 40);
    const auto ascii30 = juce::String::repeatedString ("a", 30);
    const auto ascii29 = juce::String::repeatedString ("a", 29);
    const auto ascii28 = juce::String::repeatedString ("a", 28);
    const auto eAcute = juce::String::fromUTF8 ("\xc3\xa9");
    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac");
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9");
    const auto uUmlaut16 = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 16);

    // The sizes put the cut at each kind of boundary. Sixteen two-byte characters need 32 bytes,
    // so fifteen are kept, 30 bytes. 28 + 3 is exactly 31 and fits whole; 29 + 3 and 28 + 4 are
    // 32, so the last character goes completely.
    const Case cases[] = {
        { "40 ASCII characters", ascii40, ascii40.substring (0, 31) },
        { "a two-byte character across the cut", ascii30 + eAcute, ascii30 },
        { "sixteen two-byte characters", uUmlaut16, uUmlaut16.substring (0, 15) },
        { "a three-byte character ending at byte 31", ascii28 + euro, ascii28 + euro },
        { "a three-byte character across the cut", ascii29 + euro, ascii29 },
        { "a four-byte character across the cut", ascii28 + emoji, ascii28 },
    };

    // One slot serves all cases, so each name overwrites the one before. A shorter name after a
    // longer one must not keep the old tail.
    ASSERT_EQ (claim ("Start", idA), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto versionBefore = receivers->getVersion();
        ASSERT_TRUE (receivers->setSlotName (0, c.text));
        EXPECT_EQ (receivers->getVersion(), versionBefore + 1);

        const auto& slot = rawSlot (0);
        EXPECT_EQ (slot.name[31], 0);
        EXPECT_EQ (juce::String::fromUTF8 (slot.name, (int) std::strlen (slot.name)), c.stored);
        // Checked on the raw bytes, where half a character at the cut would show up as invalid
        // UTF-8.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (slot.name, 32));
        EXPECT_EQ (receivers->getReceivers()[0].name, c.stored);
    }

    // Slot 3 is free and slot 5 is out of range; neither can be named.
    EXPECT_FALSE (receivers->setSlotName (3, "free"));
    EXPECT_FALSE (receivers->setSlotName (5, "none"));
}

TEST_F (SharedRegistryTest, heartbeatRefreshesTheSlotAndRecreatesAMissingPidFile)
{
    ASSERT_EQ (claim ("Bass", idA), 0);
    // Both signs of life are spoiled, the time stamp and the pid file, and a single heartbeat has
    // to restore both.
    rawSlot (0).heartbeatMs = 1;
    ASSERT_TRUE (pidFile (0).deleteFile());

    EXPECT_TRUE (receivers->heartbeat (0, idA));
    EXPECT_GT (rawSlot (0).heartbeatMs, juce::Time::currentTimeMillis() - 5000);
    EXPECT_EQ (pidFile (0).loadFileAsString(), pidText());

    // A heartbeat counts for the owner alone: the first call has the wrong id for an owned slot,
    // the second names a free slot. The false result tells a receiver that it no longer holds the
    // slot.
    EXPECT_FALSE (receivers->heartbeat (0, idB));
    EXPECT_FALSE (receivers->heartbeat (1, idA));
}

// Trimming applies to the comparison on both sides and leaves the stored text as it was given. A
// prefix such as abc12 does not match, nor does a different case.
TEST_F (SharedRegistryTest, idsAreComparedTrimmedAndCaseSensitively)
{
    ASSERT_EQ (claim ("Bass", "  abc123\t"), 0);

    EXPECT_EQ (generator->findSlotByUuid ("abc123"), 0);
    EXPECT_EQ (generator->findSlotByUuid (" abc123 "), 0);
    EXPECT_EQ (generator->findSlotByUuid ("ABC123"), -1);
    EXPECT_EQ (generator->findSlotByUuid ("abc12"), -1);
    EXPECT_TRUE (receivers->isOwnedBy (0, "abc123"));
    EXPECT_FALSE (receivers->isOwnedBy (0, "Abc123"));
    EXPECT_FALSE (receivers->isOwnedBy (1, "abc123"));

    // The listing shows the text as stored.
    EXPECT_EQ (generator->getReceivers()[0].uuid, "  abc123\t");
}

TEST_F (SharedRegistryTest, getReceiversListsOwnedSlotsInSlotOrder)
{
    for (int i = 0; i < 5; ++i)
        claim ("R" + juce::String (i), "id" + juce::String (i));
    // With every second slot freed, the list has to skip gaps: its entries 0 and 1 are slots 1 and
    // 3. The position in the list is therefore not the slot number, which has to be taken from
    // slotIndex.
    for (const int i : { 0, 2, 4 })
        ASSERT_TRUE (receivers->unregisterSlot (i, "id" + juce::String (i)));

    const auto list = generator->getReceivers();
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].slotIndex, 1);
    EXPECT_EQ (list[0].name, "R1");
    EXPECT_EQ (list[1].slotIndex, 3);
    EXPECT_EQ (list[1].uuid, "id3");
    // The default entry has the same slotIndex as a real entry for slot 0, so the empty uuid is
    // what tells them apart.
    EXPECT_EQ (list[7].slotIndex, 0) << "out of range: the default entry";
    EXPECT_EQ (list[7].uuid, "");
}

TEST_F (SharedRegistryTest, describeNamesTheFileTheSlotsAndThePidFiles)
{
    ASSERT_EQ (claim ("Bass", "0123456789abcdef"), 0);
    // A name of blanks is shown as <empty>, and an id shorter than eight characters is shown
    // whole.
    ASSERT_EQ (claim ("   ", "short"), 1);

    EXPECT_EQ (generator->describeActiveSlots(), "#0:Bass:01234567, #1:<empty>:short");

    const auto text = generator->describe();
    // The version's value is left open here. The pid file list below covers all five slots, owned
    // or not, so a leftover file of a free slot would show up too.
    EXPECT_TRUE (text.startsWith ("registryFile=\"" + registryFile().getFullPathName() + "\", exists=yes, size=21048, mapped=yes, version="));
    EXPECT_TRUE (text.contains (", count=2, activeSlots=[#0:Bass:01234567, #1:<empty>:short], pidFiles=[#0=" + pidText()
                                + ", #1=" + pidText() + ", #2=missing, #3=missing, #4=missing]"))
        << text;
}

// A reset counts a version even when there was nothing to free. The numbers run 1 for the reset of
// the empty registry, 3 after two claims, and 4 for the second reset; writing MIDI adds none.
TEST_F (SharedRegistryTest, hardResetFreesEverySlotAndAlwaysCountsAVersion)
{
    generator->hardReset ("empty");
    EXPECT_EQ (generator->getVersion(), 1);
    EXPECT_EQ (logLinesWith ("[SharedRegistry] HARD RESET reason=empty, version=1, activeSlots=[none]").size(), 1);

    claim ("Bass", idA);
    claim ("Keys", idB);
    ASSERT_TRUE (generator->WriteMidi (1, bufferOf ({ { 0, "903C64" } }), 1));
    ASSERT_TRUE (generator->isWriterOf (1));

    generator->hardReset ("stale");
    EXPECT_EQ (generator->countActiveSlots(), 0);
    EXPECT_EQ (generator->getActiveCount(), 0);
    EXPECT_FALSE (pidFile (0).existsAsFile());
    EXPECT_FALSE (pidFile (1).existsAsFile());
    // The reset also takes away the writer's claim on the slot, so a generator has to claim it
    // again by writing.
    EXPECT_FALSE (generator->isWriterOf (1));
    EXPECT_EQ (logLinesWith ("[SharedRegistry] HARD RESET reason=stale, version=4, activeSlots=[none]").size(), 1);
}

TEST_F (SharedRegistryTest, cleanupGhostSlotsLeavesLiveReceiversAlone)
{
    claim ("Bass", idA);
    claim ("Keys", idB);
    const auto version = generator->getVersion();
    // The modification time shows whether the clean-up rewrote a live receiver's pid file, which
    // the file's contents alone would not reveal.
    const auto pidTime = pidFile (0).getLastModificationTime();

    generator->cleanupGhostSlots();

    EXPECT_EQ (generator->getVersion(), version);
    EXPECT_EQ (generator->countActiveSlots(), 2);
    EXPECT_EQ (pidFile (0).getLastModificationTime(), pidTime);
    EXPECT_EQ (logLinesWith ("[SharedRegistry] CLEANUP summary -> no changes, count=2, activeSlots=[#0:Bass:aaaaaaaa, #1:Keys:bbbbbbbb]").size(), 1);
}

// Either a stale heartbeat or a bad pid file is enough to free a slot. Each case spoils one of the
// two and leaves the other good, so the logged reason shows which rule fired.
TEST_F (SharedRegistryTest, cleanupGhostSlotsFreesSlotsThatTheLivenessRulesFindDead)
{
    struct Case
    {
        const char* name;
        juce::int64 heartbeatAgeMs;   // -1: a heartbeat of 0
        const char* pidText;          // nullptr: no pid file; "" : the real pid file
        juce::String reason;          // a regex; empty: alive
    };

    // The heartbeat limit lies between the 9 s that pass and the 10.5 s that do not. A heartbeat
    // of 0 is stale with a reported age of 0 ms, while one 20 s ahead counts as alive. Contents
    // that are no number read as pid 0. The pattern 105[0-9][0-9] leaves 100 ms for the test's own
    // running time.
    const Case cases[] = {
        { "a heartbeat of 0", -1, "", "heartbeat-stale\\(0ms\\)" },
        { "a heartbeat 10.5 s old", 10500, "", "heartbeat-stale\\(105[0-9][0-9]ms\\)" },
        { "a heartbeat in the future", -20000, "", "" },
        { "a heartbeat 9 s old", 9000, "", "" },
        { "no pid file", 0, nullptr, "pid-file-missing" },
        { "pid 0", 0, "0", "pid-dead-or-invalid\\(0\\)" },
        { "an empty pid file", 0, " ", "pid-dead-or-invalid\\(0\\)" },
        { "text that is no number", 0, "host", "pid-dead-or-invalid\\(0\\)" },
        { "a negative number", 0, "-12", "pid-dead-or-invalid\\(-12\\)" },
        { "a pid above any process", 0, "4194305", "pid-dead-or-invalid\\(4194305\\)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        generator->hardReset ("next case");
        ASSERT_EQ (claim ("Victim", idA), 0);
        // The neighbour in slot 1 has to keep its slot and its pid file in every case, which shows
        // that the clean-up judges each slot for itself.
        ASSERT_EQ (claim ("Bystander", idB), 1);

        auto& slot = rawSlot (0);
        // An age of -1 stands for the stored value 0. Any other age is subtracted from the current
        // time, so -20000 gives a heartbeat 20 s in the future.
        slot.heartbeatMs = c.heartbeatAgeMs == -1 ? 0 : juce::Time::currentTimeMillis() - c.heartbeatAgeMs;
        // A null pointer removes the pid file, an empty text leaves the one written by the claim,
        // and any other text replaces its contents.
        if (c.pidText == nullptr)
            pidFile (0).deleteFile();
        else if (juce::String (c.pidText).isNotEmpty())
            pidFile (0).replaceWithText (c.pidText);

        // Counted after the claims and the reset have logged their own lines, so what remains
        // after removeRange comes from the clean-up alone.
        const auto linesBefore = logLines().size();
        const auto version = generator->getVersion();
        generator->cleanupGhostSlots();
        auto lines = logLines();
        lines.removeRange (0, linesBefore);

        if (c.reason.isEmpty())
        {
            EXPECT_EQ (generator->countActiveSlots(), 2);
            EXPECT_EQ (generator->getVersion(), version);
            continue;
        }

        // One line for the freed slot and one summary. The version rises by one, and the count in
        // the summary is that of the slots still owned.
        ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
        EXPECT_TRUE (std::regex_search (lines[0].toStdString(),
                                        std::regex ("\\[SharedRegistry\\] CLEANUP removed ghost slot=0, reason=" + c.reason.toStdString() + "$")))
            << lines[0];
        EXPECT_TRUE (lines[1].endsWith ("[SharedRegistry] CLEANUP summary -> count=1, version=" + juce::String (version + 1)
                                        + ", activeSlots=[#1:Bystander:bbbbbbbb]"))
            << lines[1];
        EXPECT_FALSE (generator->isOwnedBy (0, idA));
        EXPECT_FALSE (pidFile (0).existsAsFile());
        EXPECT_EQ (rawSlot (0).uuid[0], 0);
        EXPECT_TRUE (generator->isOwnedBy (1, idB));
        EXPECT_TRUE (pidFile (1).existsAsFile());
    }
}

//==============================================================================
TEST_F (SharedRegistryTest, writeMidiRefusesSlotsOutOfRangeAndFreeSlots)
{
    claim ("Bass", idA);
    const auto events = bufferOf ({ { 0, "903C64" } });

    // -1 and 5 lie just outside the valid slots 0 to 4, and slot 2 is in range but unowned. A
    // refused write must leave no trace: no stamp, no position and no writer's claim.
    EXPECT_FALSE (generator->WriteMidi (-1, events, 9));
    EXPECT_FALSE (generator->WriteMidi (5, events, 9));
    EXPECT_FALSE (generator->WriteMidi (2, events, 9));
    EXPECT_EQ (rawSlot (2).writeStamp, 0);
    EXPECT_EQ (rawSlot (2).writePos, 0);
    EXPECT_FALSE (generator->isWriterOf (2));
}

TEST_F (SharedRegistryTest, writeMidiOfAnEmptyBlockMovesOnlyTheWriteStamp)
{
    claim ("Bass", idA);
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 0, "903C64" } }), 1));
    read (0);
    const auto readStamp = rawSlot (0).readStamp;

    EXPECT_TRUE (generator->WriteMidi (0, {}, 2));
    EXPECT_EQ (generator->getWriteStamp (0), 2);
    // A three-byte message takes 9 bytes in the ring, so the position stays where the first block
    // left it.
    EXPECT_EQ (rawSlot (0).writePos, 9);

    // With no new events ReadMidi returns false and leaves the read stamp alone, even though the
    // write stamp has moved on to 2.
    EXPECT_FALSE (receivers->ReadMidi (0, out));
    EXPECT_EQ (receivers->getReadStamp (0), readStamp);
}

TEST_F (SharedRegistryTest, writeMidiAdmitsOneWriterPerSlot)
{
    claim ("Bass", idA);
    SharedRegistry second;

    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 0, "903C64" } }), 1));
    // The second client tries first in every block, while the first writer's claim is still fresh.
    // Blocks 2 to 5 give four refusals. B07B00 is an all-notes-off, which would cut the rightful
    // writer's notes if it got through.
    for (int block = 2; block < 6; ++block)
    {
        EXPECT_FALSE (second.WriteMidi (0, bufferOf ({ { 0, "B07B00" } }), block));
        EXPECT_TRUE (generator->WriteMidi (0, bufferOf ({ { block, "803C00" } }), block));
    }
    EXPECT_EQ (second.getNumRefusedWrites (0), 4);
    EXPECT_FALSE (second.isWriterOf (0));

    // The refusals were only noted during WriteMidi; the flush writes the line. A second flush
    // must not repeat it. The logged pid is this process's own, as the claim belongs to a client
    // and not to a process.
    second.flushDeferredLog();
    second.flushDeferredLog();
    EXPECT_EQ (logLinesWith ("[SharedRegistry] WRITE refused slot=0: the slot is written by another generator (writer pid "
                             + pidText())
                   .size(),
               1)
        << "once per writer, not once per block";

    EXPECT_EQ (read (0), (Events { { 0, "903C64" }, { 2, "803C00" }, { 3, "803C00" }, { 4, "803C00" }, { 5, "803C00" } }));

    // The writer lets go when routing stops, or when it goes away.
    generator->releaseWriter (0);
    EXPECT_TRUE (second.WriteMidi (0, bufferOf ({ { 7, "B07B00" } }), 7));
    EXPECT_EQ (read (0), (Events { { 7, "B07B00" } }));

    {
        SharedRegistry third;
        second.releaseWriter (0);
        // An empty block is enough to claim a slot that nobody holds. The claim ends with the
        // inner scope, when the third client is destroyed, and the second can write again without
        // waiting for the lease.
        ASSERT_TRUE (third.WriteMidi (0, {}, 8));
        EXPECT_FALSE (second.WriteMidi (0, {}, 9));
    }
    EXPECT_TRUE (second.WriteMidi (0, {}, 10));
}

TEST_F (SharedRegistryTest, writeMidiTakesOverAClaimWhoseWriterStoppedWriting)
{
    claim ("Bass", idA);
    SharedRegistry second;
    // This single write starts the lease; the first generator then stays silent, which is what
    // lets the second take over.
    ASSERT_TRUE (generator->WriteMidi (0, {}, 1));

    const auto start = juce::Time::getMillisecondCounter();
    juce::int64 block = 1;
    // The write comes first in the condition, so it is tried before the time is checked. Each try
    // uses a new block number, and the 5 s bound ends the loop if the takeover does not happen.
    while (! second.WriteMidi (0, bufferOf ({ { 0, "903C64" } }), ++block) && juce::Time::getMillisecondCounter() - start < 5000)
        juce::Thread::sleep (20);

    const auto waitedMs = (int) (juce::Time::getMillisecondCounter() - start);
    // The claim was made just before the clock was read, so the measured wait can be a little
    // shorter than the lease; 50 ms allow for that. The upper bound leaves a second for the
    // polling and a busy machine.
    EXPECT_GE (waitedMs, SharedRegistry::writerLeaseMs - 50);
    EXPECT_LT (waitedMs, SharedRegistry::writerLeaseMs + 1000);
    EXPECT_TRUE (second.isWriterOf (0));
    EXPECT_EQ (rawSlot (0).resetRequest, 1) << "what the silent writer left sounding is silenced";

    // The first writer comes back to a slot that has a writer.
    EXPECT_FALSE (generator->WriteMidi (0, bufferOf ({ { 0, "B07B00" } }), 99));
    second.flushDeferredLog();
    EXPECT_EQ (logLinesWith ("[SharedRegistry] WRITE took over slot=0 from writer pid " + pidText()).size(), 1);
    // The event arrives although the reset request is still raised: ReadMidi does not act on the
    // request, that is left to takeResetRequest.
    EXPECT_EQ (read (0), (Events { { 0, "903C64" } }));
}

TEST_F (SharedRegistryTest, writeMidiCountsWhatAStalledReceiverCannotTake)
{
    claim ("Bass", idA);

    // 455 records of 9 bytes take 4095 bytes and a 456th no longer fits, so 600 - 455 = 145 are
    // dropped. The result is still true: it says that this client may write, not that every event
    // went in.
    EXPECT_TRUE (generator->WriteMidi (0, bufferOf (noteOns (600, 0)), 1));
    EXPECT_EQ (generator->getNumDroppedEvents (0), 145);

    generator->flushDeferredLog();
    EXPECT_EQ (logLinesWith ("[SharedRegistry] WRITE dropped 145 events for slot=0").size(), 1);

    const auto taken = read (0);
    ASSERT_EQ (taken.size(), 455u);
    // The last event taken is the 455th of the block, so the front of the block is kept and its
    // end is lost.
    EXPECT_EQ (taken.back(), noteOns (455, 0).back());
}

//==============================================================================
TEST_F (SharedRegistryTest, requestResetMakesTheReaderDropWhatIsPendingWithoutMovingPositions)
{
    claim ("Bass", idA);
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 0, "903C64" }, { 1, "904064" } }), 1));
    const auto& slot = rawSlot (0);

    // The request is just a flag in the slot. Each position has one side that moves it: the reader
    // skips the two pending records by setting readPos to writePos, 18, when it takes the request,
    // and the writer's position stays untouched.
    generator->requestReset (0);
    EXPECT_EQ (slot.resetRequest, 1);
    EXPECT_EQ (slot.writePos, 18);
    EXPECT_EQ (slot.readPos, 0);

    EXPECT_TRUE (receivers->takeResetRequest (0));
    EXPECT_EQ (slot.resetRequest, 0);
    EXPECT_EQ (slot.readPos, 18);
    EXPECT_EQ (read (0), Events());
    // Taking the request clears it, so the reader resets once per request.
    EXPECT_FALSE (receivers->takeResetRequest (0));

    // The writer goes on where it was.
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 2, "803C00" } }), 2));
    EXPECT_EQ (read (0), (Events { { 2, "803C00" } }));
}

TEST_F (SharedRegistryTest, panicRaisesTheResetOfEveryOwnedSlot)
{
    claim ("Bass", idA);
    claim ("Keys", idB);
    claim ("Pad", idC);
    // With slot 1 freed between two owned ones, the test shows that a free slot gets no request.
    // The version rises by one for the whole panic, not by one per slot.
    ASSERT_TRUE (receivers->unregisterSlot (1, idB));
    ASSERT_TRUE (generator->WriteMidi (2, bufferOf ({ { 0, "903C64" } }), 1));
    const auto version = generator->getVersion();

    generator->panic();

    EXPECT_EQ (rawSlot (0).resetRequest, 1);
    EXPECT_EQ (rawSlot (1).resetRequest, 0);
    EXPECT_EQ (rawSlot (2).resetRequest, 1);
    EXPECT_EQ (rawSlot (2).writePos, 9);
    EXPECT_EQ (rawSlot (2).readPos, 0);
    EXPECT_EQ (generator->getVersion(), version + 1);
}

TEST_F (SharedRegistryTest, audioThreadOperationsNeverAllocate)
{
    claim ("Bass", idA);
    SharedRegistry second;
    const auto block = bufferOf (noteOns (64, 7));
    // Whatever is allocated on first use happens here, outside the counted part.
    ASSERT_TRUE (generator->WriteMidi (0, block, 1));   // first touch of everything
    read (0);

    long allocations = -1;
    // Each flag starts as the opposite of what is expected, and the count starts at -1, so a step
    // that did not run makes the test fail. The checks wait until the counter is gone, so that
    // they cannot add allocations of their own.
    bool written = false, refused = true, owned = false, reset = false, readAny = false;
    {
        ScopedAllocationCounter counter;
        written = generator->WriteMidi (0, block, 2);
        refused = second.WriteMidi (0, block, 2);
        owned = receivers->isOwnedBy (0, idA);
        generator->requestReset (0);
        // This discards block 2, so the read below returns block 3 alone and can be compared with
        // a single block.
        reset = receivers->takeResetRequest (0);
        generator->WriteMidi (0, block, 3);
        out.clear();
        readAny = receivers->ReadMidi (0, out);
        generator->releaseWriter (0);
        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (written);
    EXPECT_FALSE (refused);
    EXPECT_TRUE (owned);
    EXPECT_TRUE (reset);
    EXPECT_TRUE (readAny);
    EXPECT_EQ (eventsOf (out), eventsOf (block));
}

TEST_F (SharedRegistryTest, readMidiReportsACorruptRingLaterAndNeverOnTheAudioThread)
{
    claim ("Bass", idA);
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 0, "903C64" }, { 1, "904064" } }), 1));
    // The second record starts at byte 9, with its two size bytes at offsets 4 and 5 and its data
    // from offset 6. The reader has passed those six bytes when it finds the size 0, which is why
    // the log reports readPos=15.
    rawSlot (0).ring[9 + 4] = 0;   // the second record's size: 0
    rawSlot (0).ring[9 + 5] = 0;

    const auto linesBefore = logLines().size();
    long allocations = -1;
    {
        ScopedAllocationCounter counter;
        out.clear();
        EXPECT_TRUE (receivers->ReadMidi (0, out));
        allocations = counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    // The intact record in front of the damaged one is still delivered, and ReadMidi still returns
    // true for it.
    EXPECT_EQ (eventsOf (out), (Events { { 0, "903C64" } }));
    EXPECT_EQ (logLines().size(), linesBefore);

    // The receiver's registry thread writes it with its next heartbeat.
    receivers->heartbeat (0, idA);
    EXPECT_EQ (logLinesWith ("[ReadMidi] CORRUPTED at readPos=15 msgSize=0 -- bailing to writePos").size(), 1);
}

//==============================================================================
TEST_F (SharedRegistryTest, eventCountsAccountForEveryEventOnBothSides)
{
    claim ("Bass", idA);
    SharedRegistry second;
    // From the writer's side, each event handed to WriteMidi is counted once: it went into the
    // ring, found no room, or was not sent because the slot was free or held by another writer.
    auto sum = [] (const SharedRegistry::EventCounts& c) { return c.written + c.dropped + c.unsent; };
    juce::int64 handedOver = 0;

    // Flow control: 455 fit, 145 are dropped.
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf (noteOns (600, 0)), 1));
    handedOver += 600;
    EXPECT_EQ (read (0).size(), 455u);

    // A reset throws away what is pending; the reader counts it.
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf (noteOns (3, 0)), 2));
    handedOver += 3;
    generator->requestReset (0);
    EXPECT_TRUE (receivers->takeResetRequest (0));

    // Another client's writes are refused while the claim lives, and writes to a free slot go nowhere.
    EXPECT_FALSE (second.WriteMidi (0, bufferOf (noteOns (4, 0)), 1));
    EXPECT_FALSE (generator->WriteMidi (3, bufferOf (noteOns (2, 0)), 3));
    handedOver += 2;

    // The slot is claimed again by its owner: the resync discards what was written before.
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf (noteOns (5, 0)), 4));
    handedOver += 5;
    ASSERT_EQ (receivers->registerSlot ("Bass", idA, false), 0);
    // The first read after the new registration throws away the five pending events, and the
    // reader counts them as discarded.
    EXPECT_EQ (read (0), Events());
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 1, "903C64" } }), 5));
    handedOver += 1;
    EXPECT_EQ (read (0).size(), 1u);

    const auto g0 = generator->getEventCounts (0), g3 = generator->getEventCounts (3);
    EXPECT_EQ (g0.written, 455 + 3 + 5 + 1);
    EXPECT_EQ (g0.dropped, 145);
    EXPECT_EQ (g3.unsent, 2);
    // Slot 0 has 464 written and 145 dropped, slot 3 has 2 unsent: 611 in all, the same as 600 + 3
    // + 2 + 5 + 1.
    EXPECT_EQ (sum (g0) + sum (g3), handedOver);
    EXPECT_EQ (second.getEventCounts (0).unsent, 4);

    const auto r0 = receivers->getEventCounts (0);
    EXPECT_EQ (r0.read, 455 + 1);
    EXPECT_EQ (r0.discarded, 3 + 5);
    // The reader's side closes as well: 456 read and 8 discarded make the 464 that were written.
    // Nothing may be pending in the ring for this to hold.
    EXPECT_EQ (r0.read + r0.discarded, g0.written);
}

TEST_F (SharedRegistryTest, releaseDeadWriterFreesOnlyTheClaimOfAGoneProcessThatStoppedWriting)
{
    // A process that has come and gone: its pid is free.
    const auto deadPid = ::fork();
    // The child leaves through _exit, so it runs none of the parent's exit handlers. The parent
    // then waits for it, since a child that has not been reaped still occupies its pid.
    if (deadPid == 0)
        ::_exit (0);
    ASSERT_GT (deadPid, 0);
    ::waitpid (deadPid, nullptr, 0);

    claim ("Dead writer", idA);
    claim ("Live writer", idB);
    claim ("Live but writing", idC);
    // The token holds the pid above ten low bits with the client's number, here 1. Written by
    // hand, it stands for a claim whose writer never writes again. Slot 1 gets the same with a
    // live pid, and slot 2 a real claim that is kept fresh.
    rawSlot (0).writerToken = ((std::uint32_t) deadPid << 10) | 1u;
    rawSlot (1).writerToken = ((std::uint32_t) platform::getCurrentProcessId() << 10) | 1u;
    ASSERT_TRUE (generator->WriteMidi (2, bufferOf ({ { 0, "903C64" } }), 1));

    for (int slot = 0; slot < 3; ++slot)
        EXPECT_FALSE (receivers->releaseDeadWriter (slot)) << "the first look only starts watching";

    // Within the lease nothing is taken; the live writer goes on writing meanwhile.
    juce::Thread::sleep (SharedRegistry::writerLeaseMs / 2);
    EXPECT_FALSE (receivers->releaseDeadWriter (0));
    ASSERT_TRUE (generator->WriteMidi (2, {}, 2));
    // Together the two sleeps exceed the lease by 100 ms, counted from the first look. Slot 2 was
    // written halfway through, so its own silence stays shorter than the lease.
    juce::Thread::sleep (SharedRegistry::writerLeaseMs / 2 + 100);
    ASSERT_TRUE (generator->WriteMidi (2, {}, 3));

    // Both conditions hold now: the process is gone and nothing was written for a whole lease.
    // Slot 1 fails the first condition and slot 2 fails both.
    EXPECT_TRUE (receivers->releaseDeadWriter (0));
    EXPECT_EQ (rawSlot (0).writerToken, 0u);
    EXPECT_EQ (rawSlot (0).resetRequest, 1) << "the owner is asked to silence what the dead writer sounded";
    EXPECT_FALSE (receivers->releaseDeadWriter (0)) << "once";

    EXPECT_FALSE (receivers->releaseDeadWriter (1)) << "a live process keeps its claim";
    EXPECT_NE (rawSlot (1).writerToken, 0u);
    EXPECT_FALSE (receivers->releaseDeadWriter (2));
    EXPECT_TRUE (generator->isWriterOf (2));
    EXPECT_EQ (rawSlot (1).resetRequest, 0);
    EXPECT_EQ (rawSlot (2).resetRequest, 0);

    // Another generator claims the freed slot at once, without waiting out the lease.
    SharedRegistry next;
    // The write succeeds at the first try because the token is 0; no lease is left to run out.
    EXPECT_TRUE (next.WriteMidi (0, bufferOf ({ { 0, "903C64" } }), 1));
    EXPECT_EQ (logLinesWith ("[SharedRegistry] WRITER pid " + juce::String (deadPid) + " client 1 of slot=0 is gone").size(), 1u);
}

TEST_F (SharedRegistryTest, noteOffsDroppedForWantOfRoomAreWrittenFirstOnceThereIsRoom)
{
    claim ("Bass", idA);

    // 455 note-ons fill the ring; the block's note-offs behind them are dropped.
    auto block = noteOns (455, 0);
    // The ring is full after 455 events, so these three are dropped. The two note-offs are
    // remembered as owed, since a lost one would leave a note sounding; the controller is simply
    // lost.
    block.push_back ({ 0, "803C00" });
    block.push_back ({ 0, "814000" });
    block.push_back ({ 0, "B07B00" });
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf (block), 1));
    EXPECT_EQ (generator->getNumDroppedEvents (0), 3);

    // Still no room: the next block waits behind what is owed, so nothing overtakes it.
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 5, "903E64" } }), 2));
    // Just the new event is added to the count. The owed note-offs, which still find no room, are
    // not counted as dropped a second time.
    EXPECT_EQ (generator->getNumDroppedEvents (0), 4);
    EXPECT_EQ (read (0).size(), 455u);

    // With room the owed note-offs go first, then the block; the controller is not owed.
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 7, "903E64" } }), 3));
    EXPECT_EQ (read (0), (Events { { 0, "803C00" }, { 0, "814000" }, { 7, "903E64" } }));
    ASSERT_TRUE (generator->WriteMidi (0, bufferOf ({ { 9, "803E00" } }), 4));
    EXPECT_EQ (read (0), (Events { { 9, "803E00" } })) << "owed once";

    const auto counts = generator->getEventCounts (0);
    // The two owed note-offs count as written once they are in the ring: 455 + 2 + 1 + 1 = 459,
    // and the reader has taken the same number.
    EXPECT_EQ (counts.written, 455 + 2 + 1 + 1);
    EXPECT_EQ (receivers->getEventCounts (0).read, counts.written);
}
