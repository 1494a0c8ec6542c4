// The ring protocol on one slot's bytes: wrapping, flow control, damaged positions and corrupt
// records. The slot lives in ordinary memory here; the file and the processes come elsewhere.
#include "RegistryFixture.h"
#include "registry/SlotRing.h"

#include <cstring>

using namespace registry;

namespace
{
    void putHead (RegistrySlot& slot, int at, std::int32_t samplePosition, std::uint16_t size)
    {
        const SlotMidiRecord head { samplePosition, size };
        std::memcpy (slot.ring + at, &head, sizeof (head));
    }

    SlotMidiRecord headAt (const RegistrySlot& slot, int at)
    {
        SlotMidiRecord head;
        std::memcpy (&head, slot.ring + at, sizeof (head));
        return head;
    }
}

class SlotRingTest : public RegistryFixture
{
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        slot = std::make_unique<RegistrySlot>();
        out.ensureSize (16 * 1024);
    }

    void placeAt (int position)
    {
        slot->writePos = position;
        slot->readPos = position;
    }

    SlotRing::WriteResult write (const Events& events) { return SlotRing::write (*slot, bufferOf (events)); }

    Events read (SlotRing::ReadResult* result = nullptr)
    {
        out.clear();
        const auto r = SlotRing::read (*slot, out);
        if (result != nullptr)
            *result = r;
        return eventsOf (out);
    }

    std::unique_ptr<RegistrySlot> slot;
    juce::MidiBuffer out;
};

