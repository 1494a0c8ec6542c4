// The receiver's life in the registry: registration, names, state, duplicates, the registry thread.
#include "platform/NamedInterProcessLock.h"
#include "platform/ProcessInfo.h"
#include "receiver/MelvantaReceiverProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/support/SettingsFixture.h"

#include <atomic>
#include <future>
#include <regex>
#include <thread>

namespace
{
    // Hands back the state bytes as a host would save them, so a test can compare them or feed
    // them to another processor with restore().
    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // Builds by hand the layout that getStateInformation is expected to write. getNumBytesAsUTF8()
    // leaves the terminator out, so the + 1 copies the 0 byte as well: a name of 4 bytes and an id
    // of 32 give 5 + 33 = 38 bytes.
    juce::MemoryBlock makeState (const juce::String& name, const juce::String& id)
    {
        juce::MemoryBlock state;
        state.append (name.toRawUTF8(), name.getNumBytesAsUTF8() + 1);
        state.append (id.toRawUTF8(), id.getNumBytesAsUTF8() + 1);
        return state;
    }

    void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    /** The slot's name as another plug-in lists it. */
    juce::String listedName (const SharedRegistry& registry, int slot)
    {
        // A slot that is not in the list gives a text of its own rather than an empty string, so a
        // failed comparison tells a lost slot from an unnamed one.
        for (const auto& info : registry.getReceivers())
            if (info.slotIndex == slot)
                return info.name;
        return "<not listed>";
    }

    // Counts the slots where findSlotByUuid() gives a single index, so a second slot under the
    // same id shows up as 2. The listed id is trimmed but the argument is not: pass it without
    // blanks around it.
    int countSlotsWith (const SharedRegistry& registry, const juce::String& id)
    {
        int n = 0;
        for (const auto& info : registry.getReceivers())
            n += info.uuid.trim() == id ? 1 : 0;
        return n;
    }

    // Linux shows each thread of a process as a directory under /proc/self/task, so the
    // directories are counted, the caller's own thread included. Use the number as a difference
    // from an earlier count, since the test program may have other threads.
    int countThreadsOfThisProcess()
    {
        // The thread sanitizer starts a thread of its own with the program's first thread: have
        // it running before anything is counted.
        static const bool sanitizerThreadStarted = [] { std::thread ([] {}).join(); return true; }();
        juce::ignoreUnused (sanitizerThreadStarted);
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    // Polls about every 5 ms. The condition runs before the deadline is looked at, so it is tried
    // at least once and one that already holds returns without a sleep. It may do work of its own,
    // such as calling processBlock on each turn.
    template <typename Condition>
    bool waitUntil (int timeoutMs, Condition condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (5);
        }
        return true;
    }
}

class ReceiverRegistrationTest : public SettingsFixture
{
protected:
    std::unique_ptr<MelvantaReceiverProcessor> makeReceiver()
    {
        return std::make_unique<MelvantaReceiverProcessor> (PluginVariant::effect);
    }

    /** The name field of a slot, read from receivers.dat up to its first 0 byte. */
    std::string storedNameBytes (int slot) const
    {
        // A file that cannot be read, or whose size is not 8 + 5 * 4208 = 21048 bytes, gives a
        // text that matches no expected name, so the offsets below stay inside the loaded block.
        juce::MemoryBlock file;
        if (! getProductFolder().getChildFile ("receivers.dat").loadFileAsData (file) || file.getSize() != 21048)
            return "<no registry file>";
        // Header of 8 bytes, then slots of 4208 bytes with the name 40 bytes into each: the name
        // of slot 1 starts at 8 + 4208 + 40 = 4256. strnlen stops at the field's 32 bytes, so a
        // name stored without a terminator cannot run on into the next field.
        const auto* name = static_cast<const char*> (file.getData()) + 8 + 4208 * slot + 40;
        return std::string (name, strnlen (name, 32));
    }

    juce::File pidFile (int slot) const { return getProductFolder().getChildFile ("slot_" + juce::String (slot) + ".pid"); }
};

