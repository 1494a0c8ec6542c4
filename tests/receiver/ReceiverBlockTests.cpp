// What the receiver's block callback emits from its slot: records at their positions, events past
// the block carried on, silence on a reset request and on losing the slot, never an allocation.
#include "platform/NamedInterProcessLock.h"
#include "receiver/MelvantaReceiverProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/SettingsFixture.h"

#include <functional>
#include <utility>
#include <vector>

namespace
{
    using Event = std::pair<int, juce::String>;   // sample position, bytes in hex
    using Events = std::vector<Event>;

    juce::MidiMessage fromHex (const juce::String& hex)
    {
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (hex);
        return juce::MidiMessage (bytes.getData(), (int) bytes.getSize());
    }

    juce::String toHex (const juce::uint8* data, int size)
    {
        return juce::String::toHexString (data, size, 0).toUpperCase();
    }

    Events eventsOf (const juce::MidiBuffer& midi)
    {
        Events events;
        for (const auto event : midi)
            events.emplace_back (event.samplePosition, toHex (event.data, event.numBytes));
        return events;
    }

    /** The messages a reset or a lost slot sends after the held notes' note-offs. */
    Events allNotesAndSoundOff()
    {
        Events events;
        for (int channel = 0; channel < 16; ++channel)
        {
            events.emplace_back (0, toHex (juce::MidiMessage::controllerEvent (channel + 1, 123, 0).getRawData(), 3));
            events.emplace_back (0, toHex (juce::MidiMessage::controllerEvent (channel + 1, 120, 0).getRawData(), 3));
        }
        return events;
    }

    Events concat (Events a, const Events& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }
}

/** A receiver with a slot, and a generator-side client that writes into that slot. */
class ReceiverBlockTest : public SettingsFixture
{
protected:
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        receiver = std::make_unique<MelvantaReceiverProcessor> (PluginVariant::effect);
        receiver->setRateAndBufferSizeDetails (48000.0, blockSize);
        receiver->prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (receiver->isConnected());
        generator = std::make_unique<SharedRegistry>();
        audio.setSize (2, blockSize);
        midi.ensureSize (64 * 1024);

        // A fresh claim drops whatever the ring held for a previous owner at the first read.
        process();
    }

    void TearDown() override
    {
        generator.reset();
        receiver.reset();
        SettingsFixture::TearDown();
    }

    void write (const Events& events)
    {
        juce::MidiBuffer buffer;
        for (const auto& [position, hex] : events)
            buffer.addEvent (fromHex (hex), position);
        ASSERT_TRUE (generator->WriteMidi (receiver->getSlot(), buffer, ++stamp));
    }

    /** Frees every slot, as a generator's hard reset does, and holds the registry lock so that the
        receiver's registry thread cannot claim a slot back before the returned lock goes. */
    std::unique_ptr<platform::NamedInterProcessLock> takeSlotAway()
    {
        auto lock = std::make_unique<platform::NamedInterProcessLock> ("MelvantaSharedReceiverRegistry");
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            generator->hardReset ("test");
            if (! lock->enter (5000))
                break;
            if (! receiver->isConnected())
                return lock;
            lock->exit();
        }
        ADD_FAILURE() << "the receiver kept claiming a slot back";
        return lock;
    }

    /** One block with no host MIDI; what came out, and how many allocations it made. */
    Events process (long* allocations = nullptr)
    {
        midi.clear();
        {
            ScopedAllocationCounter counter;
            receiver->processBlock (audio, midi);
            if (allocations != nullptr)
                *allocations = counter.getCount();
        }
        return eventsOf (midi);
    }

    std::unique_ptr<MelvantaReceiverProcessor> receiver;
    std::unique_ptr<SharedRegistry> generator;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    juce::int64 stamp = 0;
};