TEST_F (SlotRingTest, writeWrapsWithAMarkerOnlyWhereSixBytesRemain)
{
    struct Case
    {
        const char* name;
        int start;
        bool marker;   // the {-1, 0} head at `start`
        int recordAt;
        int writePosAfter;
    };

    const Case cases[] = {
        { "nine bytes needed, six left: marker, record at 0", 4090, true, 0, 9 },
        { "three bytes left: no marker, record at 0", 4093, false, 0, 9 },
        { "record ends exactly at the end", 4087, false, 4087, 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        slot = std::make_unique<RegistrySlot>();
        std::memset (slot->ring, 0xee, sizeof (slot->ring));
        placeAt (c.start);

        const auto result = write ({ { 17, "903C64" } });
        EXPECT_EQ (result.numWritten, 1);
        EXPECT_EQ (result.numDropped, 0);
        EXPECT_EQ (slot->writePos, c.writePosAfter);

        const auto head = headAt (*slot, c.recordAt);
        EXPECT_EQ (head.samplePosition, 17);
        EXPECT_EQ (head.size, 3);
        EXPECT_EQ (slot->ring[c.recordAt + 6], 0x90);

        if (c.marker)
        {
            EXPECT_EQ (headAt (*slot, c.start).samplePosition, -1);
            EXPECT_EQ (headAt (*slot, c.start).size, 0);
        }
        else if (c.recordAt == 0)
        {
            for (int i = c.start; i < ringBytes; ++i)
                EXPECT_EQ (slot->ring[i], 0xee) << "byte " << i << " past the last record was written";
        }

        EXPECT_EQ (read(), (Events { { 17, "903C64" } }));
        EXPECT_EQ (slot->readPos, c.writePosAfter);

        // And on from there: a record that ended at 4096 is followed by one at 0, unmarked.
        write ({ { 3, "803C00" } });
        EXPECT_EQ (read(), (Events { { 3, "803C00" } }));
        EXPECT_EQ (slot->readPos, slot->writePos);
    }
}

TEST_F (SlotRingTest, writeNeverOverwritesUnreadRecordsAndCountsWhatItDrops)
{
    // A stalled reader at 0: 455 records of 9 bytes fill 4095 bytes; the 456th would have to wrap
    // onto the reader's position.
    const auto first = write (noteOns (300));
    EXPECT_EQ (first.numWritten, 300);
    EXPECT_EQ (first.numDropped, 0);

    const auto second = write (noteOns (300));
    EXPECT_EQ (second.numWritten, 155);
    EXPECT_EQ (second.numDropped, 145);
    EXPECT_EQ (slot->writePos, 455 * 9);

    const auto third = write (noteOns (5));
    EXPECT_EQ (third.numWritten, 0);
    EXPECT_EQ (third.numDropped, 5);

    // The reader gets exactly what was accepted, intact and in the order written: the second
    // block follows the first instead of interleaving with it.
    auto expected = noteOns (300);
    for (auto event : noteOns (155))
    {
        event.first = juce::jmax (event.first, 299);
        expected.push_back (event);
    }
    EXPECT_EQ (read(), expected);

    // Once read, the space is free again.
    EXPECT_EQ (write (noteOns (10)).numWritten, 10);
    EXPECT_EQ (read(), noteOns (10));
}

TEST_F (SlotRingTest, readOfSeveralBlocksKeepsTheOrderTheyWereWrittenIn)
{
    struct Case
    {
        std::vector<Events> blocks;
        Events expected;
    };

    const Case cases[] = {
        // The later block starts at 0 again: it follows the earlier one, its note-off after the note-on.
        { { { { 400, "903C64" } }, { { 30, "803C00" }, { 200, "B00140" } } },
          { { 400, "903C64" }, { 400, "803C00" }, { 400, "B00140" } } },
        // Positions that rise across the blocks keep them.
        { { { { 10, "903C64" } }, { { 300, "803C00" } } }, { { 10, "903C64" }, { 300, "803C00" } } },
        // Within a block nothing moves, equal positions included.
        { { { { 0, "903C64" }, { 0, "904064" }, { 7, "803C00" } } }, { { 0, "903C64" }, { 0, "904064" }, { 7, "803C00" } } },
        // Three blocks: each one no earlier than the last record before it.
        { { { { 50, "903C64" } }, { { 20, "803C00" }, { 80, "904064" } }, { { 5, "804000" } } },
          { { 50, "903C64" }, { 50, "803C00" }, { 80, "904064" }, { 80, "804000" } } },
    };

    for (const auto& c : cases)
    {
        placeAt (0);
        for (const auto& block : c.blocks)
            write (block);
        EXPECT_EQ (read(), c.expected) << c.expected.front().second;
    }
}

TEST_F (SlotRingTest, writeStopsShortOfAReaderAheadOfIt)
{
    // Writer wrapped to 1981, reader at 2000: one 9-byte record fits (ending at 1990), a second
    // would end at 1999 and still fit, a third would reach the reader.
    slot->writePos = 1981;
    slot->readPos = 2000;
    putHead (*slot, 2000, wrapMarkerPosition, 0);

    const auto result = write (noteOns (3));
    EXPECT_EQ (result.numWritten, 2);
    EXPECT_EQ (result.numDropped, 1);
    EXPECT_EQ (slot->writePos, 1999);
}

TEST_F (SlotRingTest, writeDropsMessagesLongerThanTheRecordLimitAndKeepsTheRest)
{
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);

    juce::HeapBlock<juce::uint8> sysex (300, true);
    sysex[0] = 0xf0;
    sysex[299] = 0xf7;
    events.addEvent (sysex.get(), 300, 1);
    events.addEvent (juce::MidiMessage::noteOff (1, 60), 2);

    const auto result = SlotRing::write (*slot, events);
    EXPECT_EQ (result.numWritten, 2);
    EXPECT_EQ (result.numDropped, 1);
    EXPECT_EQ (read(), (Events { { 0, "903C5A" }, { 2, "803C00" } }));
}

TEST_F (SlotRingTest, readOfAnEmptyBlockLeavesTheReadStampAlone)
{
    slot->readStamp = 41;
    slot->writeStamp = 42;
    write ({});

    SlotRing::ReadResult result;
    EXPECT_EQ (read (&result), Events());
    EXPECT_FALSE (result.consumed);
    EXPECT_EQ (slot->readStamp, 41);

    write ({ { 0, "903C64" } });
    read (&result);
    EXPECT_TRUE (result.consumed);
    EXPECT_EQ (slot->readStamp, 42);
}