TEST_F (ReceiverRegistrationTest, constructorClaimsTheFirstFreeSlotUnderAFreshIdAndWritesItsPidFile)
{
    auto first = makeReceiver();
    auto second = makeReceiver();
    // A client of its own on the same registry: it sees what the receivers have put into the
    // shared file, not what they remember themselves.
    SharedRegistry generator;

    EXPECT_EQ (first->getSlot(), 0);
    EXPECT_EQ (second->getSlot(), 1);
    EXPECT_EQ (first->getDisplayName(), "Receiver 1");
    EXPECT_EQ (second->getDisplayName(), "Receiver 2");
    EXPECT_EQ (listedName (generator, 1), "Receiver") << "the slot keeps its name until the display name is written";

    for (const auto* r : { first.get(), second.get() })
    {
        // The id is 32 lower-case hex digits without dashes: 12 + the version digit 4 + 3 + the
        // variant digit (8, 9, a or b) + 15.
        EXPECT_TRUE (std::regex_match (r->getUuid().toStdString(), std::regex ("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}")))
            << "a version-4 id: " << r->getUuid();
        EXPECT_TRUE (r->isConnected());
        // Both receivers live in this process, so the two files hold the same pid.
        EXPECT_EQ (pidFile (r->getSlot()).loadFileAsString(), juce::String (platform::getCurrentProcessId()));
    }
    EXPECT_NE (first->getUuid(), second->getUuid());

    // The first receiver goes while the second stays: slots are not moved up, so the second is
    // still found at index 1 afterwards.
    first.reset();
    EXPECT_FALSE (pidFile (0).exists()) << "the destructor releases the slot";
    EXPECT_EQ (generator.findSlotByUuid (second->getUuid()), 1);
    EXPECT_TRUE (readLog().contains ("[MelvantaReceiver] dtor unregister -> slot=0, name=\"Receiver 1\", uuid="));
}

// The registry has five slots, so the sixth receiver is built without one. Freeing slot 3, in the
// middle, shows that it takes the slot that became free and gets its generic name from that index:
// 3 + 1 gives "Receiver 4".
TEST_F (ReceiverRegistrationTest, aSixthReceiverIsDisconnectedAndTakesTheFirstSlotThatFrees)
{
    std::vector<std::unique_ptr<MelvantaReceiverProcessor>> five;
    for (int i = 0; i < 5; ++i)
        five.push_back (makeReceiver());

    auto sixth = makeReceiver();
    EXPECT_EQ (sixth->getSlot(), -1);
    EXPECT_EQ (sixth->getDisplayName(), "Disconnected");
    EXPECT_FALSE (sixth->isConnected());
    EXPECT_TRUE (sixth->shouldShowMaxReceivers());
    EXPECT_FALSE (five[0]->shouldShowMaxReceivers());
    // fromUTF8 reads up to the first 0 byte, so this looks at the name alone and leaves the id
    // behind it out.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (stateOf (*sixth).getData())), "Disconnected");
    // "Disconnected" has 12 bytes and its terminator makes 13; the id takes 32 + 1 = 33. A state
    // without an id would be 32 bytes shorter.
    EXPECT_EQ (stateOf (*sixth).getSize(), (size_t) 13 + 33) << "its state still holds a fresh id";
    EXPECT_TRUE (readLog().contains ("[SharedRegistry] REGISTER failed: no free slots (count=5"));

    // The host runs audio through it, so its registry thread retries every 250 ms.
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    sixth->processBlock (audio, midi);

    five[3].reset();
    const auto freedAtMs = juce::Time::getMillisecondCounter();
    // processBlock is called on every poll, about every 5 ms, so that the receiver keeps looking
    // like one the host is running while its registry thread tries again.
    ASSERT_TRUE (waitUntil (3000, [&] { sixth->processBlock (audio, midi); return sixth->isConnected(); }));
    // Leaves room for about four tries at 250 ms each. The wait above is longer, so a slow claim
    // fails here with its time instead of ending the test there.
    EXPECT_LT (juce::Time::getMillisecondCounter() - freedAtMs, 1000u);
    EXPECT_EQ (sixth->getSlot(), 3);
    EXPECT_EQ (sixth->getDisplayName(), "Receiver 4");
    EXPECT_FALSE (sixth->shouldShowMaxReceivers());
    // The registry thread logs right after it publishes the slot, so the line may trail a little.
    EXPECT_TRUE (waitUntil (2000, [&] { return readLog().contains ("[MelvantaReceiver] thread-repair register result -> slot=3, name=\"Receiver 4\", uuid="
                                                                   + sixth->getUuid()); }));
}