TEST_F (ReceiverBlockTest, processBlockEmitsSixtyFourRecordsAtTheirPositionsWithoutAllocating)
{
    Events written;
    for (int i = 0; i < 32; ++i)
    {
        written.emplace_back (i * 16, toHex (juce::MidiMessage::noteOn (1 + i % 16, 40 + i, (juce::uint8) 100).getRawData(), 3));
        written.emplace_back (i * 16 + 5, toHex (juce::MidiMessage::controllerEvent (1 + i % 16, 7, i).getRawData(), 3));
    }
    write (written);

    const auto lastBefore = receiver->getLastMidiReceivedMs();
    long allocations = -1;
    EXPECT_EQ (process (&allocations), written);
    EXPECT_EQ (allocations, 0);
    EXPECT_GE (receiver->getLastMidiReceivedMs(), juce::jmax<juce::int64> (lastBefore, 1));

    // Read once: the next block has nothing, and the activity time stays.
    const auto lastAfter = receiver->getLastMidiReceivedMs();
    EXPECT_EQ (process(), Events());
    EXPECT_EQ (receiver->getLastMidiReceivedMs(), lastAfter);
}

TEST_F (ReceiverBlockTest, processBlockKeepsHostMidiAheadOfSlotEventsOnTheSameSample)
{
    write ({ { 10, "913C64" } });
    midi.clear();
    midi.addEvent (fromHex ("924050"), 10);
    receiver->processBlock (audio, midi);
    EXPECT_EQ (eventsOf (midi), (Events { { 10, "924050" }, { 10, "913C64" } }));
}

TEST_F (ReceiverBlockTest, processBlockCarriesEventsPastTheBlockEndIntoTheBlockTheyFallIn)
{
    // A generator with 2048-sample blocks writes one block; this receiver runs 512-sample blocks.
    write ({ { 0, "903C64" }, { 511, "903E64" }, { 512, "803C00" }, { 600, "904064" }, { 1100, "B0077F" }, { 2047, "804000" } });

    EXPECT_EQ (process(), (Events { { 0, "903C64" }, { 511, "903E64" } }));
    EXPECT_EQ (process(), (Events { { 0, "803C00" }, { 88, "904064" } }));
    write ({ { 3, "913C64" } });
    EXPECT_EQ (process(), (Events { { 76, "B0077F" } })) << "a later block waits behind what is still carried";
    EXPECT_EQ (process(), (Events { { 511, "804000" }, { 511, "913C64" } }));
    EXPECT_EQ (process(), Events());
}

TEST_F (ReceiverBlockTest, processBlockThatFindsSeveralBlocksEmitsThemInTheOrderTheyWereWritten)
{
    // A stalled receiver finds two of the generator's blocks at once: the second starts at 0
    // again. Its note-off must follow the first block's note-on, or the note sounds on.
    write ({ { 100, "903C64" }, { 400, "904064" } });
    write ({ { 30, "803C00" }, { 200, "B00140" }, { 450, "804000" } });

    long allocations = -1;
    EXPECT_EQ (process (&allocations), (Events { { 100, "903C64" }, { 400, "904064" }, { 400, "803C00" }, { 400, "B00140" }, { 450, "804000" } }));
    EXPECT_EQ (allocations, 0);

    // Nothing is left sounding: a reset has no note to switch off.
    generator->requestReset (receiver->getSlot());
    EXPECT_EQ (process(), allNotesAndSoundOff());
}

TEST_F (ReceiverBlockTest, processBlockOnResetSendsNoteOffsForHeldNotesThenAllNotesAndSoundOffAtSampleZero)
{
    write ({ { 0, "903C64" }, { 100, "904064" }, { 200, "904364" }, { 300, "804300" } });
    ASSERT_EQ (process().size(), 4u);

    // Records that arrive with the request are dropped.
    write ({ { 50, "904764" } });
    generator->requestReset (receiver->getSlot());

    long allocations = -1;
    const auto out = process (&allocations);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (out, concat ({ { 0, "803C00" }, { 0, "804000" } }, allNotesAndSoundOff()));

    // The table was cleared: a second reset sends only the controllers.
    generator->requestReset (receiver->getSlot());
    EXPECT_EQ (process(), allNotesAndSoundOff());
    EXPECT_EQ (process(), Events());
}

TEST_F (ReceiverBlockTest, processBlockTracksHeldNotesWhenTheyAreEmittedNotWhenTheyAreRead)
{
    // Note-on carried past the block end, then a reset before it sounded: nothing to switch off.
    write ({ { 700, "903C64" } });
    EXPECT_EQ (process(), Events());
    generator->requestReset (receiver->getSlot());
    EXPECT_EQ (process(), allNotesAndSoundOff());
    EXPECT_EQ (process(), Events()) << "the carried note-on was dropped with the reset";

    // Carried, then sounded in the next block: the reset switches it off. A note-on with
    // velocity 0 counts as a note-off.
    write ({ { 600, "913C64" }, { 20, "923E64" }, { 30, "923E00" } });
    EXPECT_EQ (process(), (Events { { 20, "923E64" }, { 30, "923E00" } }));
    EXPECT_EQ (process(), (Events { { 88, "913C64" } }));
    generator->requestReset (receiver->getSlot());
    EXPECT_EQ (process(), concat ({ { 0, "813C00" } }, allNotesAndSoundOff()));
}