TEST_F (SlotRingTest, readSkipsACorruptRecordToWritePosAndReadsOnNormally)
{
    struct Case
    {
        const char* name;
        int start;                     // where the two good records begin
        std::int32_t samplePosition;   // what the second record's head is damaged into
        std::uint16_t size;
    };

    const Case cases[] = {
        { "size 0 without the marker's position", 0, 5, 0 },
        { "size 257", 0, 5, 257 },
        { "reaching past the end of the ring", 4078, 5, 10 },
        { "reaching past writePos", 0, 5, 40 },
        { "a marker where the walk must not wrap", 0, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        slot = std::make_unique<RegistrySlot>();
        placeAt (c.start);
        slot->writeStamp = 7;

        write ({ { 1, "903C64" }, { 2, "903E64" }, { 3, "904064" } });
        putHead (*slot, c.start + 9, c.samplePosition, c.size);

        SlotRing::ReadResult result;
        EXPECT_EQ (read (&result), (Events { { 1, "903C64" } })) << "what came before the corrupt record stays";
        EXPECT_TRUE (result.consumed);
        EXPECT_TRUE (result.corrupt);
        EXPECT_EQ (result.corruptPosition, c.start + 9 + 6);
        EXPECT_EQ (result.corruptSize, c.samplePosition == -1 ? 0 : (int) c.size);
        EXPECT_EQ (slot->readPos, slot->writePos);
        EXPECT_EQ (slot->readStamp, 7);

        write ({ { 4, "803C00" } });
        EXPECT_EQ (read (&result), (Events { { 4, "803C00" } }));
        EXPECT_FALSE (result.corrupt);
    }
}

TEST_F (SlotRingTest, readEndsAWalkThatWouldWrapTwice)
{
    // The writer wrapped: unread bytes run from 4000 to the end and from 0 to 100. A marker at
    // 4000 sends the walk to 0, where another marker would send it round again (for ever, if
    // the walk had no bound).
    slot->readPos = 4000;
    slot->writePos = 100;
    putHead (*slot, 4000, wrapMarkerPosition, 0);
    putHead (*slot, 0, wrapMarkerPosition, 0);

    SlotRing::ReadResult result;
    EXPECT_EQ (read (&result), Events());
    EXPECT_TRUE (result.corrupt);
    EXPECT_EQ (slot->readPos, 100);
}

TEST_F (SlotRingTest, damagedReadPosMakesTheReaderSkipToWritePos)
{
    for (const std::int32_t damaged : { -1, 4097, 123456 })
    {
        SCOPED_TRACE (damaged);
        slot = std::make_unique<RegistrySlot>();
        write ({ { 0, "903C64" } });
        slot->readPos = damaged;

        // The writer treats the ring as empty from its own position: nothing it could overwrite
        // will ever be read.
        EXPECT_EQ (write ({ { 1, "903E64" } }).numWritten, 1);

        SlotRing::ReadResult result;
        EXPECT_EQ (read (&result), Events());
        EXPECT_TRUE (result.corrupt);
        EXPECT_EQ (slot->readPos, slot->writePos);

        write ({ { 2, "904064" } });
        EXPECT_EQ (read(), (Events { { 2, "904064" } }));
    }
}

TEST_F (SlotRingTest, damagedWritePosMakesTheWriterRestartAtZeroAndTheReaderDropTheStaleRest)
{
    for (const std::int32_t damaged : { -3, 4097, 0x7fffffff })
    {
        SCOPED_TRACE (damaged);
        slot = std::make_unique<RegistrySlot>();
        placeAt (2000);
        write ({ { 0, "903C64" } });
        read();

        slot->writePos = damaged;

        // The reader cannot know where the records end: it reads nothing and waits.
        SlotRing::ReadResult result;
        EXPECT_EQ (read (&result), Events());
        EXPECT_EQ (slot->readPos, 2009);

        // The writer starts again at 0; the reader drops what lies between, instead of walking
        // from 2009 through stale bytes.
        EXPECT_EQ (write ({ { 1, "903E64" } }).numWritten, 1);
        EXPECT_EQ (slot->writePos, 9);
        EXPECT_EQ (read(), Events());
        EXPECT_EQ (slot->readPos, 9);

        write ({ { 2, "904064" } });
        EXPECT_EQ (read(), (Events { { 2, "904064" } }));
    }
}

TEST_F (SlotRingTest, dropPendingMovesOnlyTheReadPosition)
{
    write (noteOns (4));
    const auto writePos = slot->writePos;

    EXPECT_TRUE (SlotRing::dropPending (*slot));
    EXPECT_EQ (slot->writePos, writePos);
    EXPECT_EQ (slot->readPos, writePos);
    EXPECT_EQ (read(), Events());

    write ({ { 9, "903C64" } });
    EXPECT_EQ (read(), (Events { { 9, "903C64" } }));
}