// The name field has 32 bytes, one of them for the terminator, so at most 31 bytes of text fit. A
// name that is too long must lose whole characters: a cut in the middle of one would leave bytes
// that are not UTF-8 for the other clients to read.
TEST_F (ReceiverRegistrationTest, setDisplayNameWritesTheSlotAndCutsItAtACharacterBoundary)
{
    auto receiver = makeReceiver();

    const juce::String e (juce::CharPointer_UTF8 ("\xc3\xa9"));              // two bytes in UTF-8
    const juce::String clef (juce::CharPointer_UTF8 ("\xf0\x9d\x84\x9e"));   // four bytes
    struct Case
    {
        juce::String name;
        juce::String stored;
    };
    // The lengths sit around the limit of 31. Sixteen two-byte characters are 32 bytes and lose
    // one character, leaving 30. "a" and fifteen of them are exactly 31 and stay whole. "abcd" and
    // seven four-byte characters are 32 and fall to 4 + 24 = 28, because the 3 bytes still free
    // cannot hold another.
    const Case cases[] {
        { "Bass", "Bass" },
        { juce::String::repeatedString ("a", 40), juce::String::repeatedString ("a", 31) },
        { juce::String::repeatedString (e, 16), juce::String::repeatedString (e, 15) },                 // 32 bytes
        { "a" + juce::String::repeatedString (e, 15), "a" + juce::String::repeatedString (e, 15) },     // 31 bytes
        { "ab" + juce::String::repeatedString (e, 15), "ab" + juce::String::repeatedString (e, 14) },   // 32 bytes
        { "abcd" + juce::String::repeatedString (clef, 7), "abcd" + juce::String::repeatedString (clef, 6) },
    };

    for (const auto& c : cases)
    {
        receiver->setDisplayName (c.name);
        // The receiver itself keeps the full name; the cut applies to the copy in the slot.
        EXPECT_EQ (receiver->getDisplayName(), c.name);

        // The bytes as they lie in the file, not as a text decoder would repair them.
        const auto stored = storedNameBytes (receiver->getSlot());
        EXPECT_EQ (stored, std::string (c.stored.toRawUTF8())) << c.name;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (stored.c_str(), (int) stored.size())) << c.name;
    }

    // A name of nothing but blanks counts as no name, and the generic name of slot 0 comes back.
    receiver->setDisplayName ("  ");
    EXPECT_EQ (receiver->getDisplayName(), "Receiver 1");
    EXPECT_TRUE (readLog().contains ("[MelvantaReceiver] setDisplayName -> slot=0, name=\"Receiver 1\", uuid=" + receiver->getUuid()));
}

TEST_F (ReceiverRegistrationTest, lostSlotIsClaimedAgainUnderTheSameIdAndAUserNameFollowsIt)
{
    auto receiver = makeReceiver();
    auto other = makeReceiver();
    receiver->setDisplayName ("Bass");
    const auto id = receiver->getUuid();

    // Let both registry threads make their first pass; the next comes a second later, long after
    // the steps below.
    juce::Thread::sleep (100);

    SharedRegistry generator;
    // Takes the slots away behind the receivers' backs: they still remember their old index and
    // find out at their next check.
    generator.hardReset ("test");
    auto newcomer = makeReceiver();   // takes slot 0 while the others are out
    ASSERT_EQ (newcomer->getSlot(), 0);

    // Runs the check on the test's thread rather than waiting for the registry thread, which fixes
    // the order: this receiver claims first and gets slot 1, the other one follows and gets slot
    // 2.
    receiver->checkRegistration ("test");
    EXPECT_TRUE (receiver->isConnected());
    EXPECT_EQ (receiver->getUuid(), id);
    EXPECT_EQ (receiver->getSlot(), 1);
    EXPECT_EQ (receiver->getDisplayName(), "Bass");
    EXPECT_EQ (listedName (generator, 1), "Bass");
    EXPECT_TRUE (readLog().contains ("[MelvantaReceiver] test -> lost slot 0, attempting recovery for uuid=" + id));

    other->checkRegistration ("test");
    EXPECT_EQ (other->getSlot(), 2);
    EXPECT_EQ (other->getDisplayName(), "Receiver 3") << "a generic name follows the new slot";
}