TEST_F (ReceiverBlockTest, eventsCarriedWhenTheSlotIsResetOrLostCountAsDiscardedNotRead)
{
    // Every event written is passed on (read) or discarded: events read out of the ring and held
    // for a later block that never comes must move from the one to the other.
    struct Case
    {
        const char* name;
        std::function<void()> clear;
        Events pending;   // written after the carry, before the clearing
    };
    std::unique_ptr<platform::NamedInterProcessLock> heldLock;
    const Case cases[] {
        { "reset request", [&] { generator->requestReset (receiver->getSlot()); }, { { 5, "904764" } } },
        { "slot lost and claimed again between two blocks",
          [&] {
        generator->hardReset ("test");
        receiver->checkRegistration ("test");
        ASSERT_TRUE (receiver->isConnected());
         },
          {} },
        { "slot lost", [&] { heldLock = takeSlotAway(); }, {} },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = receiver->getSlot();
        ASSERT_GE (s, 0);
        const auto writtenBefore = generator->getEventCounts (s).written;
        const auto before = receiver->getEventCounts (s);

        write ({ { 0, "903C64" }, { 600, "904064" }, { 700, "B0077F" } });
        EXPECT_EQ (process(), (Events { { 0, "903C64" } })) << "two events carried";
        if (! c.pending.empty())
            write (c.pending);
        const auto written = generator->getEventCounts (s).written - writtenBefore;

        c.clear();
        long allocations = -1;
        EXPECT_EQ (process (&allocations), concat ({ { 0, "803C00" } }, allNotesAndSoundOff()));
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (process(), Events()) << "the carried events are gone";

        const auto after = receiver->getEventCounts (s);
        EXPECT_EQ (after.read - before.read, 1) << "only the note-on sounded";
        EXPECT_EQ (after.discarded - before.discarded, written - 1);
    }
}

TEST_F (ReceiverBlockTest, processBlockSilencesOnceInTheFirstBlockAfterTheSlotWasLost)
{
    write ({ { 0, "903C64" }, { 1, "954064" } });
    ASSERT_EQ (process().size(), 2u);

    {
        const auto lock = takeSlotAway();
        ASSERT_FALSE (receiver->isConnected());

        long allocations = -1;
        EXPECT_EQ (process (&allocations), concat ({ { 0, "803C00" }, { 0, "854000" } }, allNotesAndSoundOff()));
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (process(), Events()) << "only once";
    }

    // The registry thread, asked for a repair, claims a slot again within its 250 ms rhythm.
    for (int i = 0; i < 200 && ! receiver->isConnected(); ++i)
    {
        process();
        juce::Thread::sleep (10);
    }
    EXPECT_TRUE (receiver->isConnected());
    EXPECT_EQ (receiver->getDisplayName(), "Receiver " + juce::String (receiver->getSlot() + 1));
}

TEST_F (ReceiverBlockTest, processBlockSilencesWhenTheSlotWasLostAndClaimedAgainBetweenTwoBlocks)
{
    write ({ { 0, "903C64" } });
    ASSERT_EQ (process().size(), 1u);

    generator->hardReset ("test");
    receiver->checkRegistration ("test");
    ASSERT_TRUE (receiver->isConnected());

    EXPECT_EQ (process(), concat ({ { 0, "803C00" } }, allNotesAndSoundOff()));
    write ({ { 5, "903C64" } });
    EXPECT_EQ (process(), (Events { { 5, "903C64" } })) << "the new registration reads normally";
}

TEST_F (ReceiverBlockTest, processBlockWithoutASlotPassesHostMidiAndSendsNothingElse)
{
    const auto lock = takeSlotAway();
    process();   // the first block after the loss silences

    midi.clear();
    midi.addEvent (fromHex ("903C64"), 7);
    receiver->processBlock (audio, midi);
    EXPECT_EQ (eventsOf (midi), (Events { { 7, "903C64" } }));
}