TEST_F (ReceiverRegistrationTest, stateIsTheNameAndTheIdEachFollowedByAZeroByte)
{
    auto receiver = makeReceiver();
    receiver->setDisplayName (juce::String (juce::CharPointer_UTF8 ("Ba\xc3\x9f")));
    const auto state = stateOf (*receiver);
    const auto expected = makeState (juce::String (juce::CharPointer_UTF8 ("Ba\xc3\x9f")), receiver->getUuid());
    EXPECT_EQ (state, expected);
    // The sharp s takes two bytes, so the name is 4 bytes and a terminator; the id adds 32 and its
    // own.
    EXPECT_EQ (state.getSize(), 5u + 33u);
}

TEST_F (ReceiverRegistrationTest, restoringTheOwnStateKeepsTheSlotAndWritesTheName)
{
    auto receiver = makeReceiver();
    SharedRegistry generator;
    const auto id = receiver->getUuid();

    restore (*receiver, makeState ("Chords", id));
    EXPECT_EQ (receiver->getSlot(), 0);
    EXPECT_EQ (receiver->getUuid(), id);
    EXPECT_EQ (listedName (generator, 0), "Chords");
    // The log shows how the slot was kept: releasing and claiming it again could also end at slot
    // 0 under the same id, but would leave an UNREGISTER line.
    EXPECT_FALSE (readLog().contains ("UNREGISTER"));

    // One text only: the name changes, the id stays.
    const juce::String nameOnly ("Pad");
    // The size of 3 leaves the string's terminator out, so the name ends where the data ends and
    // no id follows it.
    receiver->setStateInformation (nameOnly.toRawUTF8(), 3);
    EXPECT_EQ (receiver->getDisplayName(), "Pad");
    EXPECT_EQ (receiver->getUuid(), id);
    EXPECT_EQ (listedName (generator, 0), "Pad");
}

// A damaged project's bytes: a name cut inside a UTF-8 character was read past its end. Text
// that is not UTF-8 is taken byte by byte; the id stays the receiver's own.
TEST_F (ReceiverRegistrationTest, restoringANameThatIsNotWholeUtf8NeverReadsPastIt)
{
    auto receiver = makeReceiver();
    const auto id = receiver->getUuid();

    // The byte e2 opens a three-byte character of which two bytes are there, so the whole name is
    // read byte by byte: e2 becomes U+00E2 (c3 a2) and 82 becomes U+0082 (c2 82). In the same way
    // a lone e9 becomes c3 a9. The last case is valid and must not be encoded a second time.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* expectedName;
    } cases[] {
        { "cut inside a character, no terminator", "Bass \xe2\x82", "Bass \xc3\xa2\xc2\x82" },
        { "Latin-1", std::string ("Caf\xe9") + '\0', "Caf\xc3\xa9" },
        { "whole UTF-8", std::string ("Caf\xc3\xa9") + '\0', "Caf\xc3\xa9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The size is the exact number of bytes, and std::string counts an appended 0 byte: the
        // Latin-1 case passes 5 bytes, the cut one 7 with no 0 byte among them.
        receiver->setStateInformation (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (receiver->getDisplayName(), juce::String::fromUTF8 (c.expectedName));
        EXPECT_EQ (receiver->getUuid(), id);
    }
}

TEST_F (ReceiverRegistrationTest, restoringAReopenedProjectReleasesTheFreshSlotAndClaimsTheStoredId)
{
    juce::MemoryBlock saved;
    juce::String savedId;
    {
        auto before = makeReceiver();
        auto keeper = makeReceiver();   // slot 1 stays taken throughout
        before->setDisplayName ("Lead");
        saved = stateOf (*before);
        savedId = before->getUuid();
        // The saved receiver must be gone before its state is restored: while it lives, its id
        // counts as taken and the restoring receiver would keep its fresh one.
        before.reset();

        auto reopened = makeReceiver();
        const auto freshId = reopened->getUuid();
        ASSERT_EQ (reopened->getSlot(), 0);
        restore (*reopened, saved);

        EXPECT_EQ (reopened->getUuid(), savedId);
        EXPECT_EQ (reopened->getDisplayName(), "Lead");
        EXPECT_TRUE (reopened->isConnected());
        SharedRegistry generator;
        EXPECT_EQ (generator.findSlotByUuid (freshId), -1) << "the fresh id's slot was released";
        // Compares with the slot the receiver reports instead of a fixed number, so the registry
        // and the receiver have to agree on where the stored id lives.
        EXPECT_EQ (generator.findSlotByUuid (savedId), reopened->getSlot());
        EXPECT_EQ (listedName (generator, reopened->getSlot()), "Lead");
    }
}

// What happens when a host copies a track: the state carries the id of a receiver that is still
// running. Taking that id over would make two receivers share one slot, so the copy takes the name
// and nothing else.
TEST_F (ReceiverRegistrationTest, aDuplicatedStateOfALiveReceiverKeepsItsOwnIdAndSlot)
{
    auto original = makeReceiver();
    original->setDisplayName ("Bass");
    auto duplicate = makeReceiver();
    const auto duplicateId = duplicate->getUuid();

    restore (*duplicate, stateOf (*original));

    SharedRegistry generator;
    EXPECT_EQ (duplicate->getUuid(), duplicateId);
    EXPECT_NE (duplicate->getUuid(), original->getUuid());
    EXPECT_EQ (duplicate->getSlot(), 1);
    EXPECT_TRUE (duplicate->isConnected());
    EXPECT_TRUE (original->isConnected()) << "the original keeps its slot";
    EXPECT_EQ (countSlotsWith (generator, original->getUuid()), 1);
    EXPECT_EQ (duplicate->getDisplayName(), "Bass") << "the name is restored, only the id is not";
    EXPECT_TRUE (readLog().contains ("is held by a live receiver in slot 0"));
}

// The stored id still occupies slot 0, as after a crash, but its pid file no longer points to a
// living owner. That is what separates this from a duplicated state, where the holder is alive and
// the id is refused.
TEST_F (ReceiverRegistrationTest, aStoredIdLeftInTheRegistryByADeadProcessIsClaimedBack)
{
    struct Case
    {
        const char* label;
        const char* pidText;
        bool freshHeartbeat;
    };
    const Case cases[] {
        { "pid of no process", "0", true },
        { "pid file missing", nullptr, true },
    };

    for (const auto& c : cases)
    {
        // This client belongs to the test process, which is alive, so the pid file is altered
        // after the registration to make the slot look abandoned.
        SharedRegistry crashedHost;
        const juce::String storedId ("0123456789abcdef0123456789abcdef");
        ASSERT_EQ (crashedHost.registerSlot ("Keys", storedId, false), 0) << c.label;
        if (c.pidText != nullptr)
            ASSERT_TRUE (pidFile (0).replaceWithText (c.pidText));
        else
            ASSERT_TRUE (pidFile (0).deleteFile());

        auto reopened = makeReceiver();
        // Slot 0 is still occupied when the receiver is built, so it starts in slot 1 and moves to
        // slot 0 once the stored id is restored.
        ASSERT_EQ (reopened->getSlot(), 1);
        restore (*reopened, makeState ("Keys", storedId));
        EXPECT_EQ (reopened->getUuid(), storedId) << c.label;
        EXPECT_EQ (reopened->getSlot(), 0) << c.label << ": the old slot is re-claimed";
        EXPECT_EQ (countSlotsWith (crashedHost, storedId), 1) << c.label;

        // The receiver goes before the reset; its registry thread could otherwise claim a slot
        // again and disturb the next case, which expects to register in slot 0.
        reopened.reset();
        crashedHost.hardReset ("next case");
    }
}

TEST_F (ReceiverRegistrationTest, theDestructorWaitsForTheRegistryThreadWhileAnotherHolderKeepsTheLock)
{
    const auto threadsBefore = countThreadsOfThisProcess();
    auto receiver = makeReceiver();
    ASSERT_EQ (countThreadsOfThisProcess(), threadsBefore + 1) << "the registry thread";

    // Another holder keeps the registry lock (a bookkeeping call hanging somewhere else), so the
    // registry thread is, or soon will be, waiting for it.
    platform::NamedInterProcessLock lock ("MelvantaSharedReceiverRegistry");
    ASSERT_TRUE (lock.enter (1000));
    // Longer than the one second between two passes of the registry thread, so a pass should fall
    // into the time the lock is held.
    juce::Thread::sleep (1100);

    // One more thread for the destruction, one less once the registry thread has ended.
    std::atomic<bool> destructionStarted { false };
    // Destroying the receiver blocks, so it runs on a thread of its own while this one keeps the
    // lock. With the registry thread that makes threadsBefore + 2, and threadsBefore + 1 once the
    // registry thread has ended.
    auto destruction = std::async (std::launch::async, [&] {
        destructionStarted = true;
        receiver.reset();
    });
    // The count below means nothing before the destruction thread runs: the registry thread alone
    // would also give threadsBefore + 1.
    ASSERT_TRUE (waitUntil (1000, [&] { return destructionStarted.load(); }));

    // The thread ends while the lock stays taken (its waits are bounded). A thread stopped by
    // force instead would leave the client's own mutex held and the slot could not be released.
    const auto threadEnded = waitUntil (SharedRegistry::lockTimeoutMs + 1500,
                                        [&] { return countThreadsOfThisProcess() == threadsBefore + 1; });
    // Looks without waiting, and has to do so before the lock is given back, since the destructor
    // may finish at any moment after that.
    const auto destroyedWhileLocked = destruction.wait_for (std::chrono::milliseconds (0)) == std::future_status::ready;
    lock.exit();
    EXPECT_TRUE (threadEnded);
    EXPECT_FALSE (destroyedWhileLocked);

    ASSERT_EQ (destruction.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    SharedRegistry generator;
    EXPECT_EQ (generator.getReceivers().size(), 0) << "released once the lock was free again";
    EXPECT_FALSE (pidFile (0).exists());
}

// Three threads work against each other: this one switches the id, the resetter empties the
// registry and the registry thread claims slots again. The danger is a claim made with the old id
// after the switch, which would leave a slot that nobody owns.
TEST_F (ReceiverRegistrationTest, stateRestoresRacingTheRegistryThreadNeverLeaveAnOrphanedSlot)
{
    auto receiver = makeReceiver();
    const juce::String ids[] { "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" };

    // A generator keeps taking every slot away, so the registry thread keeps re-registering.
    std::atomic<bool> stop { false };
    std::thread resetter ([&] {
        SharedRegistry generator;
        while (! stop)
        {
            generator.hardReset ("race");
            juce::Thread::sleep (3);
        }
    });
    // Keeps audio running through the receiver, so that its registry thread tries again at the
    // short interval and meets the restores more often.
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        while (! stop)
        {
            receiver->processBlock (audio, midi);
            juce::Thread::sleep (1);
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        // The id changes on every turn, so a claim that is one restore late always carries the
        // other id.
        restore (*receiver, makeState ("Race", ids[i % 2]));
        juce::Thread::sleep (1);
    }
    stop = true;
    resetter.join();
    audioThread.join();

    // The last reset may have left the receiver without a slot. With both helper threads joined
    // nothing empties the registry any more, so this check settles it in one slot.
    receiver->checkRegistration ("test");
    SharedRegistry generator;
    const auto current = receiver->getUuid();
    const auto& stale = current == ids[0] ? ids[1] : ids[0];
    EXPECT_EQ (countSlotsWith (generator, current), 1);
    EXPECT_EQ (countSlotsWith (generator, stale), 0) << "a slot registered under an id the receiver gave up";
    // Catches what the count for the other id cannot: a slot left under the id the receiver was
    // built with.
    EXPECT_EQ (generator.getReceivers().size(), 1);
}
